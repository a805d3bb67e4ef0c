#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
struct AppServices;

// Shows one auxiliary read: inputs, cell voltage, alarms and the six parameters.
class AuxDisplay : public QObject {
    Q_OBJECT
public:
    AuxDisplay(frmMain &window, AppServices &services);

    void HandleAuxes();
    void GetAuxes() { HandleAuxes(); }

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
