#pragma once

#include <QDialog>

namespace mirovex {

class frmMain;
struct AppServices;

// "Scan Com Port - RS485": probes 255 and 1 to 32 and lists who answers.
class frmscan : public QDialog {
    Q_OBJECT
public:
    frmscan(frmMain &window, AppServices &services);

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
