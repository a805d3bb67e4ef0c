// mirovex-cli: one device command per run, for scripts and quick checks.
#include "cli/Cli.h"
#include "device/LinkFactory.h"
#include "device/bus/StopSignal.h"
#include "device/bus/Waiter.h"
#include "device/records/AppSettings.h"

#include "mirovex_version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QTextStream out(stdout);
    // Before the command is looked at, so it works with any other options.
    if (arguments.contains(QLatin1String("--version"))) {
        out << "mirovex-cli " << MIROVEX_VERSION << "\n";
        return 0;
    }
    QTextStream err(stderr);
    mirovex::SystemWaiter waiter;
    const auto makeLink = [](const QString &linkText, const mirovex::LinkReport &report, QString *error) {
        mirovex::LinkEnvironment environment;
        environment.report = report;
        // One run, no window to say it on: a Baud or Timeout out of range
        // stops it before anything is sent, not a default standing in.
        environment.refuseBadSerialSettings = true;
        return mirovex::createLinkWith(linkText, environment, error);
    };
    mirovex::Cli cli(out, err, waiter, makeLink);
    cli.setVersion(QStringLiteral(MIROVEX_VERSION));
    mirovex::PollCliContext poll;
    poll.pause = mirovex::pauseUnlessStopSignalled;
    // Ctrl+C ends poll after its tick; SIGTERM still ends it at once.
    poll.catchInterrupt = [] { mirovex::catchStopSignal(SIGINT); };
    cli.setPollContext(poll);
    // Same link as the main window unless --link says otherwise.
    mirovex::AppSettings settings;
    QString settingError;
    if (const auto link = mirovex::linkFromSetting(settings, &settingError))
        cli.setDefaultLink(*link);
    else
        cli.setDefaultLinkError(settingError);
    return cli.run(arguments);
}
