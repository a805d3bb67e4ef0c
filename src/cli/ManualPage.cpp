#include "ManualPage.h"

#include "device/records/RoffText.h"

#include <QRegularExpression>

namespace mirovex {

namespace {

// A synopsis as a tag: what is typed bold, the placeholders italic, the
// brackets and commas around them roman.
QString tagLine(const QString &synopsis)
{
    static const QRegularExpression word(QStringLiteral("^([\\[(]*)(.*?)([\\]),|]*)$"));
    QStringList parts;
    for (const QString &token : synopsis.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = word.match(token);
        const QString core = m.captured(2);
        const QString shown = core.isEmpty() ? QString() : isRoffPlaceholder(core) ? roffItalic(core) : roffBold(core);
        parts << roffEscaped(m.captured(1)) + shown + roffEscaped(m.captured(3));
    }
    return parts.join(QLatin1Char(' '));
}

QString tagged(const HelpItem &item)
{
    return roffTaggedParagraph(tagLine(item.synopsis), item.manual.isEmpty() ? item.lines : item.manual,
                               roffPlaceholders(item.synopsis));
}

QString synopsisGroup(const CliOption &option)
{
    return roffSynopsisGroup(option.name, option.value);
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
    return fillRoffTemplate(templateText,
                            {{QStringLiteral("SYNOPSIS_OPTIONS"), sections.synopsisOptions},
                             {QStringLiteral("COMMANDS"), sections.commands},
                             {QStringLiteral("OPTIONS"), sections.options},
                             {QStringLiteral("EXIT_STATUS"), sections.exitStatus}},
                            error);
}

} // namespace mirovex
