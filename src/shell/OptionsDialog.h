#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace mirovex {

class frmMain;
class TPBNumEdit;
struct AppServices;

// "Options": the serial port, whether to save it, and the communication
// delay. Creating one reloads the saved port (FormCreate), also when it is
// never shown or is cancelled.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions(frmMain &window, AppServices &services);

    QComboBox *COM1() const { return m_com1; }
    QCheckBox *CheckBox1() const { return m_checkBox1; }
    TPBNumEdit *Delay1() const { return m_delay1; }
    QPushButton *Button1() const { return m_button1; }   // "&Cancel"
    QPushButton *Button2() const { return m_button2; }   // "&OK"

    void FormCreate();
    // "&OK": applies port and delay and closes; an invalid delay keeps it open.
    void Button2Click();

private:
    frmMain &m_window;
    AppServices &m_services;
    QComboBox *m_com1 = nullptr;
    QCheckBox *m_checkBox1 = nullptr;
    TPBNumEdit *m_delay1 = nullptr;
    QPushButton *m_button1 = nullptr;
    QPushButton *m_button2 = nullptr;
};

} // namespace mirovex
