// Renders the main window on the built-in demo bus into a PNG for the README:
//   mirovex-screenshot [--state polling|reading|trend] OUTPUT.png
// "polling" (the default): the counter at address 1 selected and polled once;
// "reading": a Read Cal halfway, its progress on the status line;
// "trend": the Trend window after 40 minutes of polling counter 1 (the
// trend's clock is moved two seconds a tick, so it takes no 40 minutes).
// Runs offscreen when no platform is chosen; the user's settings are never
// touched (a temporary settings location is used).
#include "app/Application.h"
#include "app/Subsystems.h"
#include "calib/CalromSequences.h"
#include "device/records/AppSettings.h"
#include "monitor/AddressSelection.h"
#include "monitor/PollingController.h"
#include "shell/MainWindow.h"
#include "shell/PBEdit.h"
#include "shell/StartupController.h"
#include "trend/TrendController.h"
#include "trend/TrendWindow.h"

#include "mirovex_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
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
    const QCommandLineOption stateOption(QStringLiteral("state"),
                                         QStringLiteral("What is shown: polling (default), reading or trend."),
                                         QStringLiteral("STATE"), QStringLiteral("polling"));
    parser.addOption(stateOption);
    parser.addPositionalArgument(QStringLiteral("OUTPUT.png"), QStringLiteral("The picture to write."));
    parser.process(app);
    const QString state = parser.value(stateOption);
    if (state != QLatin1String("polling") && state != QLatin1String("reading") && state != QLatin1String("trend")) {
        QTextStream(stderr) << "mirovex-screenshot: --state is polling, reading or trend, not \"" << state << "\"\n";
        return 2;
    }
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
    QWidget *shown = &window;
    if (state == QLatin1String("polling")) {
        subsystems.polling().btnPollClick();
        subsystems.polling().PollingTimer()->stop();
    } else if (state == QLatin1String("trend")) {
        // A fixed local time, so the picture is the same wherever it is made.
        qint64 now = QDateTime(QDate(2026, 1, 2), QTime(9, 20)).toMSecsSinceEpoch();
        subsystems.trend().setClock([&now] { return now; });
        subsystems.polling().btnPollClick();
        subsystems.polling().PollingTimer()->stop();
        for (int tick = 0; tick < 40 * 30; ++tick) {
            now += 2000;
            subsystems.polling().PollingPC();
        }
        subsystems.trend().open();
        mirovex::TrendWindow *trend = subsystems.trend().trendWindow();
        trend->setSpan(mirovex::TrendSpan::OneHour);
        shown = trend;
    } else {
        // Six of the sixteen positions, tick by tick, then the picture.
        mirovex::CalromSequences &sequences = subsystems.sequences();
        sequences.InitCalValues();
        for (int tick = 0; tick < 6; ++tick)
            sequences.SelectCalValues();
        sequences.oCalValuesTimer()->stop();
    }
    QApplication::processEvents();

    if (!shown->grab().save(output, "PNG")) {
        QTextStream(stderr) << "mirovex-screenshot: cannot write " << output << "\n";
        return 1;
    }
    QTextStream(stdout) << output << "\n";
    return 0;
}
