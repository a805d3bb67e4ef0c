/*
 * Shows a TrendRing as nine lines that follow the newest reading, and exports the shown time range
 * as an image or as CSV. redraw() is the centre: under the m_settingRange guard it sets the axes,
 * then hands thinned-out points to TrendLines, which paints them itself while the chart's own
 * series stay empty. A time-axis change without that guard is taken for the user's zoom, and
 * userZoomed() then holds the range until resetZoom() or setSpan() lets it go. refresh() takes in
 * new readings and skips the drawing when paused, hidden or when nothing visible would change.
 */
#include "TrendWindow.h"

#include "TrendRing.h"

#include "device/records/FileWriting.h"
#include "shell/MessageService.h"
#include "shell/UserPrompts.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace mirovex {

namespace {

constexpr qint64 kMinuteMs = qint64{60} * 1000;

// Eight channels apart at a glance; the total in black and heavier.
const std::array<QColor, 9> kColours{QColor(31, 119, 180),  QColor(255, 127, 14),  QColor(44, 160, 44),
                                     QColor(214, 39, 40),   QColor(148, 103, 189), QColor(140, 86, 75),
                                     QColor(227, 119, 194), QColor(23, 190, 207),  QColor(Qt::black)};

// Distance between time-axis ticks. It has to divide spanMs() evenly, as followingRange() counts
// ticks by division: 10 / 2, 60 / 10 and 480 / 60 minutes all come out whole.
qint64 stepMs(TrendSpan span)
{
    switch (span) {
    case TrendSpan::TenMinutes: return 2 * kMinuteMs;
    case TrendSpan::OneHour: return 10 * kMinuteMs;
    case TrendSpan::EightHours: return 60 * kMinuteMs;
    }
    return 2 * kMinuteMs;
}

qint64 floorTo(qint64 value, qint64 step)
{
    // Integer division rounds towards zero, so a negative value with a remainder needs one step
    // less: -5 with step 10 has q = 0 and must give -10. The step must be positive.
    const qint64 q = value / step;
    return (value % step < 0 ? q - 1 : q) * step;
}

// 1, 2 or 5 times a power of ten, at or above `top`.
double niceAbove(double top)
{
    // Needs a positive top, which the caller ensures by passing at least 10. For 253 the power is
    // 100; 100 and 200 are too small, so 500 is returned.
    const double power = std::pow(10.0, std::floor(std::log10(top)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= top)
            return m * power;
    }
    return 10 * power;
}

// The chart view with the rubber band; a right click goes back to the whole
// span instead of zooming out one step.
class TrendChartView final : public QChartView {
public:
    // The callback is called without a check, so it must not be empty.
    TrendChartView(QChart *chart, std::function<void()> back, QWidget *parent)
        : QChartView(chart, parent), m_back(std::move(back))
    {
        setRubberBand(QChartView::RectangleRubberBand);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton) {
            m_back();
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_back;
};

} // namespace

// The lines of the nine series, drawn over the chart's plot area from the
// axes' ranges. The chart's own line series would do the same, but they
// work out an outline of every line for mouse hits at each change, which
// costs more than a two-second tick may take over a long span; here the
// series only carry the legend and the axes.
class TrendLines final : public QGraphicsItem {
public:
    // As a child item of the chart it is deleted with the chart and paints in the chart's
    // coordinates, so plotArea() can be used unconverted. The axis and series pointers are
    // borrowed.
    TrendLines(QChart *chart, QDateTimeAxis *timeAxis, const std::array<QLineSeries *, 9> &series)
        : QGraphicsItem(chart), m_chart(chart), m_timeAxis(timeAxis), m_series(series)
    {
        // Above the grid and the (empty) series, below the rubber band.
        setZValue(100);
    }

    const QList<QPointF> &points(int n) const { return m_points[static_cast<std::size_t>(n)]; }
    void setPoints(std::array<QList<QPointF>, 9> points)
    {
        m_points = std::move(points);
        update();
    }
    // Must be called again whenever the value axis is replaced: the old one is deleted, and
    // paint() reads this pointer.
    void setValueAxis(QAbstractAxis *axis) { m_valueAxis = axis; }
    void areaChanged()
    {
        // boundingRect() is the plot area, so the scene has to be told when that area changes.
        prepareGeometryChange();
        update();
    }

    QRectF boundingRect() const override { return m_chart->plotArea(); }

    // Maps each stored point from time and count to pixels using the axes' current ranges, so a
    // zoom needs only a repaint to move the lines.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF area = m_chart->plotArea();
        const double x0 = static_cast<double>(m_timeAxis->min().toMSecsSinceEpoch());
        const double x1 = static_cast<double>(m_timeAxis->max().toMSecsSinceEpoch());
        // The type decides which static_cast is valid below.
        const bool log = m_valueAxis && m_valueAxis->type() == QAbstractAxis::AxisTypeLogValue;
        double y0 = 0;
        double y1 = 1;
        if (log) {
            const auto *axis = static_cast<const QLogValueAxis *>(m_valueAxis);
            // On the log scale the exponents are spaced evenly. With an axis from 1 to 10000, y0
            // is 0 and y1 is 4, so a count of 100 lies halfway up.
            y0 = std::log10(axis->min());
            y1 = std::log10(axis->max());
        } else if (m_valueAxis) {
            const auto *axis = static_cast<const QValueAxis *>(m_valueAxis);
            y0 = axis->min();
            y1 = axis->max();
        }
        // An empty or reversed range would make the scale factors below infinite or negative.
        if (x1 <= x0 || y1 <= y0 || area.isEmpty())
            return;
        const double sx = area.width() / (x1 - x0);
        const double sy = area.height() / (y1 - y0);
        painter->save();
        painter->setClipRect(area);
        // Plain one-pixel lines: smoothing costs more than doubles a tick.
        painter->setRenderHint(QPainter::Antialiasing, false);
        // One buffer serves all the series, so a repaint does not allocate anew for every line.
        std::vector<QPointF> mapped;
        for (std::size_t n = 0; n < m_points.size(); ++n) {
            const QList<QPointF> &points = m_points[n];
            // The series hold no points but still govern their lines: visibility here, the pen
            // below.
            if (points.isEmpty() || !m_series[n]->isVisible())
                continue;
            mapped.resize(static_cast<std::size_t>(points.size()));
            for (qsizetype i = 0; i < points.size(); ++i) {
                // redraw() has the ring raise values to at least 1 for the log scale, so a count
                // of 0 does not reach log10 as zero.
                const double y = log ? std::log10(points[i].y()) : points[i].y();
                // Pixel rows grow downwards, hence the subtraction from the bottom edge.
                mapped[static_cast<std::size_t>(i)] =
                    QPointF(area.left() + (points[i].x() - x0) * sx, area.bottom() - (y - y0) * sy);
            }
            painter->setPen(m_series[n]->pen());
            // A polyline needs two points; a lone reading would stay invisible without this.
            if (mapped.size() == 1) {
                painter->drawPoint(mapped.front());
                continue;
            }
            painter->drawPolyline(mapped.data(), static_cast<int>(mapped.size()));
            if (n == kTotal) {
                // The total stands out two pixels thick, drawn once more a
                // pixel lower: a wide pen would cost as much as all the rest.
                painter->translate(0, 1);
                painter->drawPolyline(mapped.data(), static_cast<int>(mapped.size()));
                painter->translate(0, -1);
            }
        }
        painter->restore();
    }

private:
    static constexpr std::size_t kTotal = 8;

    QChart *m_chart;
    QDateTimeAxis *m_timeAxis;
    std::array<QLineSeries *, 9> m_series;
    QAbstractAxis *m_valueAxis = nullptr;
    std::array<QList<QPointF>, 9> m_points;
};

qint64 spanMs(TrendSpan span)
{
    switch (span) {
    case TrendSpan::TenMinutes: return 10 * kMinuteMs;
    case TrendSpan::OneHour: return 60 * kMinuteMs;
    case TrendSpan::EightHours: return kMinuteMs * 60 * 8;
    }
    return 10 * kMinuteMs;
}

// Rounds the start of the span down to a whole tick. For ten minutes with the newest reading at
// 12:07:30 local time, 11:57:30 becomes 11:56, the end is 11:56 + 10 + 2 minutes = 12:08, and the
// axis has 12 / 2 + 1 = 7 ticks.
TrendRange followingRange(qint64 newestMs, TrendSpan span, int utcOffsetSeconds)
{
    const qint64 offset = static_cast<qint64>(utcOffsetSeconds) * 1000;
    const qint64 step = stepMs(span);
    // The offset is added before rounding and taken off after it, so the ticks fall on round local
    // times even where the zone differs from UTC by a half hour.
    const qint64 from = floorTo(newestMs + offset - spanMs(span), step) - offset;
    // One step more than the span: the newest reading is always inside.
    const qint64 to = from + spanMs(span) + step;
    return {from, to, static_cast<int>((to - from) / step) + 1};
}

TrendWindow::TrendWindow(const TrendRing &ring, UserPrompts &prompts, MessageService &messages, Clock clock,
                         QWidget *parent)
    : QWidget(parent, Qt::Window), m_ring(ring), m_prompts(prompts), m_messages(messages), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(QStringLiteral("Trend"));
    resize(900, 520);
    setMinimumSize(640, 360);

    auto *spanLabel = new QLabel(QStringLiteral("Span"), this);
    m_spanBox = new QComboBox(this);
    m_spanBox->setObjectName(QStringLiteral("cboSpan"));
    m_spanBox->addItem(QStringLiteral("10 min"), static_cast<int>(TrendSpan::TenMinutes));
    m_spanBox->addItem(QStringLiteral("1 h"), static_cast<int>(TrendSpan::OneHour));
    m_spanBox->addItem(QStringLiteral("8 h"), static_cast<int>(TrendSpan::EightHours));
    spanLabel->setBuddy(m_spanBox);
    auto *scaleLabel = new QLabel(QStringLiteral("Scale"), this);
    m_scaleBox = new QComboBox(this);
    m_scaleBox->setObjectName(QStringLiteral("cboScale"));
    m_scaleBox->addItem(QStringLiteral("Log"), static_cast<int>(TrendScale::Log));
    m_scaleBox->addItem(QStringLiteral("Linear"), static_cast<int>(TrendScale::Linear));
    scaleLabel->setBuddy(m_scaleBox);
    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_pause->setObjectName(QStringLiteral("btnPause"));
    m_pause->setCheckable(true);
    m_resetZoom = new QPushButton(QStringLiteral("Reset zoom"), this);
    m_resetZoom->setObjectName(QStringLiteral("btnResetZoom"));
    // Enabled only while a zoom is in force: userZoomed() turns it on, resetZoom() and setSpan()
    // turn it off.
    m_resetZoom->setEnabled(false);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblTrendInfo"));
    auto *png = new QPushButton(QStringLiteral("Export PNG..."), this);
    png->setObjectName(QStringLiteral("btnExportPng"));
    auto *csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    csv->setObjectName(QStringLiteral("btnExportCsv"));

    // Has no parent here; the chart view created below takes ownership of it.
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QDateTimeAxis;
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    // Indexes 0 to 7 are the channels and 8 is the total, the same order as the colours, the
    // headings and TrendLines.
    for (int n = 0; n < 9; ++n) {
        auto *s = new QLineSeries;
        QPen pen(kColours[static_cast<std::size_t>(n)]);
        // One pixel wide: wider lines go through a path outline, which
        // costs far more per tick (the total is drawn twice, see TrendLines).
        pen.setWidthF(1.0);
        s->setPen(pen);
        s->setName(n == 8 ? QStringLiteral("Comp") : QStringLiteral("Ch%1").arg(n + 1));
        m_chart->addSeries(s);
        // A series can be attached to an axis only once both belong to the same chart, so
        // addAxis() and addSeries() come first.
        s->attachAxis(m_timeAxis);
        m_series[static_cast<std::size_t>(n)] = s;
        m_headings << s->name();
    }
    // Must exist before buildValueAxis(), which hands it the new axis, and after the series, whose
    // pointers it copies.
    m_lines = new TrendLines(m_chart, m_timeAxis, m_series);
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { m_lines->areaChanged(); });
    buildValueAxis();
    m_view = new TrendChartView(
        m_chart, [this] { resetZoom(); }, this);
    m_view->setObjectName(QStringLiteral("trendChart"));
    // The signal is the same for a rubber-band zoom and for redraw() setting the range;
    // m_settingRange tells them apart. Without the flag, each redraw that moves the axis would
    // count as a zoom and stop the window from following.
    connect(m_timeAxis, &QDateTimeAxis::rangeChanged, this, [this] {
        m_lines->update();
        if (!m_settingRange)
            userZoomed();
    });

    auto *bar = new QHBoxLayout;
    bar->addWidget(spanLabel);
    bar->addWidget(m_spanBox);
    bar->addSpacing(8);
    bar->addWidget(scaleLabel);
    bar->addWidget(m_scaleBox);
    bar->addSpacing(8);
    bar->addWidget(m_pause);
    bar->addWidget(m_resetZoom);
    bar->addSpacing(8);
    bar->addWidget(m_info, 1);
    bar->addWidget(png);
    bar->addWidget(csv);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);

    // activated comes only from a choice made by the user, so setSpan() and setScale() can set the
    // box's index without being called again.
    connect(m_spanBox, &QComboBox::activated, this,
            [this](int index) { setSpan(static_cast<TrendSpan>(m_spanBox->itemData(index).toInt())); });
    connect(m_scaleBox, &QComboBox::activated, this,
            [this](int index) { setScale(static_cast<TrendScale>(m_scaleBox->itemData(index).toInt())); });
    connect(m_pause, &QPushButton::toggled, this, &TrendWindow::setPaused);
    connect(m_resetZoom, &QPushButton::clicked, this, &TrendWindow::resetZoom);
    connect(png, &QPushButton::clicked, this, &TrendWindow::exportPng);
    connect(csv, &QPushButton::clicked, this, &TrendWindow::exportCsv);

    updateInfo();
    // Gives the axes their first ranges, even with an empty ring.
    redraw(true);
}

TrendWindow::~TrendWindow() = default;

const QList<QPointF> &TrendWindow::plotted(int n) const
{
    return m_lines->points(n);
}

void TrendWindow::setHeadings(const QStringList &headings)
{
    // A list of any other length than nine is ignored and the previous headings stay. The same
    // headings name the legend entries and the CSV columns.
    if (headings == m_headings || headings.size() != 9)
        return;
    m_headings = headings;
    for (int n = 0; n < 9; ++n)
        m_series[static_cast<std::size_t>(n)]->setName(headings[n]);
}

// Changes only what the info text and the exports say; the readings in the ring are not touched.
// Address 0 is shown as no counter selected.
void TrendWindow::setCounter(int port, int address)
{
    m_port = port;
    m_address = address;
    updateInfo();
}

// The info text is brought up to date even when paused, so its count goes on while the lines stand
// still.
void TrendWindow::refresh()
{
    updateInfo();
    // A closed window catches up when shown again.
    if (m_paused || !isVisible())
        return;
    if (m_zoomed) {
        // The axes stay; a reading that falls in the zoomed part shows.
        if (!m_ring.isEmpty() && m_ring.newest().timeMs <= m_shown.toMs)
            redraw(false);
        return;
    }
    if (nothingNewToSee())
        return;
    redraw(true);
}

bool TrendWindow::nothingNewToSee() const
{
    // Over a long span a tick moves the line's end by a fraction of a pixel:
    // drawing waits until it moves a whole one, or the axes must change.
    if (m_ring.isEmpty() || m_drawnNewestMs < 0)
        return false;
    const TrendRing::Sample &newest = m_ring.newest();
    const TrendRange range =
        followingRange(newest.timeMs, m_span, QDateTime::fromMSecsSinceEpoch(newest.timeMs).offsetFromUtc());
    const double width = m_chart->plotArea().width();
    // A different range means the time axis has to move on by a tick, which must not wait.
    if (!(range == m_shown) || width < 1)
        return false;
    // For eight hours the axis covers nine, 32,400,000 ms; over 810 pixels that is 40,000 ms each,
    // so with two-second ticks about twenty pass before the line is drawn again.
    const double msPerPixel = static_cast<double>(range.toMs - range.fromMs) / width;
    if (static_cast<double>(newest.timeMs - m_drawnNewestMs) >= msPerPixel)
        return false;
    // A value above the highest one drawn may need a taller axis, so it is drawn without delay.
    // Missing values do not matter here.
    return std::all_of(newest.values.begin(), newest.values.end(),
                       [this](double v) { return std::isnan(v) || v <= m_drawnHighest; });
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateInfo();
    // refresh() draws nothing while the window is hidden, so this catches up. A paused or zoomed
    // window keeps the picture it had.
    if (!m_paused && !m_zoomed)
        redraw(true);
}

// Always ends a zoom, and draws even while paused, taking in whatever the ring has received since.
// The box is set as well, so that it agrees when the call does not come from it.
void TrendWindow::setSpan(TrendSpan span)
{
    m_span = span;
    m_spanBox->setCurrentIndex(m_spanBox->findData(static_cast<int>(span)));
    m_zoomed = false;
    m_resetZoom->setEnabled(false);
    redraw(true);
}

void TrendWindow::setScale(TrendScale scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    m_scaleBox->setCurrentIndex(m_scaleBox->findData(static_cast<int>(scale)));
    // The axis must match m_scale before redraw(), which casts it by that setting. During a zoom
    // the time range stays and only the value axis is fitted anew.
    buildValueAxis();
    redraw(true);
}

void TrendWindow::setPaused(bool paused)
{
    m_paused = paused;
    // setChecked() would otherwise emit toggled, which is connected to this very method.
    const QSignalBlocker blocker(m_pause);
    m_pause->setChecked(paused);
    m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    updateInfo();
    // Resuming shows the readings that arrived during the pause, unless a zoom holds the range.
    if (!paused && !m_zoomed)
        redraw(true);
}

void TrendWindow::resetZoom()
{
    m_zoomed = false;
    m_resetZoom->setEnabled(false);
    redraw(true);
}

// Replaces the value axis with one of the kind m_scale asks for and connects it like the first.
// Its range is left to redraw().
void TrendWindow::buildValueAxis()
{
    if (m_valueAxis) {
        for (QLineSeries *s : m_series)
            s->detachAxis(m_valueAxis);
        // removeAxis() hands ownership back to the caller, hence the delete. The series are
        // detached before that, so none refers to the deleted axis.
        m_chart->removeAxis(m_valueAxis);
        delete m_valueAxis;
    }
    if (m_scale == TrendScale::Log) {
        auto *axis = new QLogValueAxis;
        axis->setBase(10);
        axis->setLabelFormat(QStringLiteral("%.0f"));
        m_valueAxis = axis;
    } else {
        auto *axis = new QValueAxis;
        axis->setLabelFormat(QStringLiteral("%.0f"));
        // Dynamic ticks are placed from an anchor and an interval, both of which redraw() sets
        // along with the range.
        axis->setTickType(QValueAxis::TicksDynamic);
        m_valueAxis = axis;
    }
    m_valueAxis->setObjectName(QStringLiteral("valueAxis"));
    m_valueAxis->setTitleText(QStringLiteral("Counts"));
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    for (QLineSeries *s : m_series)
        s->attachAxis(m_valueAxis);
    m_lines->setValueAxis(m_valueAxis);
    // A zoom changes both axes; the lines follow either.
    if (auto *logAxis = qobject_cast<QLogValueAxis *>(m_valueAxis))
        connect(logAxis, &QLogValueAxis::rangeChanged, this, [this] { m_lines->update(); });
    else if (auto *valueAxis = qobject_cast<QValueAxis *>(m_valueAxis))
        connect(valueAxis, &QValueAxis::rangeChanged, this, [this] { m_lines->update(); });
}

// With fitValues false the value axis keeps its range, as a zoom needs; the time axis is set only
// when not zoomed. The points are always read again from the ring.
void TrendWindow::redraw(bool fitValues)
{
    // The axes first: a change of range redraws every series, so the points
    // are handed over once, after it.
    const QScopedValueRollback<bool> guard(m_settingRange, true);
    if (!m_zoomed) {
        // Without readings the axis follows the clock, so an empty window still shows the present
        // time.
        const qint64 newest = m_ring.isEmpty() ? m_clock() : m_ring.newest().timeMs;
        m_shown = followingRange(newest, m_span, QDateTime::fromMSecsSinceEpoch(newest).offsetFromUtc());
        m_timeAxis->setTickCount(m_shown.ticks);
        m_timeAxis->setFormat(QStringLiteral("hh:mm"));
        m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(m_shown.fromMs),
                             QDateTime::fromMSecsSinceEpoch(m_shown.toMs));
    }
    const bool log = m_scale == TrendScale::Log;
    // Both values are kept for nothingNewToSee(), which compares the next reading with what was
    // last drawn.
    m_drawnNewestMs = m_ring.isEmpty() ? -1 : m_ring.newest().timeMs;
    m_drawnHighest = m_ring.highest(m_shown.fromMs, m_shown.toMs);
    // The top is the next power of ten above one and a half times the highest count: 600 gives 900
    // and so 1000, while 700 gives 1050 and so 10000. With no counts the axis runs from 1 to 10.
    if (fitValues && log) {
        // A count of 0 is drawn on the bottom edge.
        const double top = std::pow(10.0, std::ceil(std::log10(std::max(10.0, m_drawnHighest * 1.5))));
        m_valueAxis->setRange(1.0, top);
    } else if (fitValues) {
        // A tenth of headroom, then a round number: 230 gives 253 and so a top of 500, with a tick
        // every 100.
        const double top = niceAbove(std::max(10.0, m_drawnHighest * 1.1));
        auto *axis = static_cast<QValueAxis *>(m_valueAxis);
        axis->setRange(0.0, top);
        axis->setTickInterval(top / 5);
        axis->setTickAnchor(0);
    }
    // At most one point per pixel column (four a slice of four columns):
    // more would hardly show, and each costs the chart time.
    const int width = static_cast<int>(m_chart->plotArea().width());
    // The minimum of 200 gives a usable number of points while the plot area is still very narrow
    // or not laid out. The floor of 1 matches the bottom of the log axis.
    const auto points = m_ring.points(m_shown.fromMs, m_shown.toMs, std::max(200, width), log ? 1.0 : 0.0);
    m_lines->setPoints(points);
}

// Runs after the rubber band has already changed the time axis, and takes over its range as
// m_shown. Zooming again inside a zoom comes through here too and narrows it further.
void TrendWindow::userZoomed()
{
    m_zoomed = true;
    m_resetZoom->setEnabled(true);
    m_shown = {m_timeAxis->min().toMSecsSinceEpoch(), m_timeAxis->max().toMSecsSinceEpoch(), 6};
    {
        // Guards the tick and format changes, so that a range signal caused by them is not taken
        // for another zoom.
        const QScopedValueRollback<bool> guard(m_settingRange, true);
        m_timeAxis->setTickCount(m_shown.ticks);
        m_timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    }
    // Every reading of the zoomed part, not the span's thinned-out ones.
    redraw(false);
}

void TrendWindow::updateInfo()
{
    QString text;
    // Tested first, so readings left in the ring are not reported under address 0.
    if (m_address == 0)
        text = QStringLiteral("No counter selected");
    else if (m_ring.isEmpty())
        text = QStringLiteral("Address %1: no readings yet").arg(m_address);
    else
        text = QStringLiteral("Address %1: %2 readings").arg(m_address).arg(m_ring.size());
    m_info->setText(text);
}

QString TrendWindow::suggestedPath(const QString &suffix) const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A dialog given a folder that does not exist opens in the working one.
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    // The time goes down to the second, so exports made at different seconds are offered different
    // names.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(m_clock()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(folder).filePath(QStringLiteral("trend-%1-%2.%3").arg(m_address).arg(stamp, suffix));
}

namespace {
// Adds the suffix only when the name has none: "run" becomes "run.png", while "run.txt" stays as
// the user typed it.
QString withSuffix(const QString &path, const QString &suffix)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}
} // namespace

// Takes the view as it stands at its present size, including any zoom or pause. An empty path
// means the prompt was cancelled, and nothing is written or reported.
void TrendWindow::exportPng()
{
    QString path = m_prompts.saveFileName(QStringLiteral("Export PNG"), suggestedPath(QStringLiteral("png")),
                                          QStringLiteral("PNG images (*.png)"), this);
    if (path.isEmpty())
        return;
    path = withSuffix(path, QStringLiteral("png"));
    // Encoded in memory, then written whole like every file Mirovex saves.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    // This text stands if encoding fails, because writeWholeFile() is then not called; otherwise
    // that call has the variable for its own reason.
    QString reason = QStringLiteral("the image could not be encoded");
    if (!m_view->grab().save(&png, "PNG") || !writeWholeFile(path, png.data(), &reason))
        m_messages.error(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), reason));
}

void TrendWindow::exportCsv()
{
    QString path = m_prompts.saveFileName(QStringLiteral("Export CSV"), suggestedPath(QStringLiteral("csv")),
                                          QStringLiteral("CSV files (*.csv)"), this);
    if (path.isEmpty())
        return;
    path = withSuffix(path, QStringLiteral("csv"));
    // Covers the shown time range, zoomed or not, but takes each reading straight from the ring,
    // not the thinned-out points that are drawn.
    const QByteArray data = trendCsv(m_ring, m_headings, m_port, m_address, m_shown.fromMs, m_shown.toMs);
    QString reason;
    if (!writeWholeFile(path, data, &reason))
        m_messages.error(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace mirovex
