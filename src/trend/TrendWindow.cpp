/*
 * Shows the ring's readings as nine lines in a Qt chart and turns user input and ring changes into
 * redraws. Input goes to m_state first, which updates span, scale, pause, zoom and range and
 * answers with a TrendRedraw; draw() then carries that out, axes before points. The chart's series
 * carry names and colours, while the points go to m_lines. Axis changes come back as rangeChanged
 * signals, and m_settingRange tells the window's own changes from a rubber-band zoom, so code that
 * moves the time axis must hold that flag.
 */
#include "TrendWindow.h"

#include "TrendLines.h"
#include "TrendRing.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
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

// Eight channels apart at a glance; the total in black and heavier.
const std::array<QColor, 9> kColours{QColor(31, 119, 180),  QColor(255, 127, 14),  QColor(44, 160, 44),
                                     QColor(214, 39, 40),   QColor(148, 103, 189), QColor(140, 86, 75),
                                     QColor(227, 119, 194), QColor(23, 190, 207),  QColor(Qt::black)};

// The chart view with the rubber band; a right click goes back to the whole
// span instead of zooming out one step.
class TrendChartView final : public QChartView {
public:
    // The chart is created without a parent and belongs to the view from here on. `back` runs on
    // each release of the right button.
    TrendChartView(QChart *chart, std::function<void()> back, QWidget *parent)
        : QChartView(chart, parent), m_back(std::move(back))
    {
        setRubberBand(QChartView::RectangleRubberBand);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // QChartView would itself zoom out on a right release, so the event must not reach it. A
        // left release does go on to the base class, which applies the rubber band.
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

// The ring is held by reference and must outlive the window. m_export gets m_clock, not `clock`,
// which has been moved from by then; this relies on m_clock being declared before m_export.
TrendWindow::TrendWindow(const TrendRing &ring, UserPrompts &prompts, MessageService &messages, Clock clock,
                         QWidget *parent)
    : QWidget(parent, Qt::Window), m_ring(ring), m_clock(std::move(clock)), m_export(prompts, messages, m_clock)
{
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(QStringLiteral("Trend"));
    resize(900, 520);
    setMinimumSize(640, 360);

    auto *spanLabel = new QLabel(QStringLiteral("Span"), this);
    m_spanBox = new QComboBox(this);
    m_spanBox->setObjectName(QStringLiteral("cboSpan"));
    // The enum value travels as item data, so the handlers and findData() do not depend on the
    // order of the items. The first item of each box becomes current and matches the defaults of
    // TrendViewState: ten minutes and Log.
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
    m_resetZoom->setEnabled(false);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblTrendInfo"));
    auto *png = new QPushButton(QStringLiteral("Export PNG..."), this);
    png->setObjectName(QStringLiteral("btnExportPng"));
    auto *csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    csv->setObjectName(QStringLiteral("btnExportCsv"));

    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QDateTimeAxis;
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    // Index 0 to 7 are the channels and 8 is the total, the same numbering as in kColours,
    // m_headings and plotted(). The names are collected in m_headings too, so an export has
    // headings before setHeadings() is called.
    for (int n = 0; n < 9; ++n) {
        auto *s = new QLineSeries;
        QPen pen(kColours[static_cast<std::size_t>(n)]);
        // One pixel wide: wider lines go through a path outline, which
        // costs far more per tick (the total is drawn twice, see TrendLines).
        pen.setWidthF(1.0);
        s->setPen(pen);
        s->setName(n == 8 ? QStringLiteral("Comp") : QStringLiteral("Ch%1").arg(n + 1));
        m_chart->addSeries(s);
        s->attachAxis(m_timeAxis);
        m_series[static_cast<std::size_t>(n)] = s;
        m_headings << s->name();
    }
    // Must exist before buildValueAxis(), which hands it the value axis, and before the time axis
    // can report a change.
    m_lines = new TrendLines(m_chart, m_timeAxis, m_series);
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { m_lines->areaChanged(); });
    buildValueAxis();
    m_view = new TrendChartView(
        m_chart, [this] { resetZoom(); }, this);
    m_view->setObjectName(QStringLiteral("trendChart"));
    // Fires for ranges set by draw() as well as for the rubber band. Without the flag, each step
    // of following the newest reading would count as a zoom and stop the following.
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

    // activated comes only from the user's choice, not from setCurrentIndex(), so setSpan() and
    // setScale() can update their boxes without being called again.
    connect(m_spanBox, &QComboBox::activated, this,
            [this](int index) { setSpan(static_cast<TrendSpan>(m_spanBox->itemData(index).toInt())); });
    connect(m_scaleBox, &QComboBox::activated, this,
            [this](int index) { setScale(static_cast<TrendScale>(m_scaleBox->itemData(index).toInt())); });
    connect(m_pause, &QPushButton::toggled, this, &TrendWindow::setPaused);
    connect(m_resetZoom, &QPushButton::clicked, this, &TrendWindow::resetZoom);
    connect(png, &QPushButton::clicked, this, &TrendWindow::exportPng);
    connect(csv, &QPushButton::clicked, this, &TrendWindow::exportCsv);

    updateInfo();
    // follow() answers Fit, so the axes have a valid range before the window is first shown,
    // around the clock's time if the ring is empty.
    draw(m_state.follow(now()));
}

TrendWindow::~TrendWindow() = default;

const QList<QPointF> &TrendWindow::plotted(int n) const
{
    return m_lines->points(n);
}

void TrendWindow::setHeadings(const QStringList &headings)
{
    // A list of any size but nine is ignored as a whole, because the loop below reads exactly nine
    // entries.
    if (headings == m_headings || headings.size() != 9)
        return;
    m_headings = headings;
    for (int n = 0; n < 9; ++n)
        m_series[static_cast<std::size_t>(n)]->setName(headings[n]);
}

void TrendWindow::setCounter(int port, int address)
{
    m_port = port;
    m_address = address;
    updateInfo();
}

void TrendWindow::refresh()
{
    // The text is kept current even while the window is hidden; only the drawing is put off.
    updateInfo();
    // A closed window catches up when shown again.
    if (!isVisible())
        return;
    // The width lets the state skip ticks too small to see. At 8 h the axis covers 9 h, or
    // 32,400,000 ms; over 800 pixels that is 40,500 ms each, so a reading less than 40.5 s after
    // the last one drawn causes no redraw unless it has a higher count or moves the range.
    draw(m_state.readingsChanged(now(), m_chart->plotArea().width()));
}

TrendMoment TrendWindow::now() const
{
    TrendMoment moment;
    moment.isReading = !m_ring.isEmpty();
    moment.timeMs = moment.isReading ? m_ring.newest().timeMs : m_clock();
    // The offset is taken at the moment's own time, not today's, so it is right on either side of
    // a clock change.
    moment.utcOffsetSeconds = QDateTime::fromMSecsSinceEpoch(moment.timeMs).offsetFromUtc();
    if (moment.isReading) {
        // NaN values are passed over; a reading with nothing else leaves `highest` at 0.
        for (double v : m_ring.newest().values) {
            if (!std::isnan(v))
                moment.highest = std::max(moment.highest, v);
        }
    }
    return moment;
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateInfo();
    draw(m_state.shownAgain(now()));
}

void TrendWindow::setSpan(TrendSpan span)
{
    // The state ends a zoom here, hence the disabled button below.
    const TrendRedraw redraw = m_state.setSpan(span, now());
    m_spanBox->setCurrentIndex(m_spanBox->findData(static_cast<int>(span)));
    m_resetZoom->setEnabled(false);
    draw(redraw);
}

void TrendWindow::setScale(TrendScale scale)
{
    const TrendRedraw redraw = m_state.setScale(scale, now());
    // Choosing the current scale again stops here, before the axis is torn down and built anew for
    // nothing.
    if (redraw == TrendRedraw::Nothing)
        return;
    m_scaleBox->setCurrentIndex(m_scaleBox->findData(static_cast<int>(scale)));
    // Must come after the state took the new scale and before draw(): both pick the axis type from
    // m_state.scale(), and draw() casts the axis to QValueAxis on the strength of it.
    buildValueAxis();
    draw(redraw);
}

void TrendWindow::setPaused(bool paused)
{
    const TrendRedraw redraw = m_state.setPaused(paused, now());
    // The button's toggled signal is connected to this method, so setChecked() from a call in code
    // would otherwise run it a second time.
    const QSignalBlocker blocker(m_pause);
    m_pause->setChecked(paused);
    m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    updateInfo();
    draw(redraw);
}

// A right click gets here without a zoom as well; the state then follows again and the range is
// redrawn.
void TrendWindow::resetZoom()
{
    const TrendRedraw redraw = m_state.resetZoom(now());
    m_resetZoom->setEnabled(false);
    draw(redraw);
}

void TrendWindow::buildValueAxis()
{
    // Null on the first call, from the constructor. Afterwards the order matters: the series let
    // go of the axis, removeAxis() gives its ownership back, and only then may it be deleted.
    if (m_valueAxis) {
        for (QLineSeries *s : m_series)
            s->detachAxis(m_valueAxis);
        m_chart->removeAxis(m_valueAxis);
        delete m_valueAxis;
    }
    if (m_state.scale() == TrendScale::Log) {
        auto *axis = new QLogValueAxis;
        axis->setBase(10);
        axis->setLabelFormat(QStringLiteral("%.0f"));
        m_valueAxis = axis;
    } else {
        auto *axis = new QValueAxis;
        axis->setLabelFormat(QStringLiteral("%.0f"));
        // Ticks are placed from an anchor and an interval, both of which draw() sets with each
        // fit.
        axis->setTickType(QValueAxis::TicksDynamic);
        m_valueAxis = axis;
    }
    m_valueAxis->setObjectName(QStringLiteral("valueAxis"));
    m_valueAxis->setTitleText(QStringLiteral("Counts"));
    // The axis has to be in the chart before a series can be attached to it.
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

void TrendWindow::draw(TrendRedraw redraw)
{
    if (redraw == TrendRedraw::Nothing)
        return;
    const TrendRange shown = m_state.shown();
    // The axes first: a change of range redraws every series, so the points
    // are handed over once, after it.
    const QScopedValueRollback<bool> guard(m_settingRange, true);
    // While zoomed the time axis already has the range the user drew, and it is left alone.
    if (!m_state.isZoomed()) {
        m_timeAxis->setTickCount(shown.ticks);
        m_timeAxis->setFormat(QStringLiteral("hh:mm"));
        m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(shown.fromMs), QDateTime::fromMSecsSinceEpoch(shown.toMs));
    }
    const bool log = m_state.scale() == TrendScale::Log;
    const double highest = m_ring.highest(shown.fromMs, shown.toMs);
    // Remembered so that the next readingsChanged() can tell whether anything visible has changed;
    // -1 stands for an empty ring.
    m_state.drawn(m_ring.isEmpty() ? -1 : m_ring.newest().timeMs, highest);
    // Points leaves the value axis as the rubber band set it. Fit, for a highest count of 3000,
    // gives 1 to 10000 on a log axis (4500 rounded up to a power of ten) and 0 to 5000 in steps of
    // 1000 on a linear one (3300 rounded up).
    if (redraw == TrendRedraw::Fit) {
        const TrendValueRange values = fittedValues(m_state.scale(), highest);
        if (log) {
            m_valueAxis->setRange(values.bottom, values.top);
        } else {
            auto *axis = static_cast<QValueAxis *>(m_valueAxis);
            axis->setRange(values.bottom, values.top);
            axis->setTickInterval(values.tickInterval);
            axis->setTickAnchor(values.bottom);
        }
    }
    // At most one point per pixel column (four a slice of four columns):
    // more would hardly show, and each costs the chart time.
    const int width = static_cast<int>(m_chart->plotArea().width());
    // The floor of 200 covers a plot area that is still tiny or empty, as before the first layout.
    // The last argument equals the bottom of the fitted axis, 1 for log because a log axis has no
    // place for 0.
    const auto points = m_ring.points(shown.fromMs, shown.toMs, std::max(200, width), log ? 1.0 : 0.0);
    m_lines->setPoints(points);
}

void TrendWindow::userZoomed()
{
    // The axis already holds the new range when its signal arrives, so the zoomed part is read
    // from there.
    const TrendRedraw redraw =
        m_state.zoomTo(m_timeAxis->min().toMSecsSinceEpoch(), m_timeAxis->max().toMSecsSinceEpoch());
    m_resetZoom->setEnabled(true);
    {
        const QScopedValueRollback<bool> guard(m_settingRange, true);
        m_timeAxis->setTickCount(m_state.shown().ticks);
        // A zoomed part can be shorter than a minute, where hh:mm would repeat the same label.
        // draw() puts the short format back once the zoom ends.
        m_timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    }
    draw(redraw);
}

void TrendWindow::updateInfo()
{
    QString text;
    // Address 0 is tested first, so the text says that no counter is selected even if the ring
    // holds readings.
    if (m_address == 0)
        text = QStringLiteral("No counter selected");
    else if (m_ring.isEmpty())
        text = QStringLiteral("Address %1: no readings yet").arg(m_address);
    else
        text = QStringLiteral("Address %1: %2 readings").arg(m_address).arg(m_ring.size());
    m_info->setText(text);
}

void TrendWindow::exportPng()
{
    m_export.png(*m_view, m_address, this);
}

void TrendWindow::exportCsv()
{
    // Hands over the ring and the range on screen, not the thinned-out points that draw() gives to
    // the lines.
    m_export.csv(m_ring, m_headings, m_port, m_address, m_state.shown(), this);
}

} // namespace mirovex
