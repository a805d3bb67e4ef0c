#pragma once

#include "ScanDialog.h"

#include "shell/DeviceWorkServices.h"

#include <QObject>
#include <QPointer>

namespace mirovex {

class DeviceCheck;
class OperationStatus;

// "&Scan": the scan dialog and its probe of one address.
class BusScan : public QObject {
    Q_OBJECT
public:
    BusScan(const ScanView &view, const DeviceWorkServices &services, DeviceCheck &check, OperationStatus &status);

    void btnScanClick();
    // Creates the dialog btnScanClick shows, without showing it.
    frmscan *createDialog();
    // One probe: 255 first, then 1 to 32.
    void GetAddress();
    frmscan *dialog() const;

    // A scan of 33 probes begins: its progress replaces the last outcome.
    void scanStarted();
    // The dialog closes; a scan still running ends there, stopped.
    void dialogClosing();

    static constexpr int ProbeCount = 33;

private:
    void scanEnded(bool complete);

    ScanView m_view;
    DeviceWorkServices m_services;
    DeviceCheck &m_check;
    OperationStatus &m_status;
    QPointer<frmscan> m_dialog;
    bool m_scanning = false;
    int m_probes = 0;
    int m_found = 0;
};

} // namespace mirovex
