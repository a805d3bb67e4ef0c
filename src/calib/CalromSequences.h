#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "device/CalromCommand.h"
#include "device/CalromJournal.h"
#include "device/OneBased.h"

#include <functional>
#include <optional>

class QTimer;

class QPushButton;

namespace mirovex {

class ControlStates;
class DeviceCheck;
class StatusCheck;
class StatusLine;
class TPBNumEdit;
class OperationStatus;
struct AppServices;

// The widgets and peers the sequences touch.
struct CalromSequencesView {
    OneBased<TPBNumEdit *, 16> Thresh;
    TPBNumEdit *ThreshLast = nullptr;
    QPushButton *Button1 = nullptr;   // "Write v3.0"
    QPushButton *Button2 = nullptr;   // "Write v4.0"
    QPushButton *Button3 = nullptr;   // "Read Cal"
    ControlStates &controls;
    StatusLine &status;
    DeviceCheck &check;
    StatusCheck &statusCheck;
};

// "Read Cal", "Write v3.0" and "Write v4.0": the timer-driven sequences
// that read or write the sixteen CalROM thresholds, one cell per tick.
// Each tick disables its timer before it talks to the counter and re-arms
// it only after the reply has been handled, so ticks never overlap.
class CalromSequences : public QObject {
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock; replaced by tests.
    using Clock = std::function<qint64()>;

    // Every value read or written, and the command a sequence gives up on,
    // goes to `recorder`.
    CalromSequences(const CalromSequencesView &view, AppServices &services, OperationStatus &status,
                    CalromRecorder &recorder);

    QTimer *oCalValuesTimer() const { return m_valuesTimer; }
    QTimer *oCalWriteTimer() const { return m_writeTimer; }
    void setTimerIntervals(int milliseconds);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    void Button1Click();
    void Button2Click();
    void Button3Click() { InitCalValues(); }
    void InitCalValues();
    void SelectCalValues();
    void ReadCalValues();
    // Sends one command of the running sequence for CalRomAddress; on a
    // refusal aborts the sequence and returns false. Read replies go on to
    // GetnMV.
    bool GetCalrom(int value, int mode);
    void GetnMV();
    void HandlenMV();
    void StoreCalValues();
    void WriteCalValues();
    void WriteCals();
    void WriteCalROMValues();

    static constexpr int MaxEchoRetries = CalromEchoRetries;
    static constexpr qint64 MaxSamplingMs = CalromSamplingLimitMs;
    // The sixteen positions a sequence works through, for its progress.
    static constexpr int PositionCount = 16;

private:
    enum class Running { None, Read, Write };

    void confirmAndWrite(int tableVersion);
    void resetPositionWatch();
    void restoreWindow();
    void abortSequence();
    void haltSequence();
    void storeSlotValue(int position, int value);
    // "Read Cal", "Write v3.0" or "Write v4.0": how the running sequence is named on the status line.
    QString sequenceName() const;
    // Ends the progress bar and names where a sequence that did not finish stopped.
    void reportNotFinished();
    // Records the command for CalRomAddress with what the slot tables knew of it.
    void record(std::optional<int> value, CalromOutcome outcome);

    CalromSequencesView m_view;
    AppServices &m_services;
    OperationStatus &m_status;
    CalromRecorder &m_recorder;
    QTimer *m_valuesTimer;
    QTimer *m_writeTimer;
    QElapsedTimer m_elapsed;
    Clock m_clock;
    Running m_running = Running::None;
    int m_echoRetries = 0;
    bool m_samplingSeen = false;
    qint64 m_samplingSince = 0;
};

} // namespace mirovex
