/*
 * Runs the timed reading and writing of the sixteen CalROM thresholds. A confirmed write begins at
 * once or, with backup on, after a full read whose values are saved first. CalStep holds the
 * position (1 to 16), CalRomAddress the cell of the current command, and m_running tells whose
 * ticks count. Ticks send through GetCalrom, which passes read replies to HandlenMV, where the
 * reply policy leads to accepting, repeating or giving up. Completion, abort and halt all go
 * through restoreWindow, which clears CalBusy and so must come before a write that follows a read.
 */
#include "CalromSequences.h"

#include "CalromExchange.h"
#include "ThresholdBackup.h"

#include "device/protocol/ReplyDecoding.h"
#include "monitor/DeviceCheck.h"
#include "monitor/StatusCheck.h"
#include "shell/ControlStates.h"
#include "shell/MessageService.h"
#include "shell/OperationStatus.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"
#include "shell/StatusLine.h"
#include "shell/Tone.h"

#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace mirovex {

namespace {
const QString kReadHalted = QStringLiteral("ERROR!!! Process Halted");
const QString kWriteHalted = QStringLiteral(" ERROR!!! Process Halted");
} // namespace

// Any version but 4 gets the v3.0 name and values, while table.version keeps the number passed in.
// lastPosition stays false, so a default table never sends size 100.
WriteTable defaultWriteTable(int version)
{
    WriteTable table;
    table.version = version;
    table.name = version == 4 ? QStringLiteral("Write v4.0") : QStringLiteral("Write v3.0");
    const std::int32_t *values = version == 4 ? DefaultThresholdsV4 : DefaultThresholdsV3;
    std::copy(values, values + 16, table.values.begin());
    return table;
}

CalromSequences::CalromSequences(const CalromSequencesView &view, const DeviceWorkServices &services,
                                 OperationStatus &status, CalromRecorder &recorder, ThresholdBackup &backup)
    : m_view(view), m_services(services), m_status(status), m_recorder(recorder), m_backup(backup),
      m_valuesTimer(new QTimer(this)), m_writeTimer(new QTimer(this))
{
    m_valuesTimer->setObjectName(QStringLiteral("oCalValuesTimer"));
    m_writeTimer->setObjectName(QStringLiteral("oCalWriteTimer"));
    m_valuesTimer->setInterval(CalromTickMs);
    m_writeTimer->setInterval(CalromTickMs);
    // The interval is the counter's pause between two cells; never shorten it.
    m_valuesTimer->setTimerType(Qt::PreciseTimer);
    m_writeTimer->setTimerType(Qt::PreciseTimer);
    // Started before the clock can be used, because elapsed() means nothing on a QElapsedTimer
    // that has not been started.
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };

    connect(m_valuesTimer, &QTimer::timeout, this, &CalromSequences::SelectCalValues);
    connect(m_writeTimer, &QTimer::timeout, this, &CalromSequences::WriteCals);
    connect(m_view.Button1, &QPushButton::clicked, this, &CalromSequences::Button1Click);
    connect(m_view.Button2, &QPushButton::clicked, this, &CalromSequences::Button2Click);
    connect(m_view.Button3, &QPushButton::clicked, this, &CalromSequences::Button3Click);
}

void CalromSequences::setTimerIntervals(int milliseconds)
{
    // On a timer that is already running, setInterval also restarts the wait, so the pause then
    // counts from this call.
    m_valuesTimer->setInterval(milliseconds);
    m_writeTimer->setInterval(milliseconds);
}

// --- write sequences -----------------------------------------------------------

void CalromSequences::Button1Click()
{
    confirmAndWrite(defaultWriteTable(3));
}

void CalromSequences::Button2Click()
{
    confirmAndWrite(defaultWriteTable(4));
}

void CalromSequences::confirmAndWrite(const WriteTable &table)
{
    SharedState &s = m_services.state;
    // Tested before the box so that no warning appears for a write that cannot start.
    // InitCalValues and writeTable test the same flags again after the answer.
    if (s.CalBusy || s.PollingOn)
        return;
    const QString text = QStringLiteral("WARNING!!!") + LineBreak
                         + QStringLiteral("You are about to overwrite the current CalROM thresholds!!!") + LineBreak
                         + QStringLiteral("Are you sure you want to continue?");
    if (!m_services.messages.warningYes(text))
        return;
    // Version 0 marks a table that is not a default one; CalTableVersion then keeps the last
    // default choice, which WriteCalValues relies on.
    if (table.version != 0)
        s.CalTableVersion = table.version;
    if (m_backup.enabled()) {
        // The values about to be overwritten are read and saved first; the
        // write follows when that read completes.
        m_afterBackup = table;
        InitCalValues();
        // InitCalValues returns without starting when polling is on, and CalBusy is then still
        // false. No read would ever end to release the waiting table, so it is dropped here and
        // the write is reported as not started.
        if (!s.CalBusy)
            continueAfterBackup(false);
        return;
    }
    writeTable(table);
}

// Starts the write directly, with neither the warning box nor the backup read of confirmAndWrite.
// Any CalTableVersion other than 4 selects the v3.0 table.
void CalromSequences::WriteCalValues()
{
    writeTable(defaultWriteTable(m_services.state.CalTableVersion == 4 ? 4 : 3));
}

void CalromSequences::writeTable(const WriteTable &table)
{
    SharedState &s = m_services.state;
    // A second sequence, or one under a running poll, would interleave its
    // commands with the other's.
    if (s.CalBusy || s.PollingOn)
        return;
    m_table = table;
    m_writes = tableWrites(table.values, table.lastPosition);
    s.CalBusy = true;
    s.DeviceReady = false;
    m_view.controls.Updatebuttonstatus();
    s.RunMode = Run::Idle;
    m_view.controls.setBusyCursor(true);
    m_view.controls.readonlytrue();
    // Keeps the row as it was before the write. storeSlotValue changes SlotThresholds cell by cell
    // from here on, and record() takes the earlier values from this copy.
    s.SlotLastThresholds = s.SlotThresholds;
    for (int n = 1; n <= 16; ++n)
        m_view.Thresh[n]->clear();
    s.CalStep = 1;
    resetPositionWatch();
    m_running = Running::Write;
    s.RunMode = Run::Calibrating;
    m_status.showProgress(0, PositionCount);
    m_writeTimer->start();
}

void CalromSequences::WriteCals()
{
    // Both tests are needed: an abort leaves RunMode at Calibrating, and only m_running, back at
    // None, then shows that no write is under way.
    if (m_services.state.RunMode == Run::Calibrating && m_running == Running::Write)
        WriteCalROMValues();
}

void CalromSequences::WriteCalROMValues()
{
    SharedState &s = m_services.state;
    m_view.ThreshLast->setText(QStringLiteral("N/A"));
    m_writeTimer->stop();
    m_view.status.DisplayAction(Action::WritingCalrom);

    // Position 1 takes cell 6 first; the field shows a value only once the
    // command before its own has been taken.
    for (const CellWrite &w : std::as_const(m_writes)) {
        if (w.position != s.CalStep)
            continue;
        // The field belongs to the threshold cell, size × 4. The extra cell 6 command of position
        // 1 fails this test, so its value 160 never shows up as a threshold.
        if (w.cell == threshSize(w.position) * 4)
            m_view.Thresh[s.CalStep]->setText(QString::number(w.value));
        // Set before the send, because GetCalrom builds the command from it and the journal and
        // the abort text name the cell by it.
        s.CalRomAddress = w.cell;
        if (!GetCalrom(w.value, CalromWrite))
            return;
    }

    // The slot table follows what the counter now holds, cell by cell, so an
    // abort later on leaves it true to the counter.
    storeSlotValue(s.CalStep, m_table.values[static_cast<std::size_t>(s.CalStep - 1)]);
    m_status.showProgress(s.CalStep, PositionCount);
    // Reached at 16 only when lastPosition is set. Otherwise the tick that writes position 15
    // moves CalStep to 16 and completes below, in that same tick, and completeWrite stops the
    // timer that was just started.
    if (s.CalStep == 16) {
        completeWrite(); // size 100 was written by this tick
        return;
    }
    ++s.CalStep;
    m_writeTimer->start();

    if (s.CalStep == 16 && !m_table.lastPosition) {
        // Size 100 is not sent; its table value is only shown and recorded.
        const int last = m_table.values[15];
        m_view.Thresh[16]->setText(QString::number(last));
        storeSlotValue(16, last);
        completeWrite();
    }
}

void CalromSequences::completeWrite()
{
    m_writeTimer->stop();
    m_services.tone.Sound(Signal::Success);
    m_view.status.DisplayAction(Action::WritingComplete);
    m_view.status.setStatusText(0, QString());
    m_view.status.setStatusText(1, QString());
    m_status.endProgress();
    // The name depends on m_running, so the outcome is shown before restoreWindow resets it.
    m_status.showOutcome(sequenceName() + QStringLiteral(" complete"));
    restoreWindow();
    emit writeEnded(true);
}

void CalromSequences::continueAfterBackup(bool complete)
{
    // Taken out and cleared before anything else, so that a later plain read is not mistaken for
    // the backup read of this write.
    const WriteTable table = *m_afterBackup;
    m_afterBackup.reset();
    const QString notStarted = table.name + QStringLiteral(" not started: thresholds not saved");
    if (!complete) {
        m_status.showOutcome(notStarted);
        emit writeEnded(false);
        return;
    }
    QString error;
    // The write depends on this save: if it fails, the table is discarded and the thresholds in
    // the counter stay as they were.
    if (!m_backup.save(m_readValues, &error)) {
        m_services.messages.error(QStringLiteral("The thresholds could not be saved: %1").arg(error) + LineBreak
                                  + QStringLiteral("Nothing was written."));
        m_status.showOutcome(notStarted);
        emit writeEnded(false);
        return;
    }
    writeTable(table);
}

// --- read sequence -------------------------------------------------------------

void CalromSequences::InitCalValues()
{
    SharedState &s = m_services.state;
    if (s.CalBusy || s.PollingOn)
        return;
    s.CalBusy = true;
    s.DeviceReady = false;
    m_view.controls.Updatebuttonstatus();
    s.RunMode = Run::Idle;
    m_view.controls.setBusyCursor(true);
    for (int n = 1; n <= 16; ++n)
        m_view.Thresh[n]->clear();
    // Cleared at the start, so a read that stops early leaves 0 in the positions it did not reach.
    m_readValues = {};
    m_view.statusCheck.GetStatus();
    s.CalStep = 1;
    resetPositionWatch();
    m_running = Running::Read;
    s.RunMode = Run::Calibrating;
    m_status.showProgress(0, PositionCount);
    m_valuesTimer->start();
}

void CalromSequences::SelectCalValues()
{
    if (m_services.state.RunMode == Run::Calibrating && m_running == Running::Read)
        ReadCalValues();
}

void CalromSequences::ReadCalValues()
{
    SharedState &s = m_services.state;
    m_valuesTimer->stop();
    s.CalRomAddress = threshSize(s.CalStep) * 4;
    if (!GetCalrom(0, CalromRead))
        return;
    // GetCalrom also returns true when the reply handling halted the read, or when the last value
    // started the waiting write. In both cases m_running is no longer Read, so the read timer
    // stays off. After a sampling or repeat reply CalStep is unchanged, and the next tick asks for
    // the same cell again.
    if (s.RunMode == Run::Calibrating && m_running == Running::Read)
        m_valuesTimer->start();
}

bool CalromSequences::GetCalrom(int value, int mode)
{
    SharedState &s = m_services.state;
    // Writing 160 to cell 6 gives "00A0000600000000"; reading size 100, cell 400, gives
    // "0000019000010000". A value of 65536 would need five hex digits, so no command is returned.
    const auto command = calromCommand(value, s.CalRomAddress, mode);
    if (!command) {
        // Never send a malformed command into the CalROM.
        haltSequence();
        return false;
    }
    ThresholdStep step = ThresholdStep::CommandRefused;
    const QString reply = sendCalromCommand(m_services.ops, m_services.state, *command, &step);
    const std::optional<int> written = mode == CalromWrite ? std::optional<int>(value) : std::nullopt;
    if (!isAcknowledged(reply)) {
        // The sequence ends as for a refusal, but a write the counter took
        // may be in its CalROM: the journal and panel 2 say so.
        const bool unconfirmed = written && step == ThresholdStep::ReadBackMissing;
        // Recorded before the abort, since record() picks the slot row by m_running, which
        // abortSequence resets.
        record(written, unconfirmed ? CalromOutcome::Unconfirmed : CalromOutcome::Aborted);
        abortSequence(unconfirmed);
        return false;
    }
    if (mode == CalromRead)
        GetnMV();
    else
        record(written, CalromOutcome::Written);
    return true;
}

void CalromSequences::GetnMV()
{
    HandlenMV();
}

void CalromSequences::HandlenMV()
{
    SharedState &s = m_services.state;
    const ThresholdReply reply = lastThresholdReply(m_services.state);
    // The policy sees sampling replies too, with the time, so a counter that keeps sampling can
    // also end in giving up.
    const CalromReplyPolicy::Step step = m_policy.next(reply, m_clock());
    if (reply.sampling) {
        if (step.kind == CalromReplyPolicy::Kind::GaveUp) {
            haltSequence();
            return;
        }
        // The failure tone sounds once per stretch of sampling; the flag is cleared by the next
        // reply without the sampling bit.
        if (!s.SamplingNoted)
            m_services.tone.Sound(Signal::Failure);
        s.SamplingNoted = true;
        m_view.status.DisplayAction(Action::Sampling);
        return;
    }

    m_view.status.DisplayAction(Action::ReadingCalrom);
    s.SamplingNoted = false;
    if (step.kind == CalromReplyPolicy::Kind::GaveUp) {
        haltSequence();
        return;
    }
    if (step.kind == CalromReplyPolicy::Kind::Again)
        return;
    const int value = step.value;
    // Journaled before storeSlotValue, because record() reads the earlier value from the slot row
    // that the store overwrites.
    record(value, CalromOutcome::Read);
    m_readValues[static_cast<std::size_t>(s.CalStep - 1)] = value;
    m_view.Thresh[s.CalStep]->setText(QString::number(value));
    storeSlotValue(s.CalStep, value);
    m_status.showProgress(s.CalStep, PositionCount);
    StoreCalValues();
}

void CalromSequences::StoreCalValues()
{
    SharedState &s = m_services.state;
    if (s.CalStep < 16) {
        m_valuesTimer->start();
        ++s.CalStep;
        // Must follow the step up, as the policy is started for the cell of the current CalStep.
        resetPositionWatch();
        return;
    }
    m_valuesTimer->stop();
    m_services.tone.Sound(Signal::Success);
    m_view.status.DisplayAction(Action::ReadingComplete);
    m_view.status.setStatusText(0, QString());
    m_view.status.setStatusText(1, QString());
    m_status.endProgress();
    m_status.showOutcome(sequenceName() + QStringLiteral(" complete"));
    restoreWindow();
    // Set before the waiting write starts: writeTable sets RunMode to Calibrating, and going idle
    // after that would make WriteCals ignore its ticks.
    s.RunMode = Run::Idle;
    if (m_afterBackup)
        continueAfterBackup(true);
    else
        emit readEnded(true);
}

// --- ends ------------------------------------------------------------------------

void CalromSequences::resetPositionWatch()
{
    m_policy.start(threshSize(m_services.state.CalStep) * 4);
}

// Completion, abort and halt all hand the window back the same way.
void CalromSequences::restoreWindow()
{
    SharedState &s = m_services.state;
    m_view.controls.setBusyCursor(false);
    s.CalBusy = false;
    s.DeviceReady = true;
    m_running = Running::None;
    m_view.controls.Updatebuttonstatus();
    m_view.check.updatecomm(s.CurrentAddress);
    m_view.controls.readonlyfalse();
    m_view.controls.threshfalse();
}

void CalromSequences::abortSequence(bool unconfirmed)
{
    // Kept because restoreWindow clears m_running, while the announcement still has to tell a
    // write from a read.
    const Running ended = m_running;
    m_services.tone.Sound(Signal::Failure);
    m_view.status.DisplayAction(Action::ProcessAborted);
    m_writeTimer->stop();
    m_valuesTimer->stop();
    reportNotFinished(unconfirmed);
    // RunMode stays 101 and CalStep keeps the refused position.
    restoreWindow();
    announceUnfinished(ended);
}

// Ends a sequence whose command could not be built or whose replies the policy gave up on. Unlike
// an abort it sets RunMode to Idle, and it journals the cell without a value.
void CalromSequences::haltSequence()
{
    const Running ended = m_running;
    const bool writing = m_running == Running::Write;
    record(std::nullopt, CalromOutcome::Aborted);
    m_writeTimer->stop();
    m_valuesTimer->stop();
    m_services.tone.Sound(Signal::Failure);
    m_view.status.setStatusText(1, writing ? kWriteHalted : kReadHalted);
    reportNotFinished();
    m_services.state.RunMode = Run::Idle;
    restoreWindow();
    announceUnfinished(ended);
}

// Called after restoreWindow with the kind of sequence that ended. A failed backup read goes to
// continueAfterBackup, which emits writeEnded(false), so listeners hear of the write they asked
// for and not of a read.
void CalromSequences::announceUnfinished(Running ended)
{
    if (ended == Running::Write)
        emit writeEnded(false);
    else if (m_afterBackup)
        continueAfterBackup(false);
    else
        emit readEnded(false);
}

QString CalromSequences::sequenceName() const
{
    // Valid only while m_running is still set; in any state but Read the name of the last write
    // table is returned.
    if (m_running == Running::Read)
        return QStringLiteral("Read Cal");
    return m_table.name;
}

void CalromSequences::reportNotFinished(bool unconfirmed)
{
    const SharedState &s = m_services.state;
    // Only a write sends cell 6, before its first size.
    const QString where = s.CalRomAddress == CellSixAddress ? QStringLiteral("cell 6")
                                                            : QStringLiteral("size %1").arg(threshSize(s.CalStep));
    m_status.endProgress();
    m_status.showOutcome(sequenceName() + QStringLiteral(" aborted at ") + where
                         + (unconfirmed ? QStringLiteral(": written but not confirmed") : QString()));
}

void CalromSequences::storeSlotValue(int position, int value)
{
    SharedState &s = m_services.state;
    // No row before an address button was ever chosen.
    if (s.AddrSlot >= 1 && s.AddrSlot <= 14)
        s.SlotThresholds[s.AddrSlot][position] = value;
}

void CalromSequences::record(std::optional<int> value, CalromOutcome outcome)
{
    const SharedState &s = m_services.state;
    std::optional<int> before;
    // Cell 6 has no position, so no slot entry tells what it held. A write
    // has already moved the slot row into SlotLastThresholds.
    if (s.CalStep >= 1 && s.CalStep <= 16 && s.CalRomAddress == threshSize(s.CalStep) * 4)
        before = knownSlotValue(m_running == Running::Write ? s.SlotLastThresholds : s.SlotThresholds, s.AddrSlot,
                                s.CalStep);
    m_recorder.record(calromRecord(m_services.state, s.CalRomAddress, before, value, outcome));
}

} // namespace mirovex
