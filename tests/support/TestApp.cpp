/*
 * Scripts the fake library's replies for the main window and drives its modal dialogs from a
 * timer. A DialogDriver starts polling on construction, finds its dialog through visibleTopLevel,
 * acts on it once and keeps counting down until it stops itself.
 */
#include "TestApp.h"

#include "support/device/Replies.h"

#include "shell/PBEdit.h"

#include <QApplication>

namespace mirovex::test {

TestApp::TestApp() : LinkedApp(fake, toneOutput, waiter, 0)
{
}

void TestApp::answerAt(int address, const QList<double> &sizes, QMap<int, int> auxWords)
{
    // A caller's own word 16 is kept, so a test can report a mismatched address.
    if (!auxWords.contains(16))
        auxWords[16] = address;
    fake.setReply(QStringLiteral("GetSizes"), address, sizesReply(sizes));
    fake.setReply(QStringLiteral("GetAuxes"), address, sixteenWords(auxWords));
}

void TestApp::showActive()
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
}

QWidget *visibleTopLevel(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == objectName)
            return w;
    }
    return nullptr;
}

namespace {
constexpr int kPollMs = 5;
}

// The timeout becomes a number of polls: 5000 ms at 5 ms each gives 1000.
DialogDriver::DialogDriver(const QString &objectName, std::function<void(QWidget *)> action, int timeoutMs)
    : m_objectName(objectName), m_action(std::move(action)), m_remainingPolls(timeoutMs / kPollMs)
{
    m_timer.setInterval(kPollMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

DialogDriver::~DialogDriver()
{
    m_timer.stop();
}

void DialogDriver::poll()
{
    if (!m_ran) {
        if (QWidget *dialog = visibleTopLevel(m_objectName)) {
            // Set before the action, so a poll arriving while it runs cannot start it again.
            m_ran = true;
            m_action(dialog);
            return;
        }
    }
    if (--m_remainingPolls > 0)
        return;
    // With no modal widget left open at the end of the countdown, timedOut() stays false.
    m_timer.stop();
    if (QWidget *modal = QApplication::activeModalWidget()) {
        m_timedOut = true;
        modal->close();
    }
}

} // namespace mirovex::test
