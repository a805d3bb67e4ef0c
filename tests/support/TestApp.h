#pragma once

#include "LinkedApp.h"
#include "Recorders.h"
#include "support/device/FakeLibrary.h"

#include "device/bus/LoggedLibrary.h"
#include "device/protocol/DeviceOperations.h"
#include "device/records/AppSettings.h"
#include "shell/AppServices.h"
#include "shell/MainWindow.h"
#include "shell/MessageService.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace mirovex::test {

// The recorders a TestApp answers with; a base of its own so they exist
// before the window that uses them and outlive it.
struct TestDoubles {
    FakeLibrary fake;
    RecordingWaiter waiter;
    RecordingToneOutput toneOutput;
};

// The real main window with every collaborator replaced by a recorder: a
// scripted fake library, recorded tones, waits and message boxes, and
// settings in a temporary INI file. FormCreate has run; the start-up timer
// has not fired (call subsystems->startup().SelectCom() to run it), so the port
// is still 0.
struct TestApp : TestDoubles, LinkedApp {
    TestApp();

    // Makes the counter at `address` answer a device check: sizes, and an
    // auxiliary reply with the given words (word 16 defaults to the address).
    void answerAt(int address, const QList<double> &sizes = {2, 9, 10, 11, 13, 14, 15, 16, 17},
                  QMap<int, int> auxWords = {});
    // Shows the window and gives it the focus, for tests that move the focus.
    void showActive();
};

// The visible top-level widget (a dialog or a message box) with this
// objectName, or nullptr.
QWidget *visibleTopLevel(const QString &objectName);

// Drives a real modal dialog: polls the event loop (which a modal dialog's
// own loop keeps running) until the top-level widget named `objectName` is
// visible, then runs `action` on it once. Create it before the call that
// opens the dialog. If the dialog has not appeared after `timeoutMs`, or is
// still open that long after the action, the driver closes the active modal
// widget so that a broken test fails instead of hanging.
class DialogDriver {
public:
    DialogDriver(const QString &objectName, std::function<void(QWidget *dialog)> action, int timeoutMs = 5000);
    ~DialogDriver();
    DialogDriver(const DialogDriver &) = delete;
    DialogDriver &operator=(const DialogDriver &) = delete;

    bool ran() const { return m_ran; }
    // True when the driver had to close a modal widget itself.
    bool timedOut() const { return m_timedOut; }

private:
    void poll();

    QString m_objectName;
    std::function<void(QWidget *)> m_action;
    int m_remainingPolls;
    bool m_ran = false;
    bool m_timedOut = false;
    QTimer m_timer;
};

} // namespace mirovex::test
