/*
 * Writes the tables of settings, options and exit codes as roff text for the manual page.
 * gatewayManualSections() turns the three lists into four blocks, and fillGatewayManualTemplate()
 * hands these to the template under fixed names. Paragraphs follow the order of the lists, and a
 * setting with a flag appears in the synopsis, the options and the configuration keys.
 */
#include "GatewayManual.h"

#include "device/records/RoffText.h"

namespace mirovex {

namespace {

QString flagName(const GatewayKey &key)
{
    return QLatin1String(key.flag);
}

// "--config FILE": an option of the program that takes a value; nullopt for
// "--version" or "-h, --help".
std::optional<std::pair<QString, QString>> optionWithValue(const QString &synopsis)
{
    const QStringList words = synopsis.split(QLatin1Char(' '));
    // "--config FILE" gives two words and returns "config" and "FILE". "--version" is one word,
    // and "-h, --help" has two but starts with a single dash.
    if (words.size() != 2 || !words.at(0).startsWith(QLatin1String("--")) || words.at(0).endsWith(QLatin1Char(',')))
        return std::nullopt;
    return std::make_pair(words.at(0).mid(2), words.at(1));
}

// Called only for keys with a flag, as the tag is built from it.
QString flagParagraph(const GatewayKey &key)
{
    const QString text = key.manual.isEmpty() ? key.help : key.manual;
    const QString help = QStringLiteral("%1; INI key %2").arg(text, QLatin1String(key.iniKey));
    return roffTaggedParagraph(roffOptionTag(flagName(key), QLatin1String(key.value)), {help},
                               roffPlaceholders(QLatin1String(key.value)));
}

// A key of the file: its own help when only the file has it, else the flag
// it stands for, whose paragraph says the rest.
QString keyParagraph(const GatewayKey &key)
{
    const QString tag =
        roffBold(QLatin1String(key.iniKey)) + QStringLiteral(" = ") + roffValue(QLatin1String(key.value));
    // Link, which has a flag, reads "as --link"; Baud, which has none, shows its help text.
    const QString help = key.flag               ? QStringLiteral("as --%1").arg(flagName(key))
                         : key.manual.isEmpty() ? key.help
                                                : key.manual;
    return roffTaggedParagraph(tag, {help}, roffPlaceholders(QLatin1String(key.value)));
}

} // namespace

GatewayManualSections gatewayManualSections(const QList<GatewayKey> &keys, const QList<GatewayHelpItem> &programOptions,
                                            const QList<GatewayExitCode> &exitCodes)
{
    GatewayManualSections sections;
    for (const GatewayKey &key : keys) {
        if (key.flag) {
            sections.synopsisOptions += roffSynopsisGroup(flagName(key), QLatin1String(key.value));
            sections.options += flagParagraph(key);
        }
        // Outside the flag test, so keys that only the file knows are listed too.
        sections.configurationKeys += keyParagraph(key);
    }
    for (const GatewayHelpItem &item : programOptions) {
        // --help and --version take no value, so they get a paragraph but no place in the
        // synopsis.
        if (const auto option = optionWithValue(item.synopsis))
            sections.synopsisOptions += roffSynopsisGroup(option->first, option->second);
        sections.options +=
            roffTaggedParagraph(roffSynopsisTag(item.synopsis), {item.manual.isEmpty() ? item.help : item.manual},
                                roffPlaceholders(item.synopsis));
    }
    for (const GatewayExitCode &code : exitCodes)
        sections.exitStatus += roffTaggedParagraph(roffBold(QString::number(code.code)), {code.meaning}, {});
    return sections;
}

QString fillGatewayManualTemplate(const QString &templateText, const GatewayManualSections &sections, QString *error)
{
    // The names tie each block to its place in the template, so renaming one means changing the
    // template as well.
    return fillRoffTemplate(templateText,
                            {{QStringLiteral("SYNOPSIS_OPTIONS"), sections.synopsisOptions},
                             {QStringLiteral("OPTIONS"), sections.options},
                             {QStringLiteral("CONFIGURATION_KEYS"), sections.configurationKeys},
                             {QStringLiteral("EXIT_STATUS"), sections.exitStatus}},
                            error);
}

} // namespace mirovex
