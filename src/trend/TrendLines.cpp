/*
 * Draws the trend's curves with QPainter as a single item on top of the chart. setPoints replaces
 * the data and setValueAxis the vertical scale; paint then reads the current ranges of both axes,
 * maps times and counts to pixels of the plot area and strokes one polyline per visible series.
 * Pens and visibility come from the chart's own series, matched by index, so points and series
 * must keep the same order.
 */
#include "TrendLines.h"

#include <QDateTime>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <vector>

namespace mirovex {

// As a child of the chart the item shares its coordinates, so plotArea() is used unconverted, and
// it is deleted along with the chart.
TrendLines::TrendLines(QChart *chart, QDateTimeAxis *timeAxis, const std::array<QLineSeries *, kSeries> &series)
    : QGraphicsItem(chart), m_chart(chart), m_timeAxis(timeAxis), m_series(series)
{
    // Above the grid and the (empty) series, below the rubber band.
    setZValue(100);
}

void TrendLines::setPoints(std::array<QList<QPointF>, kSeries> points)
{
    m_points = std::move(points);
    update();
}

void TrendLines::areaChanged()
{
    prepareGeometryChange();
    update();
}

QRectF TrendLines::boundingRect() const
{
    return m_chart->plotArea();
}

void TrendLines::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    constexpr std::size_t kTotal = kSeries - 1;
    const QRectF area = m_chart->plotArea();
    const double x0 = static_cast<double>(m_timeAxis->min().toMSecsSinceEpoch());
    const double x1 = static_cast<double>(m_timeAxis->max().toMSecsSinceEpoch());
    const bool log = m_valueAxis && m_valueAxis->type() == QAbstractAxis::AxisTypeLogValue;
    double y0 = 0;
    double y1 = 1;
    // A log axis is measured in powers of ten: limits 1 and 1000 become 0 and 3, so in an area 300
    // pixels high the count 10 lies 100 pixels above the bottom.
    if (log) {
        const auto *axis = static_cast<const QLogValueAxis *>(m_valueAxis);
        y0 = std::log10(axis->min());
        y1 = std::log10(axis->max());
    } else if (m_valueAxis) {
        const auto *axis = static_cast<const QValueAxis *>(m_valueAxis);
        y0 = axis->min();
        y1 = axis->max();
    }
    // An empty range would make the scales below divide by zero.
    if (x1 <= x0 || y1 <= y0 || area.isEmpty())
        return;
    const double sx = area.width() / (x1 - x0);
    const double sy = area.height() / (y1 - y0);
    painter->save();
    painter->setClipRect(area);
    // Plain one-pixel lines: smoothing costs more than doubles a tick.
    painter->setRenderHint(QPainter::Antialiasing, false);
    std::vector<QPointF> mapped;
    for (std::size_t n = 0; n < m_points.size(); ++n) {
        const QList<QPointF> &points = m_points[n];
        if (points.isEmpty() || !m_series[n]->isVisible())
            continue;
        mapped.resize(static_cast<std::size_t>(points.size()));
        for (qsizetype i = 0; i < points.size(); ++i) {
            // log10 of zero is minus infinity, so on a log axis the points must come in above
            // zero; the floor of TrendRing::points can raise them.
            const double y = log ? std::log10(points[i].y()) : points[i].y();
            mapped[static_cast<std::size_t>(i)] =
                QPointF(area.left() + (points[i].x() - x0) * sx, area.bottom() - (y - y0) * sy);
        }
        painter->setPen(m_series[n]->pen());
        // A polyline needs two points to show a line, so a lone reading is drawn as a dot.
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

} // namespace mirovex
