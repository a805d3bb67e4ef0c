#pragma once

#include "Actions.h"
#include "ControlStates.h"
#include "StatusLine.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "StatusPanels.h"

#include <array>
#include <memory>

class QTimer;

namespace mirovex {

struct AppServices;
class TPBEdit;
class TPBNumEdit;

// The main window: its layout, the control-state operations every subsystem
// uses, and the status line. The behaviour behind the controls lives in the
// subsystem controllers, which the composition root builds on the widgets
// below and on the narrow interfaces this window implements.
class frmMain : public QWidget, public ControlStates, public StatusLine {
    Q_OBJECT

public:
    explicit frmMain(AppServices &services, QWidget *parent = nullptr);
    ~frmMain() override;

    AppServices &services() { return m_services; }

    // --- widgets (numbered families are 1-based) ---
    TPBNumEdit *Addr(int n) const { return m_addr[n - 1]; }
    TPBNumEdit *Thresh(int n) const { return m_thresh[n - 1]; }
    TPBEdit *Edit(int n) const { return m_edit[n - 1]; } // Edit1-7 plain, Edit8-13 numeric
    TPBNumEdit *NumEdit(int n) const; // Edit8-13 only
    QLabel *Ch(int n) const { return m_ch[n - 1]; }
    QLabel *Chan(int n) const { return m_chan[n - 1]; }
    QLabel *Comp() const { return m_comp; }
    QLabel *ChanComp() const { return m_chanComp; }
    QWidget *CountsPanel() const { return m_countsPanel; } // "Particle Counts"
    TPBNumEdit *ThreshLast() const { return m_threshLast; }
    TPBNumEdit *ThreshCSize() const { return m_threshCSize; }
    TPBNumEdit *ThreshCustom() const { return m_threshCustom; }
    QPushButton *btnScan() const { return m_btnScan; }
    QPushButton *btnSize() const { return m_btnSize; }
    QPushButton *btnOptions() const { return m_btnOptions; }
    QPushButton *btnPoll() const { return m_btnPoll; }
    QPushButton *btnStop() const { return m_btnStop; }
    QPushButton *btnExit() const { return m_btnExit; }
    QPushButton *Button1() const { return m_button[0]; } // "Write v3.0"
    QPushButton *Button2() const { return m_button[1]; } // "Write v4.0"
    QPushButton *Button3() const { return m_button[2]; } // "Read Cal"
    QPushButton *Button4() const { return m_button[3]; } // "R"
    QPushButton *Button5() const { return m_button[4]; } // "W"
    // The panel "Thresholds (mV's)": the write and read buttons, the sixteen
    // fields, "Last" and the single-cell tool.
    QWidget *threshPanel() const { return m_threshPanel; }
    StatusPanels *StatusBar1() const { return m_statusBar; }
    // Progress and outcomes of the operations, on status panel 2.
    OperationStatus &operationStatus() const { return *m_statusBar; }
    // "Recording NAME" on status panel 2 while readings are recorded.
    RecordingIndicator &recordingIndicator() const { return *m_statusBar; }

    // --- status line ---
    QString statusText(int panel) const override;
    // Panels 0 and 1: their text; panel 2: its rest text (see StatusPanels).
    // Every change of what a panel shows is logged as a STATUS line.
    void setStatusText(int panel, const QString &text) override;
    void DisplayAction(Action code) override;

    // --- control states ---
    void Updatebuttonstatus(QObject *sender = nullptr) override;
    void disablefalse() override;
    void disabletrue() override;
    void readonlyfalse() override;
    void readonlytrue() override;
    void threshfalse() override;
    void threshtrue() override;
    void ClearParams() override;
    void setBusyCursor(bool busy) override;
    void paintAddress(TPBNumEdit *button, bool selectedAnswering) override;

    // The main window's FormCreate: link, settings key, start state.
    void FormCreate();
    // F1: the About box over this window.
    void showAbout();

signals:
    // Every way of closing the window comes through here first.
    void closing();
    void activated();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildLayout();
    template<typename F> void forEditGroups(bool edits, bool threshs, bool addrs, bool custom, F apply);

    AppServices &m_services;
    std::array<TPBNumEdit *, 14> m_addr{};
    std::array<TPBNumEdit *, 16> m_thresh{};
    std::array<TPBEdit *, 13> m_edit{};
    std::array<QLabel *, 8> m_ch{};
    std::array<QLabel *, 8> m_chan{};
    QLabel *m_comp = nullptr;
    QLabel *m_chanComp = nullptr;
    QWidget *m_countsPanel = nullptr;
    TPBNumEdit *m_threshLast = nullptr;
    TPBNumEdit *m_threshCSize = nullptr;
    TPBNumEdit *m_threshCustom = nullptr;
    QPushButton *m_btnScan = nullptr;
    QPushButton *m_btnSize = nullptr;
    QPushButton *m_btnOptions = nullptr;
    QPushButton *m_btnPoll = nullptr;
    QPushButton *m_btnStop = nullptr;
    QPushButton *m_btnExit = nullptr;
    std::array<QPushButton *, 5> m_button{};
    QWidget *m_threshPanel = nullptr;
    StatusPanels *m_statusBar = nullptr;
    bool m_busyCursor = false;
};

} // namespace mirovex
