#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
class TPBNumEdit;
class OperationStatus;
struct AppServices;

// Editing one of the sixteen thresholds and writing it into its CalROM cell.
// The handlers are shared by Thresh1-16 and ThreshLast; ThreshLast (Tag 0)
// only displays, so every handler leaves it alone.
class ThresholdTable : public QObject {
    Q_OBJECT
public:
    enum class WriteOutcome {
        Acknowledged,
        Refused,   // the counter did not take a command; 400 Hz sounded
        Invalid,   // the text gave no value to send; the error was shown, nothing sent
    };

    ThresholdTable(frmMain &window, AppServices &services, OperationStatus &status);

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

    frmMain &m_window;
    AppServices &m_services;
    OperationStatus &m_status;
};

} // namespace mirovex
