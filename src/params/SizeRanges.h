#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
class frmSizes;
struct AppServices;

// "S&ize Ranges": opens the Size Ranges dialog and writes its sizes.
class SizeRanges : public QObject {
    Q_OBJECT
public:
    SizeRanges(frmMain &window, AppServices &services);

    // A fresh dialog each time, owned by the main window and kept until it
    // goes: a size read can still report to the last one after it closed.
    void btnSizeClick();
    // Creates the dialog btnSizeClick shows, without showing it.
    frmSizes *createDialog();
    // Writes CurrentSizes entries 1-9 in two calls; sets SizesWritten.
    void SetThreshs();

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
