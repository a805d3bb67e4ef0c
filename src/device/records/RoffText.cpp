/*
 * Turns plain help text, option names and values into the roff source of a manual page and sets
 * that source into a page template. The bold, italic and inline helpers pass plain text through
 * roffEscaped, so text that is already roff must not be given to them: its backslashes would be
 * printed. Guarding a line's start is a separate, later step, since the guard's own backslash must
 * stay unescaped. Finished sections go to fillRoffTemplate, and writeManualPage does the file work
 * around a fill function that its caller supplies.
 */
#include "RoffText.h"

#include <QFile>
#include <QRegularExpression>

namespace mirovex {

namespace {

// Running text: options bold, the given placeholders italic, the rest escaped.
QString inlineText(const QString &text, const QSet<QString> &placeholders)
{
    // Group 1 is an option, group 2 a word in capitals. The lookarounds consume nothing and keep
    // parts of longer words out: neither half of "X-AXIS" matches, nor does the FILE in "FILEs".
    static const QRegularExpression marked(
        QStringLiteral("(?<![\\w-])(--[a-z][a-z0-9-]*)|(?<![\\w-])([A-Z][A-Z0-9_]*)(?![\\w-])"));
    QString out;
    qsizetype at = 0;
    for (auto it = marked.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool option = m.capturedLength(1) > 0;
        // A capital word that is no placeholder is passed over without moving `at`, so it goes out
        // with the next plain stretch.
        if (!option && !placeholders.contains(m.captured(2)))
            continue;
        // With FILE given, "use --force on FILE" comes out as "use ", the bold option, " on " and
        // the italic FILE. Plain stretches and marked words are escaped separately, so the font
        // codes stay intact.
        out += roffEscaped(text.mid(at, m.capturedStart() - at));
        out += option ? roffBold(m.captured(0)) : roffItalic(m.captured(0));
        at = m.capturedEnd();
    }
    out += roffEscaped(text.mid(at));
    return out;
}

// A paragraph as the page writes it: a capital first and a stop last.
QString sentence(QString text)
{
    // at(0) and back() below need at least one character.
    if (text.isEmpty())
        return text;
    text[0] = text.at(0).toUpper();
    if (!QStringLiteral(".:;!?").contains(text.back()))
        text += QLatin1Char('.');
    return text;
}

// The body under a tag: paragraphs filled by roff, indented lines kept as
// they are in a block of their own.
QString body(const QStringList &lines, const QSet<QString> &placeholders)
{
    static const QString kept = QStringLiteral("  ");
    QString out;
    QStringList paragraph;
    QStringList block;
    bool started = false;
    // The first paragraph follows the tag line directly; a later one needs .IP to keep the tag's
    // indent.
    const auto open = [&] {
        if (started)
            out += QLatin1String(".IP\n");
        started = true;
    };
    // Lines are joined before the markup and the guard are applied, because roff fills the
    // paragraph as one text line and only its first character could be taken for a request.
    const auto endParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        open();
        out +=
            roffGuardedLine(inlineText(sentence(paragraph.join(QLatin1Char(' '))), placeholders)) + QLatin1Char('\n');
        paragraph.clear();
    };
    const auto endBlock = [&] {
        if (block.isEmpty())
            return;
        if (!started) {
            // A body that begins with a block still needs a line under the tag.
            out += QLatin1String("\\&\n");
            // Counts as the first paragraph, so text after the block gets its .IP.
            started = true;
        }
        // .nf stops roff from joining the lines, and .RS sets the block in from the body around
        // it.
        out += QLatin1String(".RS\n.nf\n");
        for (const QString &line : block)
            out += roffText(line) + QLatin1Char('\n');
        out += QLatin1String(".fi\n.RE\n");
        block.clear();
    };
    for (const QString &line : lines) {
        // Tested before the empty-line case, so a line of just two blanks stays in the block as an
        // empty line, while a wholly empty line ends the block. Each branch first flushes the
        // other kind, which keeps the input's order.
        if (line.startsWith(kept)) {
            endParagraph();
            block << line.mid(kept.size());
        } else {
            endBlock();
            if (line.trimmed().isEmpty())
                endParagraph();
            else
                paragraph << line.trimmed();
        }
    }
    // At most one of the two still holds anything here, so their order does not matter.
    endParagraph();
    endBlock();
    return out;
}

// A value's alternatives: the ones that stand for a value (in capitals)
// and the words typed as they stand.
QStringList alternatives(const QString &value)
{
    return value.split(QLatin1Char('|'));
}

// Looks at the first character alone, so "HOST:PORT" counts as a value although isRoffPlaceholder
// rejects it for its colon. An empty alternative counts as a typed word.
bool standsForAValue(const QString &alternative)
{
    return !alternative.isEmpty() && alternative.at(0).isUpper();
}

} // namespace

// Works in one pass, so a backslash added for a hyphen is not itself escaped: "a-b\c" becomes
// "a\-b\ec".
QString roffEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\e");
        else if (c == QLatin1Char('-'))
            out += QLatin1String("\\-");
        else
            out += c;
    }
    return out;
}

// The zero-width "\&" before a line keeps it text.
QString roffGuardedLine(const QString &line)
{
    if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
        return QLatin1String("\\&") + line;
    return line;
}

QString roffText(const QString &text)
{
    return roffGuardedLine(roffEscaped(text));
}

QString roffBold(const QString &text)
{
    return QLatin1String("\\fB") + roffEscaped(text) + QLatin1String("\\fR");
}

QString roffItalic(const QString &text)
{
    return QLatin1String("\\fI") + roffEscaped(text) + QLatin1String("\\fR");
}

bool isRoffPlaceholder(const QString &word)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    return pattern.match(word).hasMatch();
}

QSet<QString> roffPlaceholders(const QString &synopsis)
{
    static const QRegularExpression word(QStringLiteral("[A-Z][A-Z0-9_]*"));
    QSet<QString> found;
    for (auto it = word.globalMatch(synopsis); it.hasNext();) {
        const QString w = it.next().captured(0);
        if (isRoffPlaceholder(w))
            found.insert(w);
    }
    return found;
}

QString roffSynopsisTag(const QString &synopsis)
{
    // Opening brackets, core, closing marks. The lazy middle leaves all trailing marks to the last
    // group: "[--force]," splits into "[", "--force" and "],". A bar inside a word stays in the
    // core.
    static const QRegularExpression word(QStringLiteral("^([\\[(]*)(.*?)([\\]),|]*)$"));
    QStringList parts;
    for (const QString &token : synopsis.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = word.match(token);
        const QString core = m.captured(2);
        // A token of marks alone, such as "|", has an empty core and gets no font codes.
        const QString shown = core.isEmpty() ? QString() : isRoffPlaceholder(core) ? roffItalic(core) : roffBold(core);
        parts << roffEscaped(m.captured(1)) + shown + roffEscaped(m.captured(3));
    }
    return roffGuardedLine(parts.join(QLatin1Char(' ')));
}

QString roffValue(const QString &value)
{
    QStringList shown;
    for (const QString &alternative : alternatives(value))
        shown << (standsForAValue(alternative) ? roffItalic(alternative) : roffBold(alternative));
    return shown.join(QLatin1Char('|'));
}

QString roffOptionTag(const QString &name, const QString &value)
{
    const QString tag = roffBold(QStringLiteral("--") + name);
    return value.isEmpty() ? tag : tag + QLatin1Char(' ') + roffValue(value);
}

QString roffSynopsisGroup(const QString &name, const QString &value)
{
    const QString option = roffEscaped(QStringLiteral("--") + name);
    if (value.isEmpty())
        return QStringLiteral(".RB [ %1 ]\n").arg(option);
    // .IR sets its arguments italic and roman in turn: the bars fall on the
    // roman ones, and a word typed as it stands is made bold in its own.
    QStringList shown;
    // "LIST|all" gives the arguments LIST, |, \fBall\fR and ], so the alternatives fall on the
    // italic turns and the bars and the bracket on the roman ones. A blank inside an alternative
    // would make two arguments and shift the fonts after it.
    for (const QString &alternative : alternatives(value)) {
        shown << (standsForAValue(alternative)
                      ? roffEscaped(alternative)
                      : QLatin1String("\\fB") + roffEscaped(alternative) + QLatin1String("\\fR"));
    }
    return QStringLiteral(".RB [ %1\n.IR %2 ]\n").arg(option, shown.join(QStringLiteral(" | ")));
}

QString roffTaggedParagraph(const QString &tag, const QStringList &lines, const QSet<QString> &placeholders)
{
    return QLatin1String(".TP\n") + roffGuardedLine(tag) + QLatin1Char('\n') + body(lines, placeholders);
}

// Parts are filled in turn on the same page, so a marker line inside one part's text is visible to
// the parts after it. `error` is written without a null test and must point to a string.
QString fillRoffTemplate(const QString &templateText, const QList<RoffTemplatePart> &parts, QString *error)
{
    QString page = templateText;
    for (const RoffTemplatePart &part : parts) {
        // The match takes in the line break, so a part's text has to bring its own last one. The
        // name goes into the pattern as it is and must hold no regular expression characters.
        const QRegularExpression line(QStringLiteral("^@%1@\\n").arg(part.name), QRegularExpression::MultilineOption);
        if (!line.match(page).hasMatch()) {
            *error = QStringLiteral("the template has no line @%1@").arg(part.name);
            return {};
        }
        // A function, not a replacement text: "\1" in roff is no back reference.
        QString filled;
        qsizetype at = 0;
        for (auto it = line.globalMatch(page); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            filled += page.mid(at, m.capturedStart() - at) + part.text;
            at = m.capturedEnd();
        }
        page = filled + page.mid(at);
    }
    // Searches the whole page, filled texts included, and not just whole lines, so a marker in the
    // middle of a sentence also refuses the page.
    static const QRegularExpression left(QStringLiteral("@[A-Z_]+@"));
    if (const QRegularExpressionMatch m = left.match(page); m.hasMatch()) {
        *error = QStringLiteral("the template names %1, which nothing fills").arg(m.captured(0));
        return {};
    }
    return page;
}

bool writeManualPage(const QString &templatePath, const QString &pagePath, const RoffTemplateFill &fill, QString *error)
{
    QFile in(templatePath);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = templatePath + QStringLiteral(": ") + in.errorString();
        return false;
    }
    QString reason;
    // An empty page is the sign of refusal, whether or not a reason was set.
    const QString page = fill(QString::fromUtf8(in.readAll()), &reason);
    if (page.isEmpty()) {
        *error = templatePath + QStringLiteral(": ") + reason;
        return false;
    }
    // Opened only once the page is complete, since Truncate empties the old one: a refused
    // template leaves the existing page as it was.
    QFile out(pagePath);
    // QFile buffers what it is given, so a write that the disk refuses may show only at the flush.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0 || !out.flush()) {
        *error = pagePath + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

} // namespace mirovex
