/*
 * Turns the argument list into a CommandLine and decides whether the program answers at once or
 * runs. parseCommandLine lets QCommandLineParser split the options and then checks which of them
 * may stand together, with readReportOptions doing the part that belongs to --report. The first
 * problem found goes into the result's error as one line and ends the checks, so fields not yet
 * reached keep their defaults. answerWithoutRunning then makes text and an exit code of help,
 * version or that error, in this order.
 */
#include "CommandLine.h"

#include "device/records/Conversions.h"
#include "device/records/SettingKeys.h"

#include <QCommandLineParser>

namespace mirovex {

namespace {

// The address, file, port and technician of a --report line into `line`;
// the usage error, or an empty text when they are fine.
QString readReportOptions(const QCommandLineParser &parser, const QCommandLineOption &report,
                          const QCommandLineOption &port, const QCommandLineOption &technician, CommandLine &line)
{
    // The empty result is tested before it is dereferenced. An address of 0 or 256 gets the same
    // message as text that strictInt finds no number in, with the text quoted as it was typed.
    const std::optional<int> address = strictInt(parser.value(report));
    if (!address || *address < 1 || *address > 255)
        return QStringLiteral("--report needs a bus address 1-255, not \"%1\".").arg(parser.value(report));
    line.reportAddress = *address;
    const QStringList positional = parser.positionalArguments();
    // The file is not part of the option's value: in "--report 5 out.pdf" the parser takes 5 for
    // --report and leaves out.pdf as a positional argument. One such leftover is the file, and a
    // second one is refused by name.
    if (positional.size() > 1)
        return QStringLiteral("Unexpected argument '%1'.").arg(positional.at(1));
    // value(0) gives an empty text for an empty list, so a missing file and an empty argument end
    // in the same message.
    line.reportFile = positional.value(0);
    if (line.reportFile.isEmpty())
        return QStringLiteral("--report needs the file to write: --report ADDR FILE.pdf.");
    // Without --port the field stays empty, which differs from every number and sends
    // runServiceReport to the saved port.
    if (parser.isSet(port)) {
        const std::optional<int> number = strictInt(parser.value(port));
        // Both the test and the range in the message come from setting::ComPort, so they cannot
        // disagree.
        if (!number || !setting::ComPort.allows(*number))
            return QStringLiteral("--port must be a whole number %1, not \"%2\".")
                .arg(setting::ComPort.rangeText(), parser.value(port));
        line.port = *number;
    }
    // parseCommandLine has trimmed the name before this call, so a name made only of spaces is
    // refused too.
    if (parser.isSet(technician) && line.technician.isEmpty())
        return QStringLiteral("--technician needs a name.");
    return QString();
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Makes "-log FILE" mean the same as "--log FILE"; by default Qt would read it as the short
    // options l, o and g.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption link(QStringLiteral("link"), QString(), QStringLiteral("LINK"));
    const QCommandLineOption log(QStringLiteral("log"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption record(QStringLiteral("record"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("ADDR"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption technician(QStringLiteral("technician"), QString(), QStringLiteral("NAME"));
    parser.addOptions({link, record, log, help, version, report, port, technician});

    CommandLine result;
    // parse() only reports a failure, where process() would print and exit by itself. On failure
    // the result carries nothing but the error.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    // Help and version are stored before the combinations are checked, so they survive an error
    // found below. "--help stray" has both help and an error set, and answerWithoutRunning then
    // shows the usage with exit code 0.
    result.help = parser.isSet(help);
    result.version = parser.isSet(version);
    result.report = parser.isSet(report);
    result.link = parser.value(link);
    result.logFile = parser.value(log);
    result.recordFile = parser.value(record);
    result.technician = parser.value(technician).trimmed();
    if (result.report) {
        // A report polls nothing, so there is nothing to record.
        result.error = parser.isSet(record) ? QStringLiteral("--record does not go with --report.")
                                            : readReportOptions(parser, report, port, technician, result);
        if (!result.error.isEmpty())
            return result;
    } else if (!positional.isEmpty()) {
        result.error = QStringLiteral("Unexpected argument '%1'.").arg(positional.first());
        return result;
    } else {
        // names() holds the name without its dashes, so the text adds them: "--port goes only with
        // --report." When both options are given, --port is the one named.
        for (const QCommandLineOption *only : {&port, &technician}) {
            if (parser.isSet(*only)) {
                result.error = QStringLiteral("--%1 goes only with --report.").arg(only->names().first());
                return result;
            }
        }
    }
    // isSet tells "--link=" from a line without --link, since value() is empty for both. Lines
    // with and without --report both end up here, and only the first empty option is named.
    if (parser.isSet(link) && result.link.isEmpty())
        result.error = QStringLiteral("--link needs a link.");
    else if (parser.isSet(log) && result.logFile.isEmpty())
        result.error = QStringLiteral("--log needs a file name.");
    else if (parser.isSet(record) && result.recordFile.isEmpty())
        result.error = QStringLiteral("--record needs a file name.");
    return result;
}

QString usageText()
{
    const QString text = QStringLiteral(
        "Usage: mirovex [--link LINK] [--log FILE] [--help] [--version] [--record FILE]\n"
        "       mirovex --report ADDR FILE.pdf [--port N] [--technician NAME] [--link LINK] [--log FILE]\n"
        "Service tool for particle counters on an RS-485 bus.\n"
        "\n"
        "  --link LINK  how to reach the counters:\n"
        "                 sim           the built-in demo bus\n"
        "                 sim:FILE      a simulated bus from a bus file\n"
        "                 serial        a real bus behind a serial port\n"
        "                 library:PATH  a device library\n"
        "               Without it the setting Link is used, and without that the demo bus.\n"
        "  --log FILE   append a session log to FILE, one line per event.\n"
        "  --record FILE\n"
        "               record the readings of every polling run into FILE (CSV),\n"
        "               whatever the Options say.\n"
        "  -h, --help   show this text.\n"
        "  --version    show the version.\n"
        "\n"
        "Service report, without a window or a display:\n"
        "  --report ADDR FILE.pdf  read the counter at bus address ADDR (1-255) and\n"
        "               write its service report to FILE.pdf.\n"
        "  --port N     port %1; default: the saved port (setting ComPort).\n"
        "  --technician NAME  the name on the report; default: the setting Technician.\n"
        "\n"
        "Exit codes (the reason for each but 0 goes to standard error):\n"
        "  0  the window was closed; the report was written\n"
        "  1  the counter did not answer, refused or sent a reply that does not fit\n"
        "     its layout, or the report file could not be written (its folder\n"
        "     missing included)\n"
        "  2  bad usage or an unusable setting; the window: a link or log file that\n"
        "     cannot be opened; a report: nothing read or written\n"
        "  3  a report: the link or the port could not be opened\n");
    // arg() fills the one place marker in the text, in the --port entry. Another percent sign
    // followed by a digit in the text above could be taken for a marker as well.
    return text.arg(setting::ComPort.rangeText());
}

std::optional<CommandLineAnswer> answerWithoutRunning(const CommandLine &line, const QString &version)
{
    if (line.help)
        return CommandLineAnswer{0, usageText(), QString()};
    if (line.version)
        return CommandLineAnswer{0, QStringLiteral("mirovex %1\n").arg(version), QString()};
    if (!line.error.isEmpty())
        return CommandLineAnswer{2, QString(), QStringLiteral("mirovex: %1\n").arg(line.error) + usageText()};
    return std::nullopt;
}

} // namespace mirovex
