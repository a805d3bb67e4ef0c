#pragma once

#include <QObject>

class QTimer;

namespace mirovex {

class frmMain;
class TPBNumEdit;
class OperationStatus;
struct AppServices;

// Selecting a counter by its address button, the device check that every
// subsystem runs after its work, and following a counter to a new address.
class AddressSelection : public QObject {
    Q_OBJECT
public:
    AddressSelection(frmMain &window, AppServices &services, OperationStatus &status);

    QTimer *TimerChangeAddress() const { return m_timerChangeAddress; }

    // Every key sets the slot; Enter also selects, unless polling or a CalROM sequence runs.
    void Addr1KeyDown(TPBNumEdit *sender, int key);
    void ComboClick(TPBNumEdit *sender);
    void UpdateAddressClick(TPBNumEdit *sender);
    // What a device check puts on the status line: a selection reports
    // either answer; the check closing another operation reports only a
    // silent counter, so that operation's own outcome stays in view.
    enum class CheckReport { SilenceOnly, Both };

    // Works on CurrentAddress; the argument is what callers pass and is not read.
    void updatecomm(const QString &address, CheckReport report = CheckReport::SilenceOnly);
    void TimerChangeAddressTimer();

private:
    frmMain &m_window;
    AppServices &m_services;
    OperationStatus &m_status;
    QTimer *m_timerChangeAddress;
};

} // namespace mirovex
