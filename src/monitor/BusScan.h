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
    void GetAddress();
    frmscan *dialog() const;

private:
    frmMain &m_window;
    AppServices &m_services;
    QPointer<frmscan> m_dialog;
};

} // namespace mirovex
