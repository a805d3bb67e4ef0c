#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QPointF>

#include <array>

class QAbstractAxis;
class QChart;
class QDateTimeAxis;
class QLineSeries;

namespace mirovex {

// The lines of the nine series, drawn over the chart's plot area from the
// axes' ranges. The chart's own line series would do the same, but they
// work out an outline of every line for mouse hits at each change, which
// costs more than a two-second tick may take over a long span; here the
// series only carry the legend and the axes.
class TrendLines final : public QGraphicsItem {
public:
    static constexpr std::size_t kSeries = 9; // Ch1-Ch8 and the total, last

    TrendLines(QChart *chart, QDateTimeAxis *timeAxis, const std::array<QLineSeries *, kSeries> &series);

    // 0-7 channels, 8 total: time in ms, count.
    const QList<QPointF> &points(int n) const { return m_points[static_cast<std::size_t>(n)]; }
    void setPoints(std::array<QList<QPointF>, kSeries> points);
    void setValueAxis(QAbstractAxis *axis) { m_valueAxis = axis; }
    // The plot area moved or changed size.
    void areaChanged();

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QChart *m_chart;
    QDateTimeAxis *m_timeAxis;
    std::array<QLineSeries *, kSeries> m_series;
    QAbstractAxis *m_valueAxis = nullptr;
    std::array<QList<QPointF>, kSeries> m_points;
};

} // namespace mirovex
