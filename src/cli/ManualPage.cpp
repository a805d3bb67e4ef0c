#include "ManualPage.h"

#include <QRegularExpression>
#include <QSet>

namespace mirovex {

namespace {

// Hyphens and backslashes escaped; where the text lands on a line is the
// caller's to guard.
QString escaped(const QString &text)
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

// A text line that roff would take for a request or a macro call is kept
// as text by the zero-width "\&" before it.
QString guardedLine(const QString &line)
{
    if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
        return QLatin1String("\\&") + line;
    return line;
}

QString bold(const QString &text)
{
    return QLatin1String("\\fB") + escaped(text) + QLatin1String("\\fR");
}

QString italic(const QString &text)
{
    return QLatin1String("\\fI") + escaped(text) + QLatin1String("\\fR");
}

// ADDR, FILE, N: a word in capitals that stands for a value.
bool isPlaceholder(const QString &word)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    return pattern.match(word).hasMatch();
}

// A synopsis as a tag: what is typed bold, the placeholders italic, the
// brackets and commas around them roman.
QString tagLine(const QString &synopsis)
{
    static const QRegularExpression word(QStringLiteral("^([\\[(]*)(.*?)([\\]),|]*)$"));
    QStringList parts;
    for (const QString &token : synopsis.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = word.match(token);
        const QString core = m.captured(2);
        const QString shown = core.isEmpty() ? QString() : isPlaceholder(core) ? italic(core) : bold(core);
        parts << escaped(m.captured(1)) + shown + escaped(m.captured(3));
    }
    return guardedLine(parts.join(QLatin1Char(' ')));
}

QSet<QString> placeholdersOf(const QString &synopsis)
{
    static const QRegularExpression word(QStringLiteral("[A-Z][A-Z0-9_]*"));
    QSet<QString> found;
    for (auto it = word.globalMatch(synopsis); it.hasNext();) {
        const QString w = it.next().captured(0);
        if (isPlaceholder(w))
            found.insert(w);
    }
    return found;
}

// Running text: options bold, the item's placeholders italic, the rest escaped.
QString inlineText(const QString &text, const QSet<QString> &placeholders)
{
    static const QRegularExpression marked(
        QStringLiteral("(?<![\\w-])(--[a-z][a-z0-9-]*)|(?<![\\w-])([A-Z][A-Z0-9_]*)(?![\\w-])"));
    QString out;
    qsizetype at = 0;
    for (auto it = marked.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool option = m.capturedLength(1) > 0;
        if (!option && !placeholders.contains(m.captured(2)))
            continue;
        out += escaped(text.mid(at, m.capturedStart() - at));
        out += option ? bold(m.captured(0)) : italic(m.captured(0));
        at = m.capturedEnd();
    }
    out += escaped(text.mid(at));
    return out;
}

// A paragraph as the page writes it: a capital first and a stop last.
QString sentence(QString text)
{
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
    const auto open = [&] {
        if (started)
            out += QLatin1String(".IP\n");
        started = true;
    };
    const auto endParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        open();
        out += guardedLine(inlineText(sentence(paragraph.join(QLatin1Char(' '))), placeholders)) + QLatin1Char('\n');
        paragraph.clear();
    };
    const auto endBlock = [&] {
        if (block.isEmpty())
            return;
        if (!started) {
            // A body that begins with a block still needs a line under the tag.
            out += QLatin1String("\\&\n");
            started = true;
        }
        out += QLatin1String(".RS\n.nf\n");
        for (const QString &line : block)
            out += guardedLine(escaped(line)) + QLatin1Char('\n');
        out += QLatin1String(".fi\n.RE\n");
        block.clear();
    };
    for (const QString &line : lines) {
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
    endParagraph();
    endBlock();
    return out;
}

QString tagged(const HelpItem &item)
{
    return QLatin1String(".TP\n") + tagLine(item.synopsis) + QLatin1Char('\n')
           + body(item.manual.isEmpty() ? item.lines : item.manual, placeholdersOf(item.synopsis));
}

QString synopsisGroup(const CliOption &option)
{
    const QString name = escaped(QStringLiteral("--") + option.name);
    if (option.value.isEmpty())
        return QStringLiteral(".RB [ %1 ]\n").arg(name);
    return QStringLiteral(".RB [ %1\n.IR %2 ]\n").arg(name, escaped(option.value));
}

} // namespace

ManualSections manualSections(const QList<CliCommandEntry> &commands, const QList<CliOption> &commonOptions,
                              const QList<HelpItem> &programItems, const QList<HelpItem> &exitCodes)
{
    ManualSections sections;
    for (const CliOption &option : commonOptions) {
        sections.synopsisOptions += synopsisGroup(option);
        sections.options += tagged(optionHelp(option));
    }
    for (const CliCommandEntry &entry : commands) {
        for (const HelpItem &item : entry.help)
            sections.commands += tagged(item);
        QString under;
        for (const CliOption &option : entry.options) {
            if (option.helpUnderCommand)
                under += tagged(optionHelp(option));
            else
                sections.options += tagged(optionHelp(option));
        }
        if (!under.isEmpty())
            sections.commands += QLatin1String(".RS\n") + under + QLatin1String(".RE\n");
    }
    for (const HelpItem &item : programItems)
        sections.options += tagged(item);
    for (const HelpItem &code : exitCodes)
        sections.exitStatus += tagged(code);
    return sections;
}

QString fillManualTemplate(const QString &templateText, const ManualSections &sections, QString *error)
{
    const QList<std::pair<QString, QString>> parts{{QStringLiteral("SYNOPSIS_OPTIONS"), sections.synopsisOptions},
                                                   {QStringLiteral("COMMANDS"), sections.commands},
                                                   {QStringLiteral("OPTIONS"), sections.options},
                                                   {QStringLiteral("EXIT_STATUS"), sections.exitStatus}};
    QString page = templateText;
    for (const auto &[name, text] : parts) {
        const QRegularExpression line(QStringLiteral("^@%1@\\n").arg(name), QRegularExpression::MultilineOption);
        if (!line.match(page).hasMatch()) {
            *error = QStringLiteral("the template has no line @%1@").arg(name);
            return {};
        }
        // A function, not a replacement text: "\1" in roff is no back reference.
        QString filled;
        qsizetype at = 0;
        for (auto it = line.globalMatch(page); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            filled += page.mid(at, m.capturedStart() - at) + text;
            at = m.capturedEnd();
        }
        page = filled + page.mid(at);
    }
    static const QRegularExpression left(QStringLiteral("@[A-Z_]+@"));
    if (const QRegularExpressionMatch m = left.match(page); m.hasMatch()) {
        *error = QStringLiteral("the template names %1, which nothing fills").arg(m.captured(0));
        return {};
    }
    return page;
}

QString roffText(const QString &text)
{
    return guardedLine(escaped(text));
}

} // namespace mirovex
