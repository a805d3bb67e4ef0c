#pragma once

#include "OperationStatus.h"
#include "RecordingIndicator.h"

#include <QDateTime>
#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>

class QProgressBar;
class QPushButton;
class QTimer;

namespace mirovex {

// One sunken panel of the status bar. It keeps its full text as tooltip and
// shows it elided with "…" when the panel is too narrow for it.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showElided();

    QString m_fullText;
};

// Status bar with three fixed panels of 214 pixels; the third is centred.
// Panels 0 and 1 show what they are given. Panel 2 shows, in this order of
// precedence: the progress bar of a running operation, the outcome of the
// last operation for OutcomeMs, the rest text (why the port cannot be
// opened, else "Recording NAME" while readings are recorded, else the link
// in use). Its tooltip keeps the last outcome with its time after the panel
// has gone back to the rest text.
class StatusPanels : public QWidget, public OperationStatus, public RecordingIndicator {
    Q_OBJECT
public:
    // Told of each change of what a panel shows (panel 2: the shown text,
    // empty while the progress bar is up).
    using ChangeHook = std::function<void(int panel, const QString &text)>;
    // When an outcome came, for the tooltip.
    using Clock = std::function<QDateTime()>;

    // Long enough to be read after a glance back from the counter, short
    // enough that the link is in view again when the next step begins.
    static constexpr int OutcomeMs = 10000;

    explicit StatusPanels(QWidget *parent = nullptr);

    QString panelText(int panel) const;
    // Panels 0 and 1: their text. Panel 2: its rest text.
    void setPanelText(int panel, const QString &text);
    StatusPanel *panel(int i) const { return m_panels[static_cast<std::size_t>(i)]; }
    void setChangeHook(ChangeHook hook) { m_changed = std::move(hook); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The link in use, shown at rest when nothing is recorded.
    void setRestText(const QString &text);
    QString restText() const;
    // Why the port in use cannot be opened ("COM 1 /dev/ttyUSB0: cannot open
    // (REASON)"), shown at rest in place of the link; empty: it can.
    void setPortTrouble(const QString &text);
    // The outcome in view; empty once its time is up.
    QString outcome() const { return m_outcome; }
    // Ends the outcome's time: fires once, OutcomeMs after it is shown.
    QTimer *OutcomeTimer() const { return m_outcomeTimer; }
    // The bar of the running operation, or nullptr.
    QProgressBar *progressBar() const { return m_bar; }
    // The stop button beside it, or nullptr.
    QPushButton *stopButton() const { return m_stopButton; }

    void showProgress(int k, int n) override;
    void endProgress() override;
    void offerStop(std::function<void()> stop) override;
    void showOutcome(const QString &text) override;
    // A recording starting is a new activity: the last outcome is over.
    void showRecording(const QString &fileName) override;
    // An outcome that outlasts the operation running when it comes: shown
    // now, or, while an operation runs, in place of the outcome that
    // operation ends with.
    void showNotice(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setShown(int panel, const QString &text);
    void refreshPanel2();
    void placeBar();
    void dropOutcome();
    void OutcomeTimerTimer();

    std::array<StatusPanel *, 3> m_panels{};
    ChangeHook m_changed;
    Clock m_clock;
    QString m_rest;
    QString m_portTrouble;
    QString m_recording; // file name of the recording, empty when none
    QString m_outcome;
    bool m_hasOutcome = false;
    QString m_lastOutcome;
    QDateTime m_lastOutcomeTime;
    QString m_notice; // waiting for the running operation to end
    QProgressBar *m_bar = nullptr;
    QPushButton *m_stopButton = nullptr;
    std::function<void()> m_stop;
    // The bar has gone; the rest text waits for the event loop, since the
    // operation usually reports its outcome in the same step.
    bool m_barEnding = false;
    QTimer *m_outcomeTimer = nullptr;
};

} // namespace mirovex
