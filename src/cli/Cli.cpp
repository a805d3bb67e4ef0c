#include "Cli.h"

#include "device/CalromCommand.h"
#include "device/AuxFields.h"
#include "device/DeviceOperations.h"
#include "device/DeviceReadings.h"
#include "device/LoggedLibrary.h"
#include "device/ParameterRules.h"
#include "device/ReplyDecoding.h"
#include "device/SessionLog.h"
#include "device/Conversions.h"

#include <QMap>
#include <QTextStream>

#include <optional>

namespace mirovex {

namespace {

const QString kProgram = QStringLiteral("mirovex-cli");

// What a command needs once the link is up.
struct Session {
    DeviceOperations &ops;
    LinkHandleType handle;
    int port;
    int delay;
    QTextStream &out;
    QTextStream &err;
    Waiter &waiter;
    QString link;
    const CalromCliContext &calrom;

    int refuse(const QString &reason) const
    {
        err << kProgram << ": " << reason << Qt::endl;
        return CliNoAnswer;
    }
    int notAcknowledged(int address) const
    {
        return refuse(QStringLiteral("the counter at address %1 did not acknowledge").arg(address));
    }
};

using Command = std::function<int(Session &)>;

// A checked command line: either a command ready to run or a usage error.
struct Parsed {
    bool help = false;
    QString link;
    bool linkGiven = false;   // --link on the command line
    int port = 1;
    int delay = 50;
    QString logPath;
    Command command;
    QString error;
};

std::optional<int> boundedInt(const QString &text, int low, int high)
{
    const std::optional<int> value = strictInt(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

QString quotedArg(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// ---------------------------------------------------------------- commands

int scan(Session &s)
{
    // Same probe order as the scan dialog: 255 first, then 1 to 32.
    QList<int> probes{255};
    for (int a = 1; a <= 32; ++a)
        probes << a;
    int found = 0;
    for (int address : probes) {
        if (isAcknowledged(s.ops.readAux(s.handle, s.port, address))) {
            s.out << address << '\n';
            ++found;
        }
    }
    if (found == 0)
        return s.refuse(QStringLiteral("no counter answered at 255 or 1 to 32"));
    return CliOk;
}

int aux(Session &s, int address)
{
    if (!isAcknowledged(s.ops.readAux(s.handle, s.port, address)))
        return s.notAcknowledged(address);
    for (const AuxField &field : auxFieldTexts(s.ops.readings(), QLatin1Char('.')))
        s.out << field.name << ' ' << field.text << '\n';
    return CliOk;
}

int sizes(Session &s, int address)
{
    if (!isAcknowledged(s.ops.readSizes(s.handle, s.port, address)))
        return s.notAcknowledged(address);
    QStringList parts;
    for (int n = 1; n <= 9; ++n)
        parts << QString::number(roundHalfEven(s.ops.readings().SizeValues[n]));
    s.out << parts.join(QLatin1Char(' ')) << '\n';
    return CliOk;
}

int counts(Session &s, int address)
{
    QString mults;
    if (!isAcknowledged(s.ops.readCounts(s.handle, s.port, address, &mults)))
        return s.notAcknowledged(address);
    // Without multipliers every count would print as 0: no answer, not data.
    if (!isAcknowledged(mults))
        return s.refuse(QStringLiteral("no multipliers from counter %1").arg(address));
    QStringList parts;
    for (int n = 1; n <= 16; ++n)
        parts << generalFormat(s.ops.readings().CountValues[n], QLatin1Char('.'));
    s.out << parts.join(QLatin1Char(' ')) << '\n';
    return CliOk;
}

int calromRead(Session &s, int address, int cell)
{
    const std::optional<QString> command = calromCommand(0, cell, CalromRead);
    if (!command)
        return s.refuse(QStringLiteral("CalROM cell %1 cannot be addressed").arg(cell));
    if (!isAcknowledged(s.ops.thresholdTransaction(s.handle, s.port, address, *command, s.delay)))
        return s.notAcknowledged(address);
    const auto &reply = s.ops.readings().ThreshReply;
    // Reply words: [3] status, [2] the cell's value, [1] the echoed cell.
    if (static_cast<int>(reply[3]) & SamplingBit)
        return s.refuse(QStringLiteral("the counter at address %1 is sampling; try again when it has finished").arg(address));
    const int echo = static_cast<int>(reply[1]);
    if (echo != cell)
        return s.refuse(QStringLiteral("the counter answered for CalROM cell %1, not cell %2").arg(echo).arg(cell));
    s.out << cell << ' ' << static_cast<int>(reply[2]) << '\n';
    return CliOk;
}

int calromWrite(Session &s, int address, int cell, int value)
{
    const std::optional<QString> command = calromCommand(value, cell, CalromWrite);
    if (!command)
        return s.refuse(QStringLiteral("CalROM cell %1 cannot be addressed").arg(cell));
    if (!isAcknowledged(s.ops.thresholdTransaction(s.handle, s.port, address, *command, s.delay)))
        return s.notAcknowledged(address);
    return CliOk;
}

// The value of a parameter as the main window's box would show it after
// reading the auxiliary words; nullopt when it is not a whole number.
std::optional<int> shownParameter(const DeviceReadings &readings, Parameter which)
{
    const QLatin1String caption(parameterRule(which).caption);
    for (const AuxField &field : auxFieldTexts(readings, QLatin1Char('.'))) {
        if (field.name == caption)
            return strictInt(field.text);
    }
    return std::nullopt;
}

int setParameter(Session &s, int address, Parameter which, int value)
{
    if (const std::optional<Parameter> partner = parameterRule(which).partner) {
        // Period and frequency are checked against each other, as in the main
        // window: read the other one from the counter first.
        if (!isAcknowledged(s.ops.readAux(s.handle, s.port, address)))
            return s.notAcknowledged(address);
        const std::optional<int> other = shownParameter(s.ops.readings(), *partner);
        if (!other)
            return s.refuse(QStringLiteral("the counter at address %1 sent no usable %2")
                                .arg(address)
                                .arg(QLatin1String(parameterRule(*partner).word)));
        const ParameterRefusal refusal = checkParameterPartner(which, value, *other);
        if (refusal != ParameterRefusal::None) {
            // The window refuses a period silently; here the reason is spelled out.
            const QString reason = refusal == ParameterRefusal::Silent
                ? QStringLiteral("period must be less than the frequency (%1)").arg(*other)
                : parameterRefusalText(refusal);
            s.err << kProgram << ": " << reason << Qt::endl;
            return CliUsageError;
        }
    }
    if (!isAcknowledged(s.ops.writeParameter(which, s.handle, s.port, address, value, s.delay)))
        return s.notAcknowledged(address);
    return CliOk;
}

// ---------------------------------------------------------------- parsing

// Checks one command and its arguments; every value is checked here, before
// any link exists, so nothing is ever sent for an invalid value.
Command parseCommand(const QStringList &words, QString *error)
{
    const QString name = words.first();
    const auto fail = [&](const QString &message) {
        *error = message;
        return Command();
    };
    static const QMap<QString, QString> usages{
        {QStringLiteral("scan"), QStringLiteral("scan")},
        {QStringLiteral("aux"), QStringLiteral("aux ADDR")},
        {QStringLiteral("sizes"), QStringLiteral("sizes ADDR")},
        {QStringLiteral("counts"), QStringLiteral("counts ADDR")},
        {QStringLiteral("calrom"), QStringLiteral("calrom ADDR SIZE [VALUE]")},
        {QStringLiteral("set"), QStringLiteral("set ADDR period|frequency|noise|address|flow|index VALUE")},
    };
    if (isCalromFileCommand(name)) {
        const CalromFileCommand command = parseCalromFileCommand(words, error);
        if (!command)
            return Command();
        return [command](Session &s) {
            CalromSession session{s.ops, s.waiter, s.handle, s.port, s.delay, s.link, s.out, s.err, s.calrom};
            return command(session);
        };
    }
    if (!usages.contains(name))
        return fail(QStringLiteral("unknown command %1 (see %2 --help)").arg(quotedArg(name), kProgram));
    const qsizetype count = words.size();
    const bool arityOk = name == QLatin1String("scan")     ? count == 1
                         : name == QLatin1String("calrom") ? (count == 3 || count == 4)
                         : name == QLatin1String("set")    ? count == 4
                                                           : count == 2;
    if (!arityOk)
        return fail(QStringLiteral("usage: %1 %2").arg(kProgram, usages.value(name)));
    if (name == QLatin1String("scan"))
        return [](Session &s) { return scan(s); };

    const std::optional<int> address = boundedInt(words.at(1), 1, 255);
    if (!address)
        return fail(QStringLiteral("address must be a whole number 1-255, not %1").arg(quotedArg(words.at(1))));
    const int a = *address;

    if (name == QLatin1String("aux"))
        return [a](Session &s) { return aux(s, a); };
    if (name == QLatin1String("sizes"))
        return [a](Session &s) { return sizes(s, a); };
    if (name == QLatin1String("counts"))
        return [a](Session &s) { return counts(s, a); };

    if (name == QLatin1String("calrom")) {
        const std::optional<double> size = strictFloat(words.at(2), QLatin1Char('.'));
        if (!size || !(*size >= 1.0 && *size <= 400.0))
            return fail(QStringLiteral("size must be a number 1-400 (halves such as 2.5 allowed), not %1").arg(quotedArg(words.at(2))));
        const int cell = cellForSize(*size).address;
        if (count == 3)
            return [a, cell](Session &s) { return calromRead(s, a, cell); };
        const std::optional<int> value = boundedInt(words.at(3), 0, 0xFFFF);
        if (!value)
            return fail(QStringLiteral("CalROM value must be a whole number 0-65535, not %1").arg(quotedArg(words.at(3))));
        const int v = *value;
        return [a, cell, v](Session &s) { return calromWrite(s, a, cell, v); };
    }

    const ParameterRule *rule = parameterRuleForWord(words.at(2));
    if (!rule)
        return fail(QStringLiteral("unknown parameter %1 (use period, frequency, noise, address, flow or index)")
                        .arg(quotedArg(words.at(2))));
    QString reason = QStringLiteral("%1 must be a whole number %2-%3, not %4")
                         .arg(QLatin1String(rule->word))
                         .arg(rule->low)
                         .arg(rule->high)
                         .arg(quotedArg(words.at(3)));
    const std::optional<int> value = strictInt(words.at(3));
    if (!value)
        return fail(reason);
    if (const ParameterRefusal refusal = checkParameterBounds(rule->parameter, *value);
        refusal != ParameterRefusal::None) {
        // The main window's own message, where it shows one, after the range.
        const QString windowText = parameterRefusalText(refusal);
        if (!windowText.isEmpty())
            reason += QStringLiteral(": ") + windowText;
        return fail(reason);
    }
    const int v = *value;
    const Parameter which = rule->parameter;
    return [a, which, v](Session &s) { return setParameter(s, a, which, v); };
}

Parsed parse(const QStringList &arguments, const QString &defaultLink)
{
    Parsed p;
    p.link = defaultLink.isEmpty() ? QStringLiteral("sim") : defaultLink;
    QStringList words;
    QString portText = QStringLiteral("1");
    QString delayText = QStringLiteral("50");
    bool optionsEnded = false;
    bool logNamed = true;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            // Command words and values, "-5" included: a negative value is
            // refused by the command's own check, not taken for an option.
            if (!optionsEnded && (arg == QLatin1String("-h")))
                p.help = true;
            else
                words << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("--help")) {
            p.help = true;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        static const QStringList known{QStringLiteral("link"), QStringLiteral("port"), QStringLiteral("delay"),
                                       QStringLiteral("log")};
        if (!known.contains(name)) {
            p.error = QStringLiteral("unknown option %1 (see %2 --help)").arg(quotedArg(arg), kProgram);
            return p;
        }
        if (eq < 0) {
            if (i + 1 >= arguments.size()) {
                p.error = QStringLiteral("option --%1 needs a value").arg(name);
                return p;
            }
            value = arguments.at(++i);
        }
        if (name == QLatin1String("link")) {
            p.link = value;
            p.linkGiven = true;
        } else if (name == QLatin1String("port"))
            portText = value;
        else if (name == QLatin1String("delay"))
            delayText = value;
        else if (value.isEmpty())
            logNamed = false;
        else
            p.logPath = value;
    }
    if (p.help)
        return p;

    const std::optional<int> port = boundedInt(portText, 1, 10);
    if (!port) {
        p.error = QStringLiteral("--port must be a whole number 1-10, not %1").arg(quotedArg(portText));
        return p;
    }
    p.port = *port;
    const std::optional<int> delay = boundedInt(delayText, MinCommDelay, MaxCommDelay);
    if (!delay) {
        p.error = QStringLiteral("--delay must be a whole number of milliseconds %1-%2, not %3")
                      .arg(MinCommDelay)
                      .arg(MaxCommDelay)
                      .arg(quotedArg(delayText));
        return p;
    }
    p.delay = *delay;
    if (p.link.isEmpty()) {
        p.error = QStringLiteral("--link needs a link (sim, sim:FILE, serial or library:PATH)");
        return p;
    }
    if (!logNamed) {
        p.error = QStringLiteral("--log needs a file name");
        return p;
    }
    if (words.isEmpty()) {
        p.error = QStringLiteral("no command given (see %1 --help)").arg(kProgram);
        return p;
    }
    p.command = parseCommand(words, &p.error);
    return p;
}

} // namespace

Cli::Cli(QTextStream &out, QTextStream &err, Waiter &waiter, LinkMaker makeLink)
    : m_out(out), m_err(err), m_waiter(waiter), m_makeLink(std::move(makeLink))
{
}

QString Cli::helpText()
{
    QString parameterList;
    for (const ParameterRule &rule : parameterRules())
        parameterList += QStringLiteral("                              %1 %2-%3\n")
                             .arg(QLatin1String(rule.word))
                             .arg(rule.low)
                             .arg(rule.high);
    return QStringLiteral(
        "Usage: mirovex-cli [--link LINK] [--port N] [--delay MS] [--log FILE] COMMAND\n"
        "\n"
        "Talks to the particle counters on an RS-485 bus, one command per run.\n"
        "\n"
        "Commands (ADDR is a bus address 1-255):\n"
        "  scan                      probe addresses 255 and 1 to 32; print each that answers\n"
        "  aux ADDR                  the auxiliary readings as thirteen \"NAME TEXT\" lines\n"
        "  sizes ADDR                the nine size boundaries in whole micrometres\n"
        "  counts ADDR               the sixteen counts, multipliers applied\n"
        "  calrom ADDR SIZE          read the CalROM cell of SIZE (1-400, halves such as 2.5);\n"
        "                            prints \"CELL VALUE\", e.g. \"10 160\"\n"
        "  calrom ADDR SIZE VALUE    write VALUE (0-65535) into the CalROM cell of SIZE\n"
        "  set ADDR PARAMETER VALUE  write one parameter, one of:\n"
        "%1"
        "                            the period must stay below the frequency (setting\n"
        "                            either reads the other from the counter first)\n"
        "%2"
        "\n"
        "Options:\n"
        "  --link LINK   sim (built-in demo bus), sim:FILE (bus file), serial,\n"
        "                library:PATH; default: the Link setting, else sim\n"
        "  --port N      port number 1-10 (default 1)\n"
        "  --delay MS    milliseconds to wait after each write, 0-100 (default 50)\n"
        "  --log FILE    append a session log line for every library call to FILE\n"
        "  --help        show this text\n"
        "  --version     show the version\n"
        "\n"
        "Exit codes (the reason for each but 0 goes to standard error):\n"
        "  0  done\n"
        "  1  the counter did not answer or refused (also: it is sampling, a read was\n"
        "     answered for another cell, counts came without multipliers)\n"
        "  2  bad usage, an invalid value or an unusable bus file; nothing was sent\n"
        "  3  the link or the port could not be opened\n"
        "  4  compared and found different (commands that compare)\n")
        .arg(parameterList, calromFileCommandsHelp());
}

int Cli::run(const QStringList &arguments)
{
    const Parsed parsed = parse(arguments, m_defaultLink);
    if (parsed.help) {
        m_out << helpText();
        m_out.flush();
        return CliOk;
    }
    if (!parsed.error.isEmpty() || !parsed.command) {
        m_err << kProgram << ": " << parsed.error << Qt::endl;
        return CliUsageError;
    }
    const Command command = parsed.command;
    return runLinked(SessionOptions{parsed.link, parsed.port, parsed.delay, parsed.logPath}, parsed.linkGiven,
                     [command](CalromSession &c) {
                         Session session{c.ops, c.handle, c.port, c.delay, c.out, c.err, c.waiter, c.link, c.context};
                         return command(session);
                     });
}

int Cli::runSession(const SessionOptions &options, const CalromFileCommand &command)
{
    SessionOptions resolved = options;
    const bool linkGiven = !options.link.isEmpty();
    if (!linkGiven)
        resolved.link = m_defaultLink.isEmpty() ? QStringLiteral("sim") : m_defaultLink;
    return runLinked(resolved, linkGiven, command);
}

int Cli::runLinked(const SessionOptions &options, bool linkGiven, const CalromFileCommand &command)
{
    if (!linkGiven && !m_defaultLinkError.isEmpty()) {
        m_err << m_program << ": " << m_defaultLinkError << Qt::endl;
        return CliUsageError;
    }
    // Why the port cannot be used, as the link says it; it goes on standard
    // error at once, except while the port is being opened, when it becomes
    // the one-line reason for exit code 3.
    bool opening = false;
    QString openProblem;
    const LinkReport report = [this, &opening, &openProblem](const QString &message) {
        if (opening) {
            openProblem = message.trimmed();
        } else if (!message.isEmpty()) {
            m_err << m_program << ": " << message.trimmed() << Qt::endl;
        }
    };
    QString linkError;
    std::unique_ptr<DeviceLibrary> link = m_makeLink(options.link, report, &linkError);
    if (!link) {
        m_err << m_program << ": " << linkError << Qt::endl;
        // A library that names a file but cannot be loaded is a link that
        // could not be opened; any other refusal is about what was typed or
        // the bus file it names.
        const QString library = QStringLiteral("library:");
        const bool libraryNamed = options.link.startsWith(library) && options.link.size() > library.size();
        return libraryNamed ? CliLinkUnusable : CliUsageError;
    }

    SessionLog log;
    std::unique_ptr<LoggedLibrary> logged;
    if (!options.logPath.isEmpty()) {
        if (!log.open(options.logPath)) {
            m_err << m_program << ": cannot open the log file " << quotedArg(options.logPath) << ": "
                  << log.errorString() << Qt::endl;
            return CliUsageError;
        }
        // A log that stops taking lines is told once; the command goes on.
        log.setFailureReporter([this, &options](const QString &reason) {
            m_err << m_program << ": session log " << quotedArg(options.logPath) << " cannot be written: " << reason
                  << Qt::endl;
        });
        logged = std::make_unique<LoggedLibrary>(*link, log);
    }
    DeviceLibrary &library = logged ? static_cast<DeviceLibrary &>(*logged) : *link;
    DeviceReadings readings;
    DeviceOperations ops(library, readings, m_waiter);

    int code = CliNoAnswer;
    LinkHandleType handle = 0;
    bool initialised = false;
    try {
        // Unlike the main window, which lets the technician pick another
        // port, a script is told at once that the port could not be opened.
        opening = true;
        handle = library.InitializePC();
        initialised = true;
        library.InitComPort(handle, options.port);
        opening = false;
        if (!openProblem.isEmpty()) {
            m_err << m_program << ": " << openProblem << Qt::endl;
            code = CliLinkUnusable;
        } else {
            CalromSession session{ops, m_waiter, handle, options.port, options.delay, options.link,
                                  m_out, m_err, m_calrom};
            code = command(session);
        }
    } catch (const std::exception &e) {
        const bool whileOpening = opening;
        opening = false;
        m_err << m_program << ": " << (whileOpening ? "cannot open the link: " : "link failure: ")
              << QString::fromLocal8Bit(e.what()) << Qt::endl;
        code = whileOpening ? CliLinkUnusable : CliNoAnswer;
    }
    if (initialised) {
        try {
            library.CloseComPort(handle, options.port);
        } catch (const std::exception &) {
        }
    }
    m_out.flush();
    m_err.flush();
    return code;
}

} // namespace mirovex
