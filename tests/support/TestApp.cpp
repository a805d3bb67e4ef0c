#include "TestApp.h"

#include "Replies.h"

#include "monitor/AddressSelection.h"
#include "shell/PBEdit.h"

#include <QApplication>
#include <QSettings>

namespace mirovex::test {

TestApp::TestApp()
{
    settings = std::make_unique<AppSettings>(
        std::make_unique<QSettings>(settingsDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    guarded = std::make_unique<GuardedLibrary>(fake, [this](const QString &message) {
        if (window)
            window->setStatusText(1, message);
    });
    ops = std::make_unique<DeviceOperations>(*guarded, state, waiter);
    tone = std::make_unique<Tone>(toneOutput);
    messages = std::make_unique<MessageService>(presenter);
    services = std::make_unique<AppServices>(AppServices{*guarded, state, *ops, *tone, *messages, waiter, *settings});
    window = std::make_unique<frmMain>(*services);
    window->FormCreate();
}

TestApp::~TestApp()
{
    window.reset();
}

void TestApp::answerAt(int address, const QList<double> &sizes, QMap<int, int> auxWords)
{
    if (!auxWords.contains(16))
        auxWords[16] = address;
    fake.setReply(QStringLiteral("GetSizes"), address, sizesReply(sizes));
    fake.setReply(QStringLiteral("GetAuxes"), address, sixteenWords(auxWords));
}

void TestApp::select(int slot)
{
    window->selection().ComboClick(window->Addr(slot));
}

void TestApp::showActive()
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
}

} // namespace mirovex::test
