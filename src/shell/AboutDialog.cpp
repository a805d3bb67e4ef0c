/*
 * Builds a modal dialog of program facts, file locations and per-counter line statistics, read
 * from the shared services once during construction. The constructor fills the widgets from top to
 * bottom, then measures them and resizes the window, so the size is worked out from finished
 * contents. Both tables are of a local type whose size hint follows its cells, which lets the
 * layout reserve the width they need. The folder buttons are wired while the places are filled,
 * and a click goes through the folder service, with a failure reported as an error message.
 */
#include "AboutDialog.h"

#include "AppServices.h"
#include "MessageService.h"
#include "device/bus/LineStatistics.h"
#include "device/bus/SessionLog.h"
#include "device/records/AppSettings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mirovex {

namespace {

// Statistics rows shown before the table scrolls.
constexpr int kVisibleStatisticsRows = 12;
// Room a window manager takes around the client area: a title bar and the
// borders, so the whole window stays on the screen.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;
// A path wider than this is shortened in the middle; its tooltip is whole.
constexpr int kWidestPath = 460;

// A table that asks for room for its contents: every column, and its rows up
// to `visibleRows`; more rows scroll.
class ContentsTable final : public QTableWidget {
public:
    ContentsTable(int visibleRows, QWidget *parent) : QTableWidget(parent), m_visibleRows(visibleRows)
    {
        verticalHeader()->hide();
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::NoSelection);
        // Keeps the Tab key from stopping at a table that has nothing to select or edit; the
        // statistics table turns focus back on for itself.
        setFocusPolicy(Qt::NoFocus);
        setWordWrap(false);
        // With no horizontal scroll bar, a column beyond the right edge could not be reached, so
        // the width hints below have to cover the columns.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // The cap limits what sizeHint asks for, not the column itself, which may still grow when the
    // dialog is widened.
    void setWidestColumn(int column, int width)
    {
        m_cappedColumn = column;
        m_cap = width;
    }

    // Adds up the wanted width of the columns and the height of the header and first rows. With a
    // frame of 1 and columns wanting 80, 700 and 110, a cap of 460 on the middle one gives 2 + 80
    // + 460 + 110 = 652.
    QSize sizeHint() const override
    {
        int width = 2 * frameWidth();
        for (int c = 0; c < columnCount(); ++c) {
            // Tests isHidden rather than visibility: the hint is needed before the dialog is
            // shown, when a header not yet on screen would count as invisible and its titles would
            // be left out of the width.
            int column = qMax(sizeHintForColumn(c),
                              !horizontalHeader()->isHidden() ? horizontalHeader()->sectionSizeHint(c) : 0);
            if (c == m_cappedColumn)
                column = qMin(column, m_cap);
            width += column;
        }
        const int shown = qMin(rowCount(), m_visibleRows);
        int height = 2 * frameWidth() + (!horizontalHeader()->isHidden() ? horizontalHeader()->sizeHint().height() : 0);
        for (int r = 0; r < shown; ++r)
            height += rowHeight(r);
        // Rows beyond the limit bring up the vertical bar, which would otherwise cover part of the
        // last column. With a limit of 12, a table of 30 rows is 12 rows high and one bar wider.
        if (rowCount() > shown)
            width += verticalScrollBar()->sizeHint().width();
        return {width, height};
    }
    // The width may not shrink below the contents, but the height may, because the rows can still
    // be scrolled.
    QSize minimumSizeHint() const override { return {sizeHint().width(), QTableWidget::minimumSizeHint().height()}; }

private:
    int m_visibleRows;
    // -1 matches no column, so a table without a cap asks for the full width of its columns.
    int m_cappedColumn = -1;
    int m_cap = 0;
};

// The item has no owner until it is passed to setItem, which hands it to the table.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

// One decimal, so 12.34 becomes "12.3 ms"; a missing value becomes "-", which keeps it distinct
// from a measured "0.0 ms".
QString milliseconds(const std::optional<double> &ms)
{
    return ms ? QStringLiteral("%1 ms").arg(*ms, 0, 'f', 1) : QStringLiteral("-");
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent, AppServices &services) : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setAccessibleDescription(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About Mirovex"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    m_facts = new QLabel(QStringList{QStringLiteral("Mirovex %1").arg(QCoreApplication::applicationVersion()),
                                     QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())),
                                     QStringLiteral("Link: %1").arg(services.linkInUse)}
                             .join(QLatin1Char('\n')),
                         this);
    m_facts->setObjectName(QStringLiteral("Facts"));
    m_facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_facts);

    auto *placesCaption = new QLabel(QStringLiteral("Files and folders:"), this);
    layout->addWidget(placesCaption);
    auto *places = new ContentsTable(100, this);
    m_places = places;
    m_places->setObjectName(QStringLiteral("Places"));
    m_places->horizontalHeader()->hide();
    m_places->setTextElideMode(Qt::ElideMiddle);
    // These two rows come first; a log that is absent still gets its row, with an empty path shown
    // as "none".
    QList<ProgramPlace> all = {
        {QStringLiteral("Settings"), services.settings.raw().fileName(), false},
        {QStringLiteral("Session log"), services.log ? services.log->fileName() : QString(), false},
    };
    if (services.places)
        all += services.places();
    fillPlaces(all);
    // Column 1 is the path column laid out by fillPlaces. The cap has to be set before fitScreen
    // asks for the size.
    places->setWidestColumn(1, kWidestPath);
    layout->addWidget(m_places);

    m_statisticsCaption = new QLabel(this);
    m_statisticsCaption->setObjectName(QStringLiteral("StatisticsCaption"));
    layout->addWidget(m_statisticsCaption);
    m_statistics = new ContentsTable(kVisibleStatisticsRows, this);
    m_statistics->setObjectName(QStringLiteral("Statistics"));
    m_statistics->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows as high as their text needs: more counters in view.
    const int rowHeight = m_statistics->fontMetrics().height() + 6;
    m_statistics->verticalHeader()->setMinimumSectionSize(rowHeight);
    m_statistics->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Scrolled by the keys too.
    m_statistics->setFocusPolicy(Qt::StrongFocus);
    fillStatistics();
    // The one part that grows with the dialog.
    layout->addWidget(m_statistics, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    fitScreen();
    m_ok->setFocus();
}

// A folder "/data/x/../logs" gives "/data/logs", and a file "/data/logs/a.txt" gives "/data/logs"
// as well.
QString AboutDialog::folderOf(const ProgramPlace &place)
{
    if (place.path.isEmpty())
        return {};
    return place.isFolder ? QDir::cleanPath(place.path) : QFileInfo(place.path).absolutePath();
}

QPushButton *AboutDialog::openFolderButton(int row) const
{
    return qobject_cast<QPushButton *>(m_places->cellWidget(row, 2));
}

// The row and column counts are set first, since items and cell widgets can be placed only in
// cells that exist. Each row gets a button even when it cannot be used, and that button stays
// disabled and unconnected.
void AboutDialog::fillPlaces(const QList<ProgramPlace> &places)
{
    m_places->setColumnCount(3);
    m_places->setRowCount(static_cast<int>(places.size()));
    for (int row = 0; row < places.size(); ++row) {
        const ProgramPlace &place = places.at(row);
        m_places->setItem(row, 0, cell(place.what));
        const QString shown = place.path.isEmpty() ? QStringLiteral("none") : QDir::toNativeSeparators(place.path);
        QTableWidgetItem *where = cell(shown);
        where->setToolTip(shown);
        m_places->setItem(row, 1, where);

        auto *button = new QPushButton(QStringLiteral("Open Folder"), m_places);
        button->setAccessibleName(QStringLiteral("Open the folder of %1").arg(place.what));
        const QString folder = folderOf(place);
        if (folder.isEmpty() || !m_services.folders) {
            button->setEnabled(false);
        } else if (!QFileInfo(folder).isDir()) {
            // Made by the first file kept there.
            button->setEnabled(false);
            button->setToolTip(QStringLiteral("Not made yet"));
        } else {
            button->setToolTip(QDir::toNativeSeparators(folder));
            // The folder is captured by value because the local variable is gone by the time of a
            // click.
            connect(button, &QPushButton::clicked, this, [this, folder] { openFolder(folder); });
        }
        m_places->setCellWidget(row, 2, button);
    }
    m_places->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The path column takes the width left by the other two, and a path that does not fit is
    // elided in the middle.
    m_places->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_places->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_places->resizeRowsToContents();
}

void AboutDialog::fillStatistics()
{
    const LineStatistics *statistics = m_services.statistics;
    // Without figures the caption alone remains: a hidden widget takes no room in the layout, and
    // the table is left without columns.
    if (!statistics || statistics->isEmpty()) {
        m_statisticsCaption->setText(QStringLiteral("Line statistics: no counter called yet"));
        m_statistics->hide();
        return;
    }
    m_statisticsCaption->setText(QStringLiteral("Line statistics since the start:"));
    const QStringList headings = {
        QStringLiteral("Port"),         QStringLiteral("Address"), QStringLiteral("Calls"),
        QStringLiteral("Acknowledged"), QStringLiteral("Refused"), QStringLiteral("No answer"),
        QStringLiteral("Median"),       QStringLiteral("95 %"),    QStringLiteral("Max")};
    m_statistics->setColumnCount(static_cast<int>(headings.size()));
    m_statistics->setHorizontalHeaderLabels(headings);
    const auto &byAddress = statistics->byAddress();
    m_statistics->setRowCount(static_cast<int>(byAddress.size()));
    const Qt::Alignment number = Qt::AlignRight | Qt::AlignVCenter;
    int row = 0;
    for (auto it = byAddress.cbegin(); it != byAddress.cend(); ++it, ++row) {
        const AddressStatistics &a = it.value();
        // The texts must stay in the order of the headings above. The map key holds the port first
        // and the address second.
        const QStringList texts = {QStringLiteral("COM %1").arg(it.key().first),
                                   QString::number(it.key().second),
                                   QString::number(a.calls),
                                   QString::number(a.acknowledged),
                                   QString::number(a.refused),
                                   QString::number(a.noAnswer),
                                   milliseconds(a.medianMs()),
                                   milliseconds(a.percentileMs(95)),
                                   milliseconds(a.maxMs())};
        for (int column = 0; column < texts.size(); ++column)
            m_statistics->setItem(row, column,
                                  cell(texts.at(column), column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : number));
    }
    m_statistics->resizeColumnsToContents();
    m_statistics->horizontalHeader()->setStretchLastSection(true);
}

// Needs a folder service. There is no check here because fillPlaces connects a button only when
// that service is present.
void AboutDialog::openFolder(const QString &folder)
{
    if (!m_services.folders->open(folder))
        m_services.messages.error(
            QStringLiteral("The folder %1 cannot be opened.").arg(QDir::toNativeSeparators(folder)));
}

void AboutDialog::fitScreen()
{
    // Measured in the fonts the tables are shown with.
    ensurePolished();
    m_places->resizeRowsToContents();
    m_statistics->resizeColumnsToContents();
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    // Leaves room for the window frame: an available area of 1920 by 1040 limits the client area
    // to 1904 by 992. If no screen is known, the wanted size is used as it is.
    if (const QScreen *shownOn = screen())
        size = size.boundedTo(shownOn->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight));
    resize(size);
}

} // namespace mirovex
