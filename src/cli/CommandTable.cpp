#include "CommandTable.h"

namespace mirovex {

bool CommandWords::has(const QString &option) const
{
    for (const auto &given : options) {
        if (given.first == option)
            return true;
    }
    return false;
}

QString CliCommandEntry::usage() const
{
    return arguments.isEmpty() ? name : name + QLatin1Char(' ') + arguments;
}

std::pair<qsizetype, qsizetype> CliCommandEntry::wordCount() const
{
    qsizetype required = 0;
    qsizetype optional = 0;
    bool inOption = false;
    for (const QString &token : arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // An option's words run up to the one that closes its bracket.
        if (inOption || token.startsWith(QLatin1String("[--"))) {
            inOption = !token.endsWith(QLatin1Char(']'));
        } else if (token.startsWith(QLatin1Char('['))) {
            ++optional;
        } else {
            ++required;
        }
    }
    return {required, required + optional};
}

bool CliCommandEntry::takesAddress() const
{
    return arguments.section(QLatin1Char(' '), 0, 0) == QLatin1String("ADDR");
}

// The pointer goes into this entry's own list, so it is good only while the entry lives and its
// options stay unchanged; null when the command has no such option.
const CliOption *CliCommandEntry::option(const QString &optionName) const
{
    for (const CliOption &o : options) {
        if (o.name == optionName)
            return &o;
    }
    return nullptr;
}

QString helpBlock(const QList<HelpItem> &items, int indent, int column)
{
    const QString under(column, QLatin1Char(' '));
    QString text;
    for (const HelpItem &item : items) {
        const QString head = QString(indent, QLatin1Char(' ')) + item.synopsis;
        QStringList lines = item.lines;
        // Two blanks at least between the synopsis and what it does.
        if (head.size() + 2 <= column && !lines.isEmpty())
            text += head.leftJustified(column) + lines.takeFirst() + QLatin1Char('\n');
        else
            text += head + QLatin1Char('\n');
        for (const QString &line : lines)
            text += under + line + QLatin1Char('\n');
    }
    return text;
}

HelpItem optionHelp(const CliOption &option)
{
    QString synopsis = QStringLiteral("--") + option.name;
    if (!option.value.isEmpty())
        synopsis += QLatin1Char(' ') + option.value;
    return HelpItem{synopsis, option.help, option.manual};
}

QString spokenList(const QStringList &words)
{
    // Takes the empty list too, so last() below has a word to return.
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + words.last();
}

} // namespace mirovex
