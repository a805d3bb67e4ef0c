#pragma once

#include "TrendExport.h"
#include "TrendViewState.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractAxis;
class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;

namespace mirovex {

class UserPrompts;
class MessageService;
class TrendLines;
class TrendRing;

// The "Trend" window: the eight channels and the total of the ring against
// clock time. It follows the newest reading unless paused or zoomed (see
// TrendViewState); the rubber band zooms, "Reset zoom" or a right click goes
// back.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    TrendWindow(const TrendRing &ring, UserPrompts &prompts, MessageService &messages, Clock clock,
                QWidget *parent = nullptr);
    ~TrendWindow() override;

    // Ch1-Ch8 and the total, as the main window heads its count panels.
    void setHeadings(const QStringList &headings);
    QStringList headings() const { return m_headings; }
    // The counter the ring follows; address 0: none.
    void setCounter(int port, int address);
    // The ring changed: redraws unless paused or zoomed.
    void refresh();

    TrendSpan span() const { return m_state.span(); }
    void setSpan(TrendSpan span);
    TrendScale scale() const { return m_state.scale(); }
    void setScale(TrendScale scale);
    bool isPaused() const { return m_state.isPaused(); }
    void setPaused(bool paused);
    bool isZoomed() const { return m_state.isZoomed(); }
    void resetZoom();
    // The time range on screen.
    TrendRange shownRange() const { return m_state.shown(); }

    void exportPng();
    void exportCsv();

    QChart *chart() const { return m_chart; }
    QChartView *chartView() const { return m_view; }
    // 0-7 channels, 8 total: the series that carries the name and colour in
    // the legend, and the points drawn for it (time in ms, count).
    QLineSeries *series(int n) const { return m_series[static_cast<std::size_t>(n)]; }
    const QList<QPointF> &plotted(int n) const;
    QAbstractAxis *valueAxis() const { return m_valueAxis; }
    QDateTimeAxis *timeAxis() const { return m_timeAxis; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The newest reading, or the clock's time while there is none.
    TrendMoment now() const;
    void buildValueAxis();
    void draw(TrendRedraw redraw);
    void userZoomed();
    void updateInfo();

    const TrendRing &m_ring;
    Clock m_clock;
    TrendExport m_export;
    TrendViewState m_state;
    bool m_settingRange = false; // our own axis changes are no zoom
    QStringList m_headings;
    int m_port = 0;
    int m_address = 0;

    QComboBox *m_spanBox = nullptr;
    QComboBox *m_scaleBox = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_resetZoom = nullptr;
    QLabel *m_info = nullptr;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
    QDateTimeAxis *m_timeAxis = nullptr;
    QAbstractAxis *m_valueAxis = nullptr;
    std::array<QLineSeries *, 9> m_series{};
    TrendLines *m_lines = nullptr;
};

} // namespace mirovex
