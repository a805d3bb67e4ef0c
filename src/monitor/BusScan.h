#pragma once

#include "ScanDialog.h"

#include <QObject>
#include <QPointer>

namespace mirovex {

class DeviceCheck;
struct AppServices;

// "&Scan": the scan dialog and its probe of one address.
class BusScan : public QObject {
    Q_OBJECT
public:
    BusScan(const ScanView &view, AppServices &services, DeviceCheck &check);

    void btnScanClick();
    // Creates the dialog btnScanClick shows, without showing it.
    frmscan *createDialog();
    // One probe: 255 first, then 1 to 32.
    void GetAddress();
    frmscan *dialog() const;

private:
    ScanView m_view;
    AppServices &m_services;
    DeviceCheck &m_check;
    QPointer<frmscan> m_dialog;
};

} // namespace mirovex
