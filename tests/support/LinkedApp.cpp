/*
 * Builds the application around a given device backend, from the inside out. A device call runs
 * through the guard, then the log if there is one, then the statistics, and last the backend. Each
 * layer holds on to the one made before it, so the order of construction matters, and the window
 * and what hangs on it are torn down first.
 */
#include "LinkedApp.h"

#include <QSettings>

namespace mirovex::test {

namespace {
QDateTime fixedTime()
{
    return QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);
}
} // namespace

LinkedApp::LinkedApp(DeviceLibrary &backend, ToneOutput &toneOutput, Waiter &waiter, int comPort, SessionLog *log)
    : journal(settingsDir.path())
{
    journal.setLink(QStringLiteral("test"));
    journal.setClock(fixedTime);
    settings = std::make_unique<AppSettings>(
        std::make_unique<QSettings>(settingsDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    counted = std::make_unique<StatisticsLibrary>(backend, statistics);
    DeviceLibrary *library = counted.get();
    // Without a log the guard sits directly on the counting layer, and logged stays null.
    if (log) {
        logged = std::make_unique<LoggedLibrary>(*counted, *log);
        library = logged.get();
    }
    // The guard exists before the window does, so a message that comes before the window is made
    // is dropped.
    guarded = std::make_unique<GuardedLibrary>(*library, [this](const QString &message) {
        if (window)
            window->setStatusText(1, message);
    });
    ops = std::make_unique<DeviceOperations>(*guarded, state, waiter);
    tone = std::make_unique<Tone>(toneOutput, log);
    messages = std::make_unique<MessageService>(presenter, log);
    services =
        std::make_unique<AppServices>(AppServices{*guarded, state, *ops, *tone, *messages, waiter, *settings, log});
    // These are set before the window is made, so that its constructor and FormCreate already find
    // them.
    services->statistics = &statistics;
    services->linkInUse = QStringLiteral("test");
    services->folders = &folders;
    window = std::make_unique<frmMain>(*services);
    window->FormCreate();
    subsystems = std::make_unique<Subsystems>(
        *window, *services,
        FilesAndPrompts{journal, settingsDir.path(), fixedTime, fileDialogs, prompts,
                        [this](const QString &path, const QByteArray &data, QString *error) {
                            return writeBackup(path, data, error);
                        }});
    state.ComPort = comPort;
    // Recordings go into the temporary folder, never the user's data folder.
    subsystems->readingsRecorder().setFolder(settingsDir.filePath(QStringLiteral("readings")));
}

LinkedApp::~LinkedApp()
{
    // Subsystems was built on the window, so it goes first. Resetting window also empties the
    // pointer before deleting, so the guard's callback sees null while the window is being
    // destroyed.
    subsystems.reset();
    window.reset();
}

void LinkedApp::select(int slot)
{
    subsystems->selection().ComboClick(window->Addr(slot));
}

} // namespace mirovex::test
