#pragma once

#include <QDialog>

namespace mirovex {

class frmMain;
struct AppServices;

// "Size Ranges": reads the nine size boundaries, applies a preset or typed
// sizes, and writes them to the counter.
class frmSizes : public QDialog {
    Q_OBJECT
public:
    frmSizes(frmMain &window, AppServices &services);

    void DisplayReadSizes();

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
