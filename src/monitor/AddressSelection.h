#pragma once

#include "DeviceCheck.h"

#include "device/protocol/OneBased.h"
#include "shell/DeviceWorkServices.h"

#include <QObject>

class QTimer;

namespace mirovex {

class AuxDisplay;
class ControlStates;
class SizeHandling;
class TPBEdit;
class TPBNumEdit;
class OperationStatus;

// The widgets the selection touches.
struct AddressSelectionView {
    OneBased<TPBNumEdit *, 14> Addr;
    OneBased<TPBNumEdit *, 16> Thresh;
    TPBEdit *Edit10 = nullptr; // the address box
    ControlStates &controls;
};

// Selecting a counter by its address button, the device check that every
// subsystem runs after its work, and following a counter to a new address.
class AddressSelection : public QObject, public DeviceCheck {
    Q_OBJECT
public:
    AddressSelection(const AddressSelectionView &view, const DeviceWorkServices &services, SizeHandling &sizes,
                     AuxDisplay &aux, OperationStatus &status);

    QTimer *TimerChangeAddress() const { return m_timerChangeAddress; }

    // Every key sets the slot; Enter also selects, unless polling or a CalROM
    // sequence runs. A key combination that is a shortcut (Ctrl+T) sets the
    // slot too, before the shortcut runs.
    void Addr1KeyDown(TPBNumEdit *sender, int key);
    void ComboClick(TPBNumEdit *sender);
    void UpdateAddressClick(TPBNumEdit *sender);
    // What a device check puts on the status line: a selection reports
    // either answer; the check closing another operation reports only a
    // silent counter, so that operation's own outcome stays in view.
    enum class CheckReport { SilenceOnly, Both };

    void updatecomm(const QString &address) override { updatecomm(address, CheckReport::SilenceOnly); }
    // Works on CurrentAddress; the argument is what callers pass and is not read.
    void updatecomm(const QString &address, CheckReport report);
    void TimerChangeAddressTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A selection set the current address (a button clicked or Enter in it,
    // or the switch that follows a counter to its new address).
    void selected(int address);

private:
    AddressSelectionView m_view;
    DeviceWorkServices m_services;
    SizeHandling &m_sizes;
    AuxDisplay &m_aux;
    OperationStatus &m_status;
    QTimer *m_timerChangeAddress;
};

} // namespace mirovex
