#pragma once

#include "shell/DeviceWorkServices.h"

#include <QObject>

class QPushButton;
class QWidget;

namespace mirovex {

class DeviceCheck;
class SizeHandling;
class frmSizes;
class OperationStatus;

// "S&ize Ranges": opens the Size Ranges dialog and writes its sizes.
class SizeRanges : public QObject {
    Q_OBJECT
public:
    // `window` parents the dialogs; `btnSize` opens one.
    SizeRanges(QWidget *window, QPushButton *btnSize, const DeviceWorkServices &services, SizeHandling &sizes,
               DeviceCheck &check, OperationStatus &status);

    // A fresh dialog each time, owned by the main window and kept until it
    // goes: a size read can still report to the last one after it closed.
    void btnSizeClick();
    // Creates the dialog btnSizeClick shows, without showing it.
    frmSizes *createDialog();
    // Writes CurrentSizes entries 1-9 in two calls; sets SizesWritten and
    // reports the outcome.
    void SetThreshs();
    // A Set that stopped before writing (a typed size that is no whole number).
    void reportNotWritten();

private:
    QWidget *m_window;
    DeviceWorkServices m_services;
    SizeHandling &m_sizes;
    DeviceCheck &m_check;
    OperationStatus &m_status;
};

} // namespace mirovex
