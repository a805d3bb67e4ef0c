#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
struct AppServices;

// "S&ize Ranges": opens the Size Ranges dialog and writes its sizes.
class SizeRanges : public QObject {
    Q_OBJECT
public:
    SizeRanges(frmMain &window, AppServices &services);

    void btnSizeClick();
    void SetThreshs();

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
