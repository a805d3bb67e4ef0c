#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
class frmSizes;
class OperationStatus;
struct AppServices;

// "S&ize Ranges": opens the Size Ranges dialog and writes its sizes.
class SizeRanges : public QObject {
    Q_OBJECT
public:
    SizeRanges(frmMain &window, AppServices &services, OperationStatus &status);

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
    frmMain &m_window;
    AppServices &m_services;
    OperationStatus &m_status;
};

} // namespace mirovex
