#include "TrendController.h"

#include "TrendWindow.h"

#include "shell/Placement.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QWidget>

#include <cmath>
#include <limits>

namespace mirovex {

TrendController::TrendController(const TrendView &view, UserPrompts &prompts, MessageService &messages)
    : m_view(view), m_prompts(prompts), m_messages(messages),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }), m_open(new QAction(QStringLiteral("Trend"), this))
{
    m_open->setObjectName(QStringLiteral("actTrend"));
    // Window-wide, so it works from any field; a shortcut never reaches the
    // field with the focus as a key press, so it is no edit there.
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_open->setShortcutContext(Qt::WindowShortcut);
    connect(m_open, &QAction::triggered, this, &TrendController::open);
    m_view.countsPanel->addAction(m_open);
    m_view.countsPanel->setContextMenuPolicy(Qt::ActionsContextMenu);
}

TrendController::~TrendController()
{
    // The window reads the ring: it goes first.
    delete m_window.data();
}

void TrendController::open()
{
    if (!m_window) {
        m_window = new TrendWindow(m_ring, m_prompts, m_messages, [this] { return m_clock(); });
        // An open trend never keeps the program running.
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        m_window->setHeadings(headings());
        m_window->setCounter(m_port, m_address);
        // Not at the screen's corner over the main window.
        centreOnScreen(m_window);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TrendController::close()
{
    if (m_window)
        m_window->close();
}

void TrendController::addTick(const PollTick &tick)
{
    if (tick.port != m_port || tick.address != m_address)
        follow(tick.port, tick.address);
    // A malformed reply gives no point: the trend keeps readings only.
    if (!tick.countsRead || tick.malformed)
        return;
    TrendRing::Values values;
    for (int n = 0; n < 8; ++n) {
        bool ok = false;
        const double v = tick.channels[static_cast<std::size_t>(n)].toDouble(&ok);
        values[static_cast<std::size_t>(n)] = ok ? v : std::numeric_limits<double>::quiet_NaN();
    }
    bool ok = false;
    const double total = tick.total.toDouble(&ok);
    values[8] = ok ? total : std::numeric_limits<double>::quiet_NaN();
    TrendRing::Status status;
    status.aux = tick.readings.AuxValues;
    status.backwash = tick.readings.BackwashText;
    status.flowAlarm = tick.readings.FlowAlarmText;
    status.samplingEnded = tick.samplingEnded;
    m_ring.append(m_clock(), values, status);
    if (m_window) {
        m_window->setHeadings(headings());
        m_window->refresh();
    }
}

void TrendController::counterSelected(int address)
{
    if (address != m_address)
        follow(m_port, address);
}

void TrendController::follow(int port, int address)
{
    m_port = port;
    m_address = address;
    m_ring.clear();
    if (m_window) {
        m_window->setHeadings(headings());
        m_window->setCounter(port, address);
        m_window->resetZoom();
        m_window->refresh();
    }
}

QStringList TrendController::headings() const
{
    QStringList out;
    for (int n = 1; n <= 8; ++n)
        out << m_view.Ch[n]->text();
    out << m_view.Comp->text();
    return out;
}

} // namespace mirovex
