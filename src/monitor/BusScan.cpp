#include "BusScan.h"

#include "ScanDialog.h"

#include "device/DeviceOperations.h"
#include "device/ReplyDecoding.h"
#include "shell/AppServices.h"
#include "shell/PBEdit.h"
#include "shell/MessageService.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace mirovex {

BusScan::BusScan(const ScanView &view, AppServices &services, DeviceCheck &check)
    : m_view(view), m_services(services), m_check(check)
{
    connect(m_view.btnScan, &QPushButton::clicked, this, &BusScan::btnScanClick);
}

frmscan *BusScan::dialog() const { return m_dialog; }

frmscan *BusScan::createDialog()
{
    m_dialog = new frmscan(m_view, *this, m_check, m_services);
    return m_dialog;
}

void BusScan::btnScanClick()
{
    // No guard of its own: "&Scan" is disabled while polling or calibrating.
    createDialog()->exec();
}

void BusScan::GetAddress()
{
    frmscan *dialog = m_dialog;
    if (!dialog)
        return;
    SharedState &s = m_services.state;
    dialog->ScanTimer()->stop();

    s.ScanAddress = s.ScanAddress == 0 ? 255 : s.ScanAddress == 255 ? 1 : s.ScanAddress + 1;
    const QString reply = m_services.ops.readAux(s.LinkHandle, s.ComPort, s.ScanAddress);
    if (isAcknowledged(reply)) {
        m_services.tone.Sound(Signal::Success);
        s.FoundList += s.FoundList.size() == 2 ? QString::number(s.ScanAddress)
                                               : QStringLiteral(", ") + QString::number(s.ScanAddress);
        dialog->DeviceFound()->setText(s.FoundList);
    } else {
        m_services.tone.Sound(Signal::Failure);
    }
    dialog->devicenum()->setText(QString::number(s.ScanAddress));

    // The next probe follows 100 ms after this one ends.
    if (s.RunMode == Run::Scanning)
        dialog->ScanTimer()->start();
    if (s.ScanAddress == 32 || s.RunMode == Run::Idle) {
        dialog->ScanTimer()->stop();
        dialog->buttstop()->setEnabled(false);
        dialog->buttscan()->setEnabled(true);
        dialog->buttexit()->setEnabled(true);
        if (s.ScanAddress == 32)
            m_services.messages.information(QStringLiteral("Scanning Complete."));
    }
}

} // namespace mirovex
