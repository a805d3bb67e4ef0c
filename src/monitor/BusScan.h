#pragma once

#include <QObject>
#include <QPointer>

namespace mirovex {

class frmMain;
class frmscan;
class OperationStatus;
struct AppServices;

// "&Scan": the scan dialog and its probe of one address.
class BusScan : public QObject {
    Q_OBJECT
public:
    BusScan(frmMain &window, AppServices &services, OperationStatus &status);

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

    frmMain &m_window;
    AppServices &m_services;
    OperationStatus &m_status;
    QPointer<frmscan> m_dialog;
    bool m_scanning = false;
    int m_probes = 0;
    int m_found = 0;
};

} // namespace mirovex
