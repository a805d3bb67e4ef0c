// Counters at the far end of a serial line: serves the demo bus or a bus
// file on a serial device, or on a new pseudo-terminal whose name it prints.
#include "device/links/SerialLink.h"
#include "device/sim/BusModel.h"
#include "device/sim/SerialSimulator.h"

#include "mirovex_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace mirovex;

namespace {

// Prints the message on standard error and hands the code straight back, so main can end with
// "return fail(...)". Callers pass 2 for bad arguments or a bus file that does not load, and 1
// when the port or its link cannot be set up.
int fail(const QString &message, int code)
{
    QTextStream(stderr) << "mirovex-sim: " << message << Qt::endl;
    return code;
}

// An empty result has two meanings: the option was not given, and error is left alone, or its
// value was bad, and error is filled. Callers that fall back with value_or() see no difference, so
// they must look at error afterwards. With a minimum of 1, "--drop-every 0" fills error and
// returns nothing.
std::optional<int> count(const QCommandLineParser &parser, const QCommandLineOption &option, int minimum,
                         QString *error)
{
    if (!parser.isSet(option))
        return std::nullopt;
    bool ok = false;
    // toInt() yields 0 for text that is no number or does not fit an int. Where the minimum is 0,
    // that 0 would pass the range test, so ok has to be tested too.
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < minimum) {
        *error = QStringLiteral("--%1 needs a whole number of at least %2, not \"%3\"")
                     .arg(option.names().constFirst())
                     .arg(minimum)
                     .arg(parser.value(option));
        return std::nullopt;
    }
    return value;
}

#ifdef Q_OS_UNIX
// Points `link` at the pseudo-terminal, replacing whatever was there in one
// step, so a link that reopens the name finds a restarted simulator.
bool pointLinkAt(const QString &link, const QString &pty, QString *error)
{
    const QByteArray target = QFile::encodeName(pty);
    const QByteArray path = QFile::encodeName(link);
    // The new link is built beside the final one because rename() works only within one file
    // system. A leftover ".new" from an interrupted run is removed first, since symlink() refuses
    // an existing name.
    const QByteArray temporary = path + ".new";
    ::unlink(temporary.constData());
    // rename() replaces an old link itself, not what it points to, and is tried only once
    // symlink() has succeeded. The message takes errno before the clean-up unlink(), which could
    // change it.
    if (::symlink(target.constData(), temporary.constData()) != 0
        || ::rename(temporary.constData(), path.constData()) != 0) {
        *error = QStringLiteral("cannot make the link %1: %2").arg(link, QString::fromLocal8Bit(strerror(errno)));
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirovex-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIROVEX_VERSION));

    QCommandLineParser parser;
    const QString usage =
        QStringLiteral("Usage: mirovex-sim --device PATH [--bus FILE] [--baud B] [--pace] [--verbose]\n"
                       "       mirovex-sim --pty [--pty-link PATH] [--bus FILE] [--baud B] [--pace] [--verbose]\n"
                       "       (--pty prints the pseudo-terminal to open)");
    parser.setApplicationDescription(
        QStringLiteral("Simulated RK7315 counters on a serial line, speaking the Mirovex wire protocol.\n") + usage);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption device(QStringLiteral("device"), QStringLiteral("Serial device to serve on."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption pty(QStringLiteral("pty"), QStringLiteral("Create a pseudo-terminal and print its name."));
    const QCommandLineOption ptyLink(
        QStringLiteral("pty-link"),
        QStringLiteral("With --pty: make PATH a symbolic link to the pseudo-terminal, so a restarted simulator is "
                       "found at the same name."),
        QStringLiteral("PATH"));
    const QCommandLineOption bus(QStringLiteral("bus"), QStringLiteral("Bus file (JSON); default: the demo bus."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Baud rate of --device and of --pace (default 9600)."),
                                  QStringLiteral("B"), QStringLiteral("9600"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print every request and reply on standard error."));
    const QCommandLineOption dropEvery(QStringLiteral("drop-every"), QStringLiteral("Do not send every Nth reply."),
                                       QStringLiteral("N"));
    const QCommandLineOption corruptEvery(QStringLiteral("corrupt-every"),
                                          QStringLiteral("Damage one byte of every Nth reply."), QStringLiteral("N"));
    const QCommandLineOption lateMs(QStringLiteral("late-ms"),
                                    QStringLiteral("Send replies this many milliseconds late."), QStringLiteral("MS"));
    const QCommandLineOption lateEvery(QStringLiteral("late-every"),
                                       QStringLiteral("Only every Nth reply is late (default: all)."),
                                       QStringLiteral("N"));
    const QCommandLineOption holdEvery(
        QStringLiteral("hold-every"),
        QStringLiteral(
            "Hold every Nth reply back until the next request comes, and send it just before that one's reply."),
        QStringLiteral("N"));
    const QCommandLineOption answers(QStringLiteral("answers"), QStringLiteral("Fall silent after N replies."),
                                     QStringLiteral("N"));
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("Hand every request back first, like an adapter with local echo."));
    const QCommandLineOption paceOption(
        QStringLiteral("pace"),
        QStringLiteral("Send each reply at the pace of a line at --baud (default 9600), 8N1: after the request's own "
                       "time on the line, byte by byte. A pseudo-terminal hands bytes over at once otherwise."));
    const QCommandLineOption exitWithParent(QStringLiteral("exit-with-parent"),
                                            QStringLiteral("End when the starting process ends (Linux)."));
    parser.addOptions({device, pty, ptyLink, bus, baud, verbose, dropEvery, corruptEvery, lateMs, lateEvery, holdEvery,
                       answers, echo, paceOption, exitWithParent});
    // Does not return for --help, --version or an unknown option: it prints and ends the process.
    // The checks below therefore see only options the parser knows.
    parser.process(app);

#ifdef Q_OS_LINUX
    // Asks the kernel for a SIGTERM when the parent dies. On other systems the option is still
    // accepted but does nothing.
    if (parser.isSet(exitWithParent))
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif

    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument \"%1\"\n%2").arg(parser.positionalArguments().constFirst(), usage), 2);
    // Equal flags mean that both were given or neither was, so one comparison refuses both cases.
    if (parser.isSet(device) == parser.isSet(pty))
        return fail(QStringLiteral("give either --device PATH or --pty (see --help)"), 2);
    if (parser.isSet(ptyLink) && !parser.isSet(pty))
        return fail(QStringLiteral("--pty-link goes with --pty"), 2);

    QString error;
    SimulatorFaults faults;
    // For the counts with a minimum of 1, 0 can only mean "not given", because a typed 0 is
    // refused.
    faults.dropEvery = count(parser, dropEvery, 1, &error).value_or(0);
    faults.corruptEvery = count(parser, corruptEvery, 1, &error).value_or(0);
    faults.lateMs = count(parser, lateMs, 0, &error).value_or(0);
    faults.lateEvery = count(parser, lateEvery, 1, &error).value_or(0);
    faults.holdEvery = count(parser, holdEvery, 1, &error).value_or(0);
    // Here 0 is a valid request, so absence needs a value of its own: "--answers 0" gives 0, no
    // option gives -1.
    faults.answerLimit = count(parser, answers, 0, &error).value_or(-1);
    faults.echo = parser.isSet(echo);
    // The parser's own default does not make isSet() true, so without --baud count() returns
    // nothing and 9600 comes from here.
    const qint32 baudRate = count(parser, baud, mirovex::setting::Baud.min, &error).value_or(9600);
    // One check serves all the counts above. Each bad value overwrites error, so with several the
    // last one read is reported.
    if (!error.isEmpty())
        return fail(error, 2);

    // Past this block the model always holds a value, as a failed load returns early; the
    // dereference below relies on that.
    std::optional<BusModel> model;
    if (parser.isSet(bus)) {
        model = BusModel::fromFile(parser.value(bus), &error);
        if (!model)
            return fail(error, 2);
    } else {
        model = BusModel::demo();
    }

    SerialSimulator simulator(*model, faults);
    // The trace goes to standard error, which keeps standard output for the pseudo-terminal's
    // name.
    if (parser.isSet(verbose))
        simulator.trace = [](const QString &line) { QTextStream(stderr) << line << Qt::endl; };

    SimulatorPort port(simulator);
    // Pacing is set before the port opens, so it is in place for the first request. Without
    // --pace, the baud rate matters only to --device.
    if (parser.isSet(paceOption))
        port.pace(baudRate);
    if (parser.isSet(pty)) {
        QString name;
        if (!port.openPty(&name, &error))
            return fail(error, 1);
#ifdef Q_OS_UNIX
        // The link is made before the name is printed, so a program waiting for that line finds
        // the link already in place.
        if (parser.isSet(ptyLink) && !pointLinkAt(parser.value(ptyLink), name, &error))
            return fail(error, 1);
#endif
        QTextStream(stdout) << name << Qt::endl;
    } else if (!port.openDevice(parser.value(device), baudRate, &error)) {
        return fail(error, 1);
    }
    // A piped standard output is fully buffered and exec() blocks while the simulator serves, so
    // anything still in the buffer must go out now or a waiting reader would not get the name.
    std::fflush(stdout);
    return app.exec();
}
