#pragma once

#include "TrendRing.h"
#include "TrendWindow.h"
#include "monitor/PollTick.h"

#include "device/protocol/OneBased.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QWidget;

namespace mirovex {

class UserPrompts;
class MessageService;

// The widgets the trend touches.
struct TrendView {
    QWidget *countsPanel = nullptr; // "Particle Counts": its context menu and Ctrl+T in its window
    OneBased<QLabel *, 8> Ch; // the channel headings
    QLabel *Comp = nullptr; // the total's heading
};

// Keeps the polled counts of the selected counter in a ring and shows them
// in the "Trend" window, opened from the counts panel's context menu or with
// Ctrl+T. The ring fills while polling whether or not the window is open.
// The window is a top-level of its own, so the main window can come to the
// front over it; it is owned here and closes with the main window.
class TrendController : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    TrendController(const TrendView &view, UserPrompts &prompts, MessageService &messages);
    ~TrendController() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }
    QAction *openAction() const { return m_open; }
    const TrendRing &ring() const { return m_ring; }
    // Nothing until first opened.
    TrendWindow *trendWindow() const { return m_window; }

    // Shows the window (made on first use) and brings it to the front.
    void open();
    // Closes the window when it is open (the main window is closing).
    void close();
    // A polling tick: its counts join the ring (not those of a malformed
    // tick); a tick from another counter empties it first.
    void addTick(const mirovex::PollTick &tick);
    // Another address selected: the ring starts empty.
    void counterSelected(int address);

private:
    QStringList headings() const;
    void follow(int port, int address);

    TrendView m_view;
    UserPrompts &m_prompts;
    MessageService &m_messages;
    Clock m_clock;
    TrendRing m_ring;
    int m_port = 0;
    int m_address = 0;
    QAction *m_open;
    QPointer<TrendWindow> m_window;
};

} // namespace mirovex
