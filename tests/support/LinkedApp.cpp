/*
 * Builds the main window over a given device backend and takes it down again. The constructor
 * works from the bottom up: settings, link stack, operations, tone and messages come first, are
 * gathered into the services, and these go to the window and then the subsystems. Link failures
 * travel back up to the window's status text.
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
    // The window's stack without its malformed-reply notice.
    LinkStackOptions layers;
    layers.log = log;
    // The window is created later than the link, so a failure reported before then is dropped.
    layers.failure = [this](const QString &message) {
        if (window)
            window->setStatusText(1, message);
    };
    link = std::make_unique<LinkStack>(backend, std::move(layers));
    ops = std::make_unique<DeviceOperations>(link->top(), state, waiter);
    tone = std::make_unique<Tone>(toneOutput, log);
    messages = std::make_unique<MessageService>(presenter, log);
    services =
        std::make_unique<AppServices>(AppServices{link->top(), state, *ops, *tone, *messages, waiter, *settings, log});
    services->statistics = &link->statistics();
    services->linkInUse = QStringLiteral("test");
    services->folders = &folders;
    window = std::make_unique<frmMain>(*services);
    window->FormCreate();
    // The lambda reads writeBackup at each call, so a writer swapped in after construction takes
    // effect.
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
    // The subsystems were built on the window, so they go first. reset() nulls the window pointer
    // before deleting, so a failure reported meanwhile skips it.
    subsystems.reset();
    window.reset();
}

void LinkedApp::select(int slot)
{
    subsystems->selection().ComboClick(window->Addr(slot));
}

} // namespace mirovex::test
