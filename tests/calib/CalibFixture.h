#pragma once

// A scripted counter for the calibration tests: it keeps a CalROM, takes
// write commands into it and answers read commands with status, value,
// echoed address, 0 -- unless a test refuses a command or queues replies.

#include "support/TestApp.h"
#include "support/device/FakeLibrary.h"
#include "support/device/Replies.h"

#include "calib/CalromSequences.h"
#include "shell/SharedState.h"

#include <QMap>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

namespace mirovex::test {

struct CalromCounter {
    QMap<int, int> cells; // CalROM address -> value
    QSet<QString> refused; // commands answered "N"
    // Commands taken (a write is stored) whose read-back is answered "N", as
    // a counter answers a GetThreshHold asked again after a lost reply.
    QSet<QString> readBackLost;
    QString lastCommand; // the last command taken
    bool sampling = false; // every fetched reply carries the sampling bit
    int pendingRead = -1;
    // Called with each command as it reaches the counter.
    std::function<void(const QString &command)> onCommand;

    // The reply to one call, or a null text for calls it does not model.
    QString answer(const QString &name, const QString &argument)
    {
        if (name == QLatin1String("WriteThreshHold")) {
            if (onCommand)
                onCommand(argument);
            if (refused.contains(argument))
                return QStringLiteral("N");
            lastCommand = argument;
            bool ok = false;
            const int value = argument.mid(0, 4).toInt(&ok, 16);
            const int address = argument.mid(4, 4).toInt(&ok, 16);
            const int mode = argument.mid(8, 4).toInt(&ok, 16);
            if (mode == 0) {
                cells[address] = value;
                pendingRead = -1;
            } else {
                pendingRead = address;
            }
            return QStringLiteral("A");
        }
        if (name == QLatin1String("GetThreshHold")) {
            if (readBackLost.contains(lastCommand))
                return QStringLiteral("N");
            const int status = sampling ? 0x8000 : 0;
            if (pendingRead < 0)
                return thresholdReply(status, 0, 0);
            return thresholdReply(status, cells.value(pendingRead), pendingRead);
        }
        return QString();
    }

    void install(FakeLibrary &fake)
    {
        fake.responder = [this](const QString &name, int, const QString &argument) { return answer(name, argument); };
    }
};

// A selected counter at address 3 in slot 3 that answers the device check,
// with a delay so the transaction's wait shows, and timers that never fire
// on their own: the tests fire the ticks.
inline void selectCounter(TestApp &app, int address = 3, int slot = 3)
{
    app.answerAt(address);
    app.state.ComPort = 1;
    app.state.CommDelay = 50;
    app.state.CurrentAddress = QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
    app.state.AddrSlot = slot;
    app.state.DeviceReady = true;
    app.window->Updatebuttonstatus();
    app.window->disablefalse();
    app.window->threshfalse();
    app.subsystems->sequences().setTimerIntervals(24 * 3600 * 1000);
}

// Fires the armed tick of a sequence until no timer is armed; returns the
// number of ticks.
inline int runTicks(CalromSequences &seq, int limit = 200)
{
    int ticks = 0;
    while (ticks < limit) {
        if (seq.oCalValuesTimer()->isActive())
            seq.SelectCalValues();
        else if (seq.oCalWriteTimer()->isActive())
            seq.WriteCals();
        else
            break;
        ++ticks;
    }
    return ticks;
}

inline QStringList calromCommands(const FakeLibrary &fake)
{
    return fake.argumentsOf(QStringLiteral("WriteThreshHold"));
}

} // namespace mirovex::test
