#include "StatusPanels.h"

#include <QEvent>
#include <QKeySequence>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace mirovex {

namespace {
// Room left free at each side of a panel's text.
constexpr int kTextIndent = 4;
// The stop button's share of panel 2, beside the progress bar.
constexpr int kStopWidth = 48;
} // namespace

StatusPanel::StatusPanel(QWidget *parent) : QLabel(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setIndent(kTextIndent);
}

void StatusPanel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    showElided();
}

void StatusPanel::showElided()
{
    // The indent applies on one side for a left-aligned text; keep it on both
    // so a centred text never touches the frame either.
    const int room = contentsRect().width() - 2 * kTextIndent;
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, room)));
}

void StatusPanel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showElided();
}

void StatusPanel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // The status font is set after the panels exist.
    if (event->type() == QEvent::FontChange)
        showElided();
}

// ---------------------------------------------------------------------------

StatusPanels::StatusPanels(QWidget *parent)
    : QWidget(parent), m_clock([] { return QDateTime::currentDateTime(); }), m_outcomeTimer(new QTimer(this))
{
    m_outcomeTimer->setObjectName(QStringLiteral("OutcomeTimer"));
    m_outcomeTimer->setSingleShot(true);
    m_outcomeTimer->setInterval(OutcomeMs);
    // A coarse timer may be half a second late over ten seconds.
    m_outcomeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_outcomeTimer, &QTimer::timeout, this, &StatusPanels::OutcomeTimerTimer);
    for (int i = 0; i < 3; ++i) {
        auto *panel = new StatusPanel(this);
        panel->setGeometry(i * 214, 0, 214, 22);
        panel->setAlignment(i == 2 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        m_panels[static_cast<std::size_t>(i)] = panel;
    }
}

QString StatusPanels::panelText(int panel) const
{
    return m_panels[static_cast<std::size_t>(panel)]->fullText();
}

void StatusPanels::setPanelText(int panel, const QString &text)
{
    if (panel == 2)
        setRestText(text);
    else
        setShown(panel, text);
}

void StatusPanels::setShown(int panel, const QString &text)
{
    StatusPanel *p = m_panels[static_cast<std::size_t>(panel)];
    if (p->fullText() == text)
        return;
    p->setFullText(text);
    if (m_changed)
        m_changed(panel, text);
}

void StatusPanels::setRestText(const QString &text)
{
    m_rest = text;
    refreshPanel2();
}

void StatusPanels::setPortTrouble(const QString &text)
{
    m_portTrouble = text;
    refreshPanel2();
}

QString StatusPanels::restText() const
{
    if (!m_portTrouble.isEmpty())
        return m_portTrouble;
    return m_recording.isEmpty() ? m_rest : QStringLiteral("Recording ") + m_recording;
}

void StatusPanels::refreshPanel2()
{
    const QString shown = m_bar || m_barEnding ? QString() : m_hasOutcome ? m_outcome : restText();
    setShown(2, shown);
    // Set after the text, which sets the tooltip to itself.
    QString tip = shown;
    if (!m_lastOutcome.isEmpty() && !(m_hasOutcome && shown == m_outcome)) {
        const QString last =
            QStringLiteral("Last: %1 at %2").arg(m_lastOutcome, m_lastOutcomeTime.toString(QStringLiteral("HH:mm:ss")));
        tip = tip.isEmpty() ? last : tip + QLatin1Char('\n') + last;
    }
    m_panels[2]->setToolTip(tip);
}

void StatusPanels::showProgress(int k, int n)
{
    if (!m_bar) {
        // A new operation: the last one's outcome is over.
        dropOutcome();
        m_barEnding = false;
        m_bar = new QProgressBar(m_panels[2]);
        m_bar->setObjectName(QStringLiteral("Progress"));
        m_bar->setAccessibleDescription(QStringLiteral("Progress"));
        m_bar->setAccessibleName(QStringLiteral("Progress"));
        m_bar->setFormat(QStringLiteral("%v / %m"));
        m_bar->setAlignment(Qt::AlignCenter);
        placeBar();
        m_bar->show();
    }
    m_bar->setRange(0, n);
    m_bar->setValue(k);
    refreshPanel2();
}

void StatusPanels::endProgress()
{
    if (!m_bar)
        return;
    delete m_bar;
    m_bar = nullptr;
    m_stop = nullptr;
    if (m_stopButton) {
        // The operation may end from the button's own click.
        m_stopButton->hide();
        m_stopButton->deleteLater();
        m_stopButton = nullptr;
    }
    if (m_hasOutcome) {
        // It came while the bar was up: its time starts now.
        m_outcomeTimer->start();
        refreshPanel2();
        return;
    }
    // An outcome that follows in this step takes the bar's place directly,
    // without the rest text in between.
    m_barEnding = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_barEnding)
            return;
        m_barEnding = false;
        refreshPanel2();
    });
}

void StatusPanels::offerStop(std::function<void()> stop)
{
    if (!m_bar)
        return;
    m_stop = std::move(stop);
    if (!m_stopButton) {
        m_stopButton = new QPushButton(QStringLiteral("Stop"), m_panels[2]);
        m_stopButton->setObjectName(QStringLiteral("ProgressStop"));
        m_stopButton->setToolTip(QStringLiteral("Stop (Esc)"));
        const auto stopNow = [this] {
            if (const std::function<void()> call = m_stop)
                call();
        };
        connect(m_stopButton, &QPushButton::clicked, this, stopNow);
        // Escape anywhere in the window, for as long as the button is there.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_stopButton);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, stopNow);
        m_stopButton->show();
    }
    placeBar();
}

void StatusPanels::showOutcome(const QString &text)
{
    m_outcome = m_notice.isEmpty() ? text : m_notice;
    m_notice.clear();
    m_hasOutcome = true;
    m_lastOutcome = m_outcome;
    m_lastOutcomeTime = m_clock();
    m_barEnding = false;
    if (!m_bar)
        m_outcomeTimer->start();
    refreshPanel2();
}

void StatusPanels::dropOutcome()
{
    m_outcomeTimer->stop();
    m_hasOutcome = false;
    m_outcome.clear();
}

void StatusPanels::OutcomeTimerTimer()
{
    dropOutcome();
    refreshPanel2();
}

void StatusPanels::showRecording(const QString &fileName)
{
    m_recording = fileName;
    if (!fileName.isEmpty())
        dropOutcome();
    refreshPanel2();
}

void StatusPanels::showNotice(const QString &text)
{
    if (m_bar)
        m_notice = text;
    else
        showOutcome(text);
}

void StatusPanels::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBar();
}

void StatusPanels::placeBar()
{
    const QRect room = m_panels[2]->contentsRect().adjusted(1, 1, -1, -1);
    if (m_bar)
        m_bar->setGeometry(m_stopButton ? room.adjusted(0, 0, -kStopWidth, 0) : room);
    if (m_stopButton)
        m_stopButton->setGeometry(room.right() - kStopWidth + 1, room.top(), kStopWidth, room.height());
}

} // namespace mirovex
