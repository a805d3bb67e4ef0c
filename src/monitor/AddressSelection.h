#pragma once

#include <QObject>

class QTimer;

namespace mirovex {

class frmMain;
class TPBNumEdit;
struct AppServices;

// Selecting a counter by its address button, the device check that every
// subsystem runs after its work, and following a counter to a new address.
class AddressSelection : public QObject {
    Q_OBJECT
public:
    AddressSelection(frmMain &window, AppServices &services);

    QTimer *TimerChangeAddress() const { return m_timerChangeAddress; }

    // Every key sets the slot; Enter also selects, unless polling or a CalROM sequence runs.
    void Addr1KeyDown(TPBNumEdit *sender, int key);
    void ComboClick(TPBNumEdit *sender);
    void UpdateAddressClick(TPBNumEdit *sender);
    // Works on CurrentAddress; the argument is what callers pass and is not read.
    void updatecomm(const QString &address);
    void TimerChangeAddressTimer();

private:
    frmMain &m_window;
    AppServices &m_services;
    QTimer *m_timerChangeAddress;
};

} // namespace mirovex
