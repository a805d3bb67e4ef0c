#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
class TPBNumEdit;
struct AppServices;

// "R" and "W": read or write the CalROM cell of any size from 1 to 400.
class SingleCellAccess : public QObject {
    Q_OBJECT
public:
    SingleCellAccess(frmMain &window, AppServices &services);

    void Button4Click();
    void Button5Click();
    void ThreshCSizeKeyDown(TPBNumEdit *sender, int key);
    void ThreshCustomKeyDown(TPBNumEdit *sender, int key);

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
