#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
class TPBNumEdit;
struct AppServices;

// Editing one of the sixteen thresholds and writing it into its CalROM cell.
class ThresholdTable : public QObject {
    Q_OBJECT
public:
    ThresholdTable(frmMain &window, AppServices &services);

    void Thresh1aEnter(TPBNumEdit *sender);
    void Thresh1aKeyDown(TPBNumEdit *sender, int key);
    void Thresh1aExit(TPBNumEdit *sender);
    void Thresh1aChange(TPBNumEdit *) {}
    bool WriteCalROMValue(TPBNumEdit *sender);
    bool GetCalValOne(int value, int mode, TPBNumEdit *sender);
    bool GetCalromValue(int value, int mode, TPBNumEdit *sender);

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
