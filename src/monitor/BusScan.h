#pragma once

#include <QObject>
#include <QPointer>

namespace mirovex {

class frmMain;
class frmscan;
struct AppServices;

// "&Scan": the scan dialog and its probe of one address.
class BusScan : public QObject {
    Q_OBJECT
public:
    BusScan(frmMain &window, AppServices &services);

    void btnScanClick();
    // Creates the dialog btnScanClick shows, without showing it.
    frmscan *createDialog();
    // One probe: 255 first, then 1 to 32.
    void GetAddress();
    frmscan *dialog() const;

private:
    frmMain &m_window;
    AppServices &m_services;
    QPointer<frmscan> m_dialog;
};

} // namespace mirovex
