#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "device/protocol/CalromCells.h"
#include "device/protocol/CalromReplyPolicy.h"
#include "device/protocol/OneBased.h"
#include "device/records/CalromJournal.h"
#include "device/records/ThresholdFileFormat.h"
#include "shell/DeviceWorkServices.h"

#include <array>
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
class ThresholdBackup;

// A table of sixteen thresholds for the write sequence.
struct WriteTable {
    QString name; // how the status line names the write: "Write v3.0"
    int version = 0; // CalTableVersion for a default table; 0 for any other
    std::array<int, 16> values{};
    bool lastPosition = false; // size 100 is written too, in a tick of its own
};

// "Write v3.0" (3) or "Write v4.0" (4).
WriteTable defaultWriteTable(int version);

// The widgets and peers the sequences touch.
struct CalromSequencesView {
    OneBased<TPBNumEdit *, 16> Thresh;
    TPBNumEdit *ThreshLast = nullptr;
    QPushButton *Button1 = nullptr; // "Write v3.0"
    QPushButton *Button2 = nullptr; // "Write v4.0"
    QPushButton *Button3 = nullptr; // "Read Cal"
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
    // goes to `recorder`. A write saves what it overwrites through `backup`
    // first when that is on.
    CalromSequences(const CalromSequencesView &view, const DeviceWorkServices &services, OperationStatus &status,
                    CalromRecorder &recorder, ThresholdBackup &backup);

    QTimer *oCalValuesTimer() const { return m_valuesTimer; }
    QTimer *oCalWriteTimer() const { return m_writeTimer; }
    void setTimerIntervals(int milliseconds);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    void Button1Click();
    void Button2Click();
    void Button3Click() { InitCalValues(); }
    // The warning box; after Yes the backup when it is on, then the write.
    void confirmAndWrite(const WriteTable &table);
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
    // Writes the default table of CalTableVersion.
    void WriteCalValues();
    void writeTable(const WriteTable &table);
    void WriteCals();
    void WriteCalROMValues();

    // The sixteen positions a sequence works through, for its progress.
    static constexpr int PositionCount = 16;

    // The values of the last read, position 1 first; whole only after a
    // read that completed.
    const std::array<int, 16> &readValues() const { return m_readValues; }

signals:
    // A read or write ended: completed, or aborted or halted. The read a
    // backup takes before a write is part of that write: it ends the write
    // when it does not complete.
    void readEnded(bool complete);
    void writeEnded(bool complete);

private:
    enum class Running { None, Read, Write };

    // The step after the last position of a write.
    void completeWrite();
    // The read before a write has ended; the write follows when its values are saved.
    void continueAfterBackup(bool complete);
    void resetPositionWatch();
    void restoreWindow();
    // `unconfirmed`: the counter took the write it ended on, but its read-back was lost.
    void abortSequence(bool unconfirmed = false);
    void haltSequence();
    // Tells how a sequence that did not complete ended.
    void announceUnfinished(Running ended);
    void storeSlotValue(int position, int value);
    // "Read Cal", "Write v3.0" or "Write v4.0": how the running sequence is named on the status line.
    QString sequenceName() const;
    // Ends the progress bar and names where a sequence that did not finish stopped.
    void reportNotFinished(bool unconfirmed = false);
    // Records the command for CalRomAddress with what the slot tables knew of it.
    void record(std::optional<int> value, CalromOutcome outcome);

    CalromSequencesView m_view;
    DeviceWorkServices m_services;
    OperationStatus &m_status;
    CalromRecorder &m_recorder;
    ThresholdBackup &m_backup;
    WriteTable m_table;
    QList<CellWrite> m_writes; // m_table's commands, by position
    std::optional<WriteTable> m_afterBackup; // the write waiting for its backup read
    std::array<int, 16> m_readValues{};
    QTimer *m_valuesTimer;
    QTimer *m_writeTimer;
    QElapsedTimer m_elapsed;
    Clock m_clock;
    Running m_running = Running::None;
    CalromReplyPolicy m_policy; // of the position being read
};

} // namespace mirovex
