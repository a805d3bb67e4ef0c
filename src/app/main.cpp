#include "app/Application.h"

#include "mirovex_version.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // The command line is read before any window system is needed, so --help
    // and usage errors work on a machine without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const mirovex::CommandLine commandLine = mirovex::parseCommandLine(arguments);
    if (commandLine.help) {
        QTextStream(stdout) << mirovex::usageText();
        return 0;
    }
    if (commandLine.version) {
        QTextStream(stdout) << "mirovex " << MIROVEX_VERSION << "\n";
        return 0;
    }
    if (!commandLine.error.isEmpty()) {
        QTextStream(stderr) << "mirovex: " << commandLine.error << "\n" << mirovex::usageText();
        return 2;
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
