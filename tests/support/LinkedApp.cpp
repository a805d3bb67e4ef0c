#include "LinkedApp.h"


#include <QSettings>

namespace mirovex::test {

LinkedApp::LinkedApp(DeviceLibrary &backend, ToneOutput &toneOutput, Waiter &waiter, int comPort)
    : journal(settingsDir.path())
{
    journal.setLink(QStringLiteral("test"));
    journal.setClock([] { return QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC); });
    settings = std::make_unique<AppSettings>(
        std::make_unique<QSettings>(settingsDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    guarded = std::make_unique<GuardedLibrary>(backend, [this](const QString &message) {
        if (window)
            window->setStatusText(1, message);
    });
    ops = std::make_unique<DeviceOperations>(*guarded, state, waiter);
    tone = std::make_unique<Tone>(toneOutput);
    messages = std::make_unique<MessageService>(presenter);
    services = std::make_unique<AppServices>(AppServices{*guarded, state, *ops, *tone, *messages, waiter, *settings});
    window = std::make_unique<frmMain>(*services);
    window->FormCreate();
    subsystems = std::make_unique<Subsystems>(*window, *services, journal, files);
    state.ComPort = comPort;
}

LinkedApp::~LinkedApp()
{
    subsystems.reset();
    window.reset();
}

void LinkedApp::select(int slot)
{
    subsystems->selection().ComboClick(window->Addr(slot));
}

} // namespace mirovex::test
