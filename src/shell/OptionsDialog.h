#pragma once

#include "device/links/SerialLink.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mirovex {

class StartupController;
class TPBNumEdit;
struct AppServices;

// "Options": the serial port, whether to save it, and the communication
// delay. Creating one reloads the saved port (FormCreate), also when it is
// never shown or is cancelled.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions(QWidget *window, StartupController &startup, AppServices &services);

    QComboBox *COM1() const { return m_com1; }
    QCheckBox *CheckBox1() const { return m_checkBox1; }
    TPBNumEdit *Delay1() const { return m_delay1; }
    QPushButton *Button1() const { return m_button1; } // "&Cancel"
    QPushButton *Button2() const { return m_button2; } // "&OK"
    QPushButton *AboutButton() const { return m_aboutButton; } // "About…"
    // "Record readings while polling" (setting Record, stored by "&OK").
    QCheckBox *RecordReadings() const { return m_recordReadings; }
    // "Save the thresholds before overwriting them": the setting
    // BackupBeforeWrite, stored by "&OK".
    QCheckBox *BackupBox() const { return m_backupBox; }

    // How the program reaches the counters (setting Link, used from the next
    // start on), the device of the port selected in COM1 and the baud rate
    // of the serial link (settings COMn and Baud, used when the port opens).
    enum LinkIndex { SimulatedLink = 0, SerialLink = 1, LibraryLink = 2 };
    QComboBox *LinkChoice() const { return m_linkChoice; }
    QLineEdit *LibraryPath() const { return m_libraryPath; }
    QComboBox *Device() const { return m_device; }
    QComboBox *Baud() const { return m_baud; }
    // The device name the Device box stands for: the port behind a listed
    // description, else the text as typed.
    QString chosenDevice() const;

    void FormCreate();
    // "&OK": applies port and delay and closes; an invalid delay keeps it open.
    // The link is stored only when its choice or library path was changed.
    void Button2Click();
    // "About…": the About box over this dialog.
    void AboutClick();

protected:
    // The system's ports are listed when the dialog is first shown: the one
    // made at start is never shown, and listing them walks every device.
    void showEvent(QShowEvent *event) override;

private:
    void loadLinkSettings();
    void fillDevices();
    void showLinkChoice();
    // Checks the link fields; on success returns true and sets what to store.
    bool checkLink(QString *link, qint32 *baud);
    bool linkTouched() const;

    StartupController &m_startup;
    AppServices &m_services;
    QComboBox *m_com1 = nullptr;
    QCheckBox *m_checkBox1 = nullptr;
    TPBNumEdit *m_delay1 = nullptr;
    QPushButton *m_button1 = nullptr;
    QPushButton *m_button2 = nullptr;
    QPushButton *m_aboutButton = nullptr;
    QCheckBox *m_recordReadings = nullptr;
    QCheckBox *m_backupBox = nullptr;
    QComboBox *m_linkChoice = nullptr;
    QLabel *m_linkNote = nullptr;
    QLineEdit *m_libraryPath = nullptr;
    QComboBox *m_device = nullptr;
    QComboBox *m_baud = nullptr;
    QList<SerialPortChoice> m_ports; // listed at the first show
    bool m_portsListed = false;
    QString m_storedLink;
    int m_loadedChoice = SimulatedLink;
    QString m_loadedLibraryPath;
};

} // namespace mirovex
