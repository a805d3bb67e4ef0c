#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
class TPBNumEdit;
struct AppServices;

// The edit cycle of the six parameter boxes (period, frequency, noise,
// address, flow, index).
class ParameterEditor : public QObject {
    Q_OBJECT
public:
    ParameterEditor(frmMain &window, AppServices &services);

    void Edit12Enter(TPBNumEdit *sender);
    void Edit12Change(TPBNumEdit *sender);
    void Edit12KeyDown(TPBNumEdit *sender, int key);
    void Edit8aKeyDown(TPBNumEdit *sender, int key);
    void Edit9KeyDown(TPBNumEdit *sender, int key);
    void Edit10KeyDown(TPBNumEdit *sender, int key);
    void Edit11KeyDown(TPBNumEdit *sender, int key);
    void Edit13KeyDown(TPBNumEdit *sender, int key);
    void Edit12Exit(TPBNumEdit *sender);
    void Edit8aExit(TPBNumEdit *sender);
    void Edit9Exit(TPBNumEdit *sender);
    void Edit10Exit(TPBNumEdit *sender);
    void Edit11Exit(TPBNumEdit *sender);
    void Edit13Exit(TPBNumEdit *sender);

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
