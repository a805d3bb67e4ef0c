// mirovex-cli: one device command per run, for scripts and quick checks.
#include "cli/Cli.h"
#include "device/LinkFactory.h"
#include "device/Waiter.h"
#include "shell/AppSettings.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QTextStream out(stdout);
    QTextStream err(stderr);
    mirovex::SystemWaiter waiter;
    mirovex::Cli cli(out, err, waiter, mirovex::createLink);
    // Same link as the main window unless --link says otherwise.
    mirovex::AppSettings settings;
    QString settingError;
    if (const auto link = mirovex::linkFromSetting(settings.value(QStringLiteral("Link")), &settingError))
        cli.setDefaultLink(*link);
    else
        cli.setDefaultLinkError(settingError);
    return cli.run(arguments);
}
