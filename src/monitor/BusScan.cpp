/*
 * Walks the bus one address per call for the scan dialog: GetAddress advances the shared
 * ScanAddress, reads the auxiliary values there and counts an acknowledged reply as a counter
 * found. While RunMode is Scanning it starts the dialog's timer again after each probe. The last
 * address, a stop or a closing dialog leads to scanEnded, which reports the result once per
 * started scan.
 */
#include "BusScan.h"

#include "ScanDialog.h"

#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "shell/MessageService.h"
#include "shell/OperationStatus.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace mirovex {

BusScan::BusScan(const ScanView &view, const DeviceWorkServices &services, DeviceCheck &check, OperationStatus &status)
    : m_view(view), m_services(services), m_check(check), m_status(status)
{
    connect(m_view.btnScan, &QPushButton::clicked, this, &BusScan::btnScanClick);
}

frmscan *BusScan::dialog() const
{
    return m_dialog;
}

frmscan *BusScan::createDialog()
{
    m_dialog = new frmscan(m_view, *this, m_check, m_services.state);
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

    // Zero stands for a scan not yet begun: 0 leads to 255, 255 to 1, and then the address rises
    // by one, so 32 is the 33rd probe.
    s.ScanAddress = s.ScanAddress == 0 ? 255 : s.ScanAddress == 255 ? 1 : s.ScanAddress + 1;
    const QString reply = m_services.ops.readAux(s.LinkHandle, s.ComPort, s.ScanAddress);
    if (isAcknowledged(reply)) {
        m_services.tone.Sound(Signal::Success);
        // A list of length 2 counts as having no entry yet, so the first address goes in without a
        // comma: finds at 255 and 3 add "255, 3".
        s.FoundList += s.FoundList.size() == 2 ? QString::number(s.ScanAddress)
                                               : QStringLiteral(", ") + QString::number(s.ScanAddress);
        ++m_found;
        dialog->DeviceFound()->setText(s.FoundList);
    } else {
        m_services.tone.Sound(Signal::Failure);
    }
    dialog->devicenum()->setText(QString::number(s.ScanAddress));
    if (m_scanning)
        m_status.showProgress(++m_probes, ProbeCount);

    // The next probe follows 100 ms after this one ends.
    if (s.RunMode == Run::Scanning)
        dialog->ScanTimer()->start();
    // At address 32 RunMode can still be Scanning, so the timer started just above has to be
    // stopped again.
    if (s.ScanAddress == 32 || s.RunMode == Run::Idle) {
        dialog->ScanTimer()->stop();
        dialog->buttstop()->setEnabled(false);
        dialog->buttscan()->setEnabled(true);
        dialog->buttexit()->setEnabled(true);
        scanEnded(s.ScanAddress == 32);
        if (s.ScanAddress == 32)
            m_services.messages.information(QStringLiteral("Scanning Complete."));
    }
}

void BusScan::scanStarted()
{
    m_scanning = true;
    m_probes = 0;
    m_found = 0;
    m_status.showProgress(0, ProbeCount);
}

void BusScan::dialogClosing()
{
    if (m_scanning)
        scanEnded(false);
}

void BusScan::scanEnded(bool complete)
{
    // Closing the dialog after address 32 ends up here too and must not replace "complete" with
    // "stopped".
    if (!m_scanning)
        return;
    m_scanning = false;
    m_status.endProgress();
    m_status.showOutcome(
        (complete ? QStringLiteral("Scan complete: %1 found") : QStringLiteral("Scan stopped: %1 found")).arg(m_found));
}

} // namespace mirovex
