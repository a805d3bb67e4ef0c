#pragma once

#include "device/protocol/OneBased.h"
#include "device/records/CalromJournal.h"
#include "shell/DeviceWorkServices.h"

#include <QObject>

namespace mirovex {

class DeviceCheck;
class StatusLine;
class TPBNumEdit;
class OperationStatus;

// The widgets and peers a threshold edit touches.
struct ThresholdTableView {
    OneBased<TPBNumEdit *, 16> Thresh;
    TPBNumEdit *ThreshLast = nullptr;
    StatusLine &status;
    DeviceCheck &check;
};

// Editing one of the sixteen thresholds and writing it into its CalROM cell.
// The handlers are shared by Thresh1-16 and ThreshLast; ThreshLast (Tag 0)
// only displays, so every handler leaves it alone.
class ThresholdTable : public QObject {
    Q_OBJECT
public:
    enum class WriteOutcome {
        Acknowledged,
        Refused, // the counter did not take a command; 400 Hz sounded
        Unconfirmed, // it took one, but the read-back was lost; 400 Hz sounded as for a refusal
        Invalid, // the text gave no value to send; the error was shown, nothing sent
    };

    // Every write, acknowledged or refused, goes to `recorder`.
    ThresholdTable(const ThresholdTableView &view, const DeviceWorkServices &services, OperationStatus &status,
                   CalromRecorder &recorder);

    void Thresh1aEnter(TPBNumEdit *sender);
    void Thresh1aKeyDown(TPBNumEdit *sender, int key);
    void Thresh1aExit(TPBNumEdit *sender);
    void Thresh1aChange(TPBNumEdit *) {}
    WriteOutcome WriteCalROMValue(TPBNumEdit *sender);
    bool GetCalValOne(int value, int mode, TPBNumEdit *sender);
    bool GetCalromValue(int value, int mode, TPBNumEdit *sender);

private:
    // Old text back, focus back to the field, edit no longer pending.
    void undoEdit(TPBNumEdit *sender);
    // Sends the write of `value` into CalRomAddress and records it; true when acknowledged.
    bool sendWrite(int value, int mode, std::optional<int> before);
    // What panel 2 says after a write of `value` to position n ended with `outcome`.
    QString outcomeText(int position, int value, WriteOutcome outcome) const;

    ThresholdTableView m_view;
    DeviceWorkServices m_services;
    OperationStatus &m_status;
    CalromRecorder &m_recorder;
    // The cell of the last write whose read-back was lost, if the last write ended so.
    std::optional<int> m_unconfirmedCell;
};

} // namespace mirovex
