#pragma once

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;
class QTimer;

namespace mirovex {

class BusScan;
class DeviceCheck;
struct SharedState;
class TPBNumEdit;

// What a scan touches outside its dialog.
struct ScanView {
    QWidget *window = nullptr; // the dialog's parent
    QPushButton *btnScan = nullptr; // "&Scan"
    std::array<QPushButton *, 6> lockedByScan{}; // "S&ize Ranges" and the five CalROM buttons
    TPBNumEdit *Addr1 = nullptr; // takes the focus back on "Close"
};

// "Scan Com Port - RS485": probes 255 and 1 to 32 and lists who answers.
// The probe itself is the main window's GetAddress, one per ScanTimer event.
class frmscan : public QDialog {
    Q_OBJECT
public:
    frmscan(const ScanView &view, BusScan &scan, DeviceCheck &check, SharedState &state);

    QLabel *Label2() const { return m_label2; }
    QLabel *devicenum() const { return m_devicenum; }
    QLabel *Label1() const { return m_label1; }
    QLabel *DeviceFound() const { return m_deviceFound; }
    QPushButton *buttscan() const { return m_buttscan; }
    QPushButton *buttstop() const { return m_buttstop; }
    QPushButton *buttexit() const { return m_buttexit; }
    QTimer *ScanTimer() const { return m_scanTimer; }

    // Starts a scan on the dialog's first activation only. A later activation
    // (closing the "Scanning Complete." box gives one) must not wipe the list
    // the technician has just got.
    void FormActivate();
    void buttscanClick();
    void StopScan();
    void buttexitClick();
    void ScanTimerTimer();
    void FormClose();

    // Every way of closing (the Close button, Esc, the close box) comes through here.
    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    // Escape does what "&Close" does while "&Close" is enabled, else nothing.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();

    ScanView m_view;
    BusScan &m_scan;
    DeviceCheck &m_check;
    SharedState &m_state;
    QLabel *m_label2 = nullptr;
    QLabel *m_devicenum = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_deviceFound = nullptr;
    QPushButton *m_buttscan = nullptr;
    QPushButton *m_buttstop = nullptr;
    QPushButton *m_buttexit = nullptr;
    QTimer *m_scanTimer = nullptr;
    bool m_activated = false;
    bool m_closed = false;
};

} // namespace mirovex
