/*
 * Turns the command table's help entries into the roff sections of the manual page, then sets
 * those sections into the page's template. The sections grow by appending, so the order of the
 * loops is the order on the page.
 */
#include "ManualPage.h"

#include "device/records/RoffText.h"

namespace mirovex {

namespace {

QString tagged(const HelpItem &item)
{
    // The longer manual text wins; an item without one falls back on the lines of its help text.
    return roffTaggedParagraph(roffSynopsisTag(item.synopsis), item.manual.isEmpty() ? item.lines : item.manual,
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
    // A command's option is described in one place only: under its command or among the general
    // options. Only the common options reach the synopsis.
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
        // The .RS and .RE pair indents the options beneath their command. It is written only once
        // the loop has shown there are some, so a command without them gets no empty block.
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
