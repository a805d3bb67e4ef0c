#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ServiceReportCommand.h"

#include "mirovex_version.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // The command line is read before any window system is needed, so --help
    // and usage errors work on a machine without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const mirovex::CommandLine commandLine = mirovex::parseCommandLine(arguments);
    if (const auto answer = mirovex::answerWithoutRunning(commandLine, QStringLiteral(MIROVEX_VERSION))) {
        QTextStream(stdout) << answer->out;
        QTextStream(stderr) << answer->err;
        return answer->exitCode;
    }

    if (commandLine.report) {
        // No window is shown, so no display is needed: the report renders
        // offscreen whatever platform the environment names.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("Mirovex"));
        QGuiApplication::setApplicationVersion(QStringLiteral(MIROVEX_VERSION));
        QTextStream out(stdout);
        QTextStream err(stderr);
        return mirovex::runServiceReport(commandLine, out, err);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirovex"));
    QApplication::setApplicationVersion(QStringLiteral(MIROVEX_VERSION));

    mirovex::Application program;
    program.setRecordFile(commandLine.recordFile);
    QString error;
    if (!program.build(commandLine.link, commandLine.logFile, &error)) {
        QTextStream(stderr) << "mirovex: " << error << "\n";
        program.reportStartFailure(error);
        return 2;
    }
    program.start();
    return app.exec();
}
