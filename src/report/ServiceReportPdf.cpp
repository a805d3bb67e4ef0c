/*
 * Turns a gathered ServiceReport into an A4 PDF and stores it at a given path. PageLayout keeps a
 * writing position that moves down the page as titles, field lists, paragraphs and tables are
 * added, and starts a new page when the next block does not fit. render() calls it in the order in
 * which the sections appear. writeServiceReportPdf() lets all this run into a memory buffer and
 * touches the disk only when the document is complete.
 */
#include "ServiceReportPdf.h"

#include "device/protocol/CalromCells.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/FileWriting.h"
#include "device/records/ServiceReport.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdlib>

namespace mirovex {

namespace {

// Must be the resolution the writer is set to, since mm() and the cell padding convert with it.
constexpr int kDpi = 300;
constexpr double kBodyPt = 9.5;

// Millimetres to device pixels: 25.4 mm gives 300, and the 5 mm gap between label and value about
// 59.
double mm(double millimetres)
{
    return millimetres * kDpi / 25.4;
}

QFont reportFont(double pointSize, bool bold = false)
{
    QFont font;
    // Tried in this order; the style hint steers the substitute if neither family is installed.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // A letter spacing turns ligatures off: "fi" stays two letters, so a
    // name copied or searched in the PDF reads as typed. The smallest step
    // the font engine keeps (1/64 pixel) would be dropped; this is a few.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
    return font;
}

// Places blocks of text one below the other on the pages of the writer.
class PageLayout {
public:
    PageLayout(QPdfWriter &writer, QPainter &painter) : m_writer(writer), m_p(painter)
    {
        // Width and height of the area inside the margins, in pixels, so the resolution and page
        // layout must be set on the writer beforehand. A4 with 18 mm margins leaves 174 mm, about
        // 2055 pixels.
        m_width = m_writer.width();
        m_height = m_writer.height();
    }

    void title(const QString &text, const QString &subtitle)
    {
        const QFont big = reportFont(17, true);
        drawLine(text, big, 0, m_width);
        m_y += mm(1);
        drawLine(subtitle, reportFont(kBodyPt), 0, m_width, QColor(90, 90, 90));
        m_y += mm(2);
        // The rule is drawn without asking for space, which works because the title is the first
        // thing on the first page.
        m_p.setPen(QPen(QColor(40, 40, 40), mm(0.4)));
        m_p.drawLine(QPointF(0, m_y), QPointF(m_width, m_y));
        m_y += mm(4);
    }

    // Label and value lines; a long value wraps within its column.
    void fields(const QList<QPair<QString, QString>> &pairs)
    {
        const QFont label = reportFont(kBodyPt, true);
        const QFont value = reportFont(kBodyPt);
        double labelWidth = 0;
        // Measured against the writer, not the screen, so the widths are in the same pixels the
        // page is drawn in. The widest label sets where all values begin.
        for (const auto &pair : pairs)
            labelWidth = std::max(labelWidth, QFontMetricsF(label, &m_writer).horizontalAdvance(pair.first));
        const double valueX = labelWidth + mm(5);
        for (const auto &pair : pairs) {
            // boundingRect() measures with the painter's current font, so the value font has to be
            // set before it. Only the height of the result is used; the drawing happens at m_y.
            m_p.setFont(value);
            const QRectF bounds = m_p.boundingRect(QRectF(valueX, 0, m_width - valueX, m_height),
                                                   Qt::AlignLeft | Qt::TextWordWrap, pair.second);
            const double h = std::max(bounds.height(), lineHeight(label)) + mm(1.2);
            // Must come before the drawing, as it may move m_y to the top of a new page.
            ensureSpace(h);
            m_p.setPen(Qt::black);
            m_p.setFont(label);
            m_p.drawText(QRectF(0, m_y, labelWidth, h), Qt::AlignLeft | Qt::AlignTop, pair.first);
            m_p.setFont(value);
            m_p.drawText(QRectF(valueX, m_y, m_width - valueX, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         pair.second);
            m_y += h;
        }
        m_y += mm(3);
    }

    void heading(const QString &text)
    {
        const QFont font = reportFont(11.5, true);
        // A heading never stands alone at the foot of a page.
        ensureSpace(lineHeight(font) + mm(22));
        drawLine(text, font, 0, m_width, QColor(20, 60, 110));
        m_y += mm(1.5);
    }

    void paragraph(const QString &text)
    {
        const QFont font = reportFont(kBodyPt);
        m_p.setFont(font);
        const QRectF bounds = m_p.boundingRect(QRectF(0, 0, m_width, m_height), Qt::TextWordWrap, text);
        // Space is asked for the whole paragraph at once, so it moves to the next page in one
        // piece.
        ensureSpace(bounds.height());
        m_p.setPen(Qt::black);
        m_p.drawText(QRectF(0, m_y, m_width, bounds.height()), Qt::TextWordWrap, text);
        m_y += bounds.height() + mm(5);
    }

    // A grid whose first row names the columns (bold, shaded). With row
    // names the first column is as wide as its longest name and bold, and
    // the other columns share the rest of the width equally; without them
    // the columns share the width by `shares`, or equally.
    enum class RowNames { First, None };
    // The first row decides the number of columns; a shorter row is filled up with empty cells.
    // With RowNames::First no row may be empty, because its first text is measured.
    void table(const QList<QStringList> &rows, RowNames rowNames, const QList<double> &shares = {})
    {
        if (rows.isEmpty())
            return;
        const QList<double> widths = columnWidths(rows, rowNames, shares);
        // One height serves all rows, taken from the bold font. Cells do not wrap; cell() shrinks
        // a long text instead.
        const double rowHeight = lineHeight(reportFont(kBodyPt, true)) + 2 * kCellPad;
        // A table starts on a new page rather than leave a lone row behind.
        ensureSpace(rowHeight * static_cast<double>(std::min<qsizetype>(rows.size(), 3)));
        for (qsizetype r = 0; r < rows.size(); ++r) {
            // Asked again for each row, so a table longer than a page carries on at the top of the
            // next one. The column names are not repeated there.
            ensureSpace(rowHeight);
            double x = 0;
            for (qsizetype c = 0; c < widths.size(); ++c) {
                const bool name = r == 0 || (c == 0 && rowNames == RowNames::First);
                const Qt::Alignment align = c == 0 && rowNames == RowNames::First ? Qt::AlignLeft : Qt::AlignHCenter;
                cell(QRectF(x, m_y, widths[c], rowHeight), c < rows[r].size() ? rows[r][c] : QString(), name, r == 0,
                     align);
                x += widths[c];
            }
            m_y += rowHeight;
        }
        m_y += mm(5);
    }

private:
    // The same conversion as mm(), written out because mm() is not constexpr.
    static constexpr double kCellPad = kDpi * 1.5 / 25.4; // 1.5 mm

    double lineHeight(const QFont &font) const { return QFontMetricsF(font, &m_writer).height(); }

    // The widths add up to the full page width. Shares of 1, 1, 1 and 2.4 total 5.4, so on a width
    // of 2055 the first three columns get about 381 each and the last about 913.
    QList<double> columnWidths(const QList<QStringList> &rows, RowNames rowNames, const QList<double> &shares) const
    {
        const qsizetype columns = rows.first().size();
        QList<double> widths;
        if (rowNames == RowNames::First) {
            const QFontMetricsF bold(reportFont(kBodyPt, true), &m_writer);
            double first = 0;
            for (const QStringList &row : rows)
                first = std::max(first, bold.horizontalAdvance(row.first()) + 2 * kCellPad);
            widths << first;
            // With a single column this loop does not run, which also avoids dividing by zero.
            for (qsizetype c = 1; c < columns; ++c)
                widths << (m_width - first) / static_cast<double>(columns - 1);
            return widths;
        }
        QList<double> parts = shares;
        // Columns without a share count as 1, so an empty list gives equal widths.
        while (parts.size() < columns)
            parts << 1.0;
        double total = 0;
        for (qsizetype c = 0; c < columns; ++c)
            total += parts[c];
        for (qsizetype c = 0; c < columns; ++c)
            widths << m_width * parts[c] / total;
        return widths;
    }

    void cell(const QRectF &box, const QString &text, bool name, bool shaded, Qt::Alignment align)
    {
        // Filled before the border is drawn, or the shading would cover it.
        if (shaded)
            m_p.fillRect(box, QColor(228, 234, 242));
        m_p.setPen(QPen(QColor(160, 160, 160), mm(0.15)));
        m_p.drawRect(box);
        m_p.setPen(Qt::black);
        // Never cut a text short: a cell too narrow for it gets a smaller font.
        QFont font = reportFont(kBodyPt, name);
        // Goes down in half points from 9.5 and stops at 5, so it ends after nine steps at most,
        // even for a very long text.
        while (QFontMetricsF(font, &m_writer).horizontalAdvance(text) > box.width() - 2 * kCellPad
               && font.pointSizeF() > 5)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        m_p.setFont(font);
        m_p.drawText(box.adjusted(kCellPad, 0, -kCellPad, 0), align | Qt::AlignVCenter, text);
    }

    // Draws a single line without wrapping and moves m_y below it.
    void drawLine(const QString &text, const QFont &font, double x, double width, const QColor &colour = Qt::black)
    {
        const double h = lineHeight(font);
        ensureSpace(h);
        m_p.setFont(font);
        m_p.setPen(colour);
        m_p.drawText(QRectF(x, m_y, width, h), Qt::AlignLeft | Qt::AlignVCenter, text);
        m_y += h;
    }

    // With 3130 pixels of height and m_y at 3000, a block of 200 goes to a new page. At the top of
    // a page no break is made, so a block taller than a whole page does not leave an empty one
    // before it.
    void ensureSpace(double height)
    {
        if (m_y > 0 && m_y + height > m_height) {
            m_writer.newPage();
            m_y = 0;
        }
    }

    QPdfWriter &m_writer;
    QPainter &m_p;
    double m_width = 0;
    double m_height = 0;
    // Distance from the top of the current page to where the next block starts, in pixels.
    double m_y = 0;
};

// Lays the fields out sideways: one row of names, one row of texts below, a column per field. An
// empty list gives two empty rows, for which table() draws no cells.
QList<QStringList> fieldTable(const QList<AuxField> &fields)
{
    QStringList names;
    QStringList texts;
    for (const AuxField &field : fields) {
        names << field.name;
        texts << field.text;
    }
    return {names, texts};
}

void render(PageLayout &page, const ServiceReport &r)
{
    page.title(QStringLiteral("Service report"), QStringLiteral("Particle counter at bus address %1").arg(r.address));
    page.fields({
        {QStringLiteral("Date"), reportTimeText(r.time.toLocalTime())},
        {QStringLiteral("Technician"), r.technician.isEmpty() ? QStringLiteral("not named") : r.technician},
        {QStringLiteral("Link"), r.link},
        {QStringLiteral("Port"), QStringLiteral("COM %1").arg(r.port)},
        {QStringLiteral("Address"), QString::number(r.address)},
    });

    page.heading(QStringLiteral("Parameters"));
    page.table(fieldTable(r.parameters), PageLayout::RowNames::None);

    page.heading(QStringLiteral("Size boundaries (µm)"));
    QStringList boundaryNames{QStringLiteral("Boundary")};
    QStringList boundaries{QStringLiteral("µm")};
    // sizes counts from 1, while the thresholds, headings and counts further down count from 0 and
    // need n - 1.
    for (int n = 1; n <= 9; ++n) {
        boundaryNames << QString::number(n);
        boundaries << generalFormat(r.sizes[n], r.decimalSeparator);
    }
    page.table({boundaryNames, boundaries}, PageLayout::RowNames::First);

    page.heading(QStringLiteral("Thresholds (mV's)"));
    // Two rows of eight positions: sizes 2-9, then 10-16 and 100.
    for (int first : {1, 9}) {
        QStringList sizes{QStringLiteral("Size")};
        QStringList values{QStringLiteral("Threshold")};
        // Covers positions 1 to 8 on the first pass and 9 to 16 on the second, each as a table of
        // its own.
        for (int n = first; n < first + 8; ++n) {
            sizes << QString::number(threshSize(n));
            values << QString::number(r.thresholds[static_cast<std::size_t>(n - 1)]);
        }
        page.table({sizes, values}, PageLayout::RowNames::First);
    }

    page.heading(QStringLiteral("Thresholds changed in the last 24 hours"));
    if (r.changes.isEmpty()) {
        page.paragraph(
            QStringLiteral("The calibration journal records no threshold change in the 24 hours before this report."));
    } else {
        QList<QStringList> rows{{QStringLiteral("Size"), QStringLiteral("Before"), QStringLiteral("After"),
                                 QStringLiteral("Last written")}};
        for (const ThresholdChange &change : r.changes)
            rows << QStringList{QString::number(threshSize(change.position)),
                                change.before ? QString::number(*change.before) : QStringLiteral("not known"),
                                QString::number(change.after)
                                    + (change.unconfirmed ? QStringLiteral(" unconfirmed") : QString()),
                                reportTimeText(change.time.toLocalTime())};
        // The last column holds a date, a time and a zone, so it gets 2.4 times the width of the
        // others.
        page.table(rows, PageLayout::RowNames::None, {1, 1, 1, 2.4});
    }

    page.heading(QStringLiteral("Counts"));
    QStringList channels{QStringLiteral("Channel")};
    QStringList ranges{QStringLiteral("Range")};
    QStringList counts{QStringLiteral("Count")};
    for (int n = 1; n <= 8; ++n) {
        channels << QString::number(n);
        ranges << r.headings.channels[static_cast<std::size_t>(n - 1)];
        counts << r.counts.channels[static_cast<std::size_t>(n - 1)];
    }
    // Ten columns in all: the row name, eight channels and the total. The three lists must stay
    // equally long, as table() matches them by index.
    channels << QStringLiteral("Total");
    ranges << r.headings.composite;
    counts << r.counts.composite;
    page.table({channels, ranges, counts}, PageLayout::RowNames::First);

    page.heading(QStringLiteral("Auxiliary inputs"));
    page.table(fieldTable(r.inputs), PageLayout::RowNames::None);

    page.heading(QStringLiteral("Alarms"));
    page.table(fieldTable(r.alarms), PageLayout::RowNames::None);
}

} // namespace

// Writes the time in the zone it carries, so callers convert to local time first. An offset of
// -12600 seconds is 210 minutes and gives UTC-03:30; the sign is taken off before dividing so that
// the remainder stays positive. An offset of zero gives plain UTC.
QString reportTimeText(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    QString zone = QStringLiteral("UTC");
    if (offset != 0) {
        const int minutes = std::abs(offset) / 60;
        zone += QStringLiteral("%1%2:%3")
                    .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm ")) + zone;
}

// error must point to a string; it is written only on failure, with a text that names the path.
bool writeServiceReportPdf(const ServiceReport &report, const QString &path, QString *error)
{
    // Rendered in memory and then written whole: a disk that fills half way
    // leaves the file that was there.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer's life before the buffer is read below.
        QPdfWriter writer(&pdf);
        writer.setResolution(kDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 16, 18, 16),
                                         QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Service report, counter %1").arg(report.address));
        writer.setCreator(QStringLiteral("Mirovex"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            *error = QStringLiteral("cannot write %1: the PDF could not be started").arg(path);
            // Nothing has been written to path at this point.
            return false;
        }
        PageLayout page(writer, painter);
        render(page, report);
        // Finishes the document; without its closing part the buffer would hold an incomplete PDF.
        painter.end();
    }
    QString reason;
    if (!writeWholeFile(path, pdf.data(), &reason)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return false;
    }
    return true;
}

} // namespace mirovex
