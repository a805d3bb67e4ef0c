// Renders the main window on the built-in demo bus, with the counter at
// address 1 selected and polled once, into a PNG for the README:
//   mirovex-screenshot OUTPUT.png
// Runs offscreen when no platform is chosen; the user's settings are never
// touched (a temporary settings location is used).
#include "monitor/AddressSelection.h"
#include "monitor/PollingController.h"
#include "device/AppSettings.h"
#include "app/Application.h"
#include "app/Subsystems.h"
#include "shell/MainWindow.h"
#include "shell/PBEdit.h"
#include "shell/StartupController.h"

#include "mirovex_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// The screenshot needs no sound and no time spent on tones.
class SilentTone final : public mirovex::ToneOutput {
public:
    void play(int, int) override {}
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirovex-screenshot"));
    QApplication::setApplicationVersion(QStringLiteral(MIROVEX_VERSION));

    // Options are parsed, so "--help" is never taken for a file name.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders the main window on the built-in demo bus, counter 1 selected and polled once, into a PNG file."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("OUTPUT.png"), QStringLiteral("The picture to write."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        QTextStream(stderr) << "mirovex-screenshot: give exactly one output file (see --help)\n";
        return 2;
    }
    const QString output = parser.positionalArguments().constFirst();
    // Settings keep the window program's name: the window reads them.
    QApplication::setApplicationName(QStringLiteral("Mirovex"));

    QTemporaryDir settingsHome;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    {
        mirovex::AppSettings settings;
        settings.setText(QStringLiteral("Checked"), QStringLiteral("True"));
        settings.setText(QStringLiteral("ComPort"), QStringLiteral("1"));
        settings.setText(QStringLiteral("Delay"), QStringLiteral("50"));
    }

    mirovex::Application program(nullptr, std::make_unique<SilentTone>());
    QString error;
    if (!program.build(QStringLiteral("sim"), QString(), &error)) {
        QTextStream(stderr) << "mirovex-screenshot: " << error << "\n";
        return 1;
    }
    mirovex::frmMain &window = program.window();
    window.show();
    mirovex::Subsystems &subsystems = program.subsystems();
    subsystems.startup().SelectCom();
    subsystems.selection().ComboClick(window.Addr(1));
    subsystems.polling().btnPollClick();
    subsystems.polling().PollingTimer()->stop();
    QApplication::processEvents();

    if (!window.grab().save(output, "PNG")) {
        QTextStream(stderr) << "mirovex-screenshot: cannot write " << output << "\n";
        return 1;
    }
    QTextStream(stdout) << output << "\n";
    return 0;
}
