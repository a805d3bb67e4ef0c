/*
 * Shows the nine size limits a counter holds beside the nine to be set, taken from one of two
 * presets or typed by the user. Read raises a flag in SharedState and asks SizeHandling for a
 * read; DisplayReadSizes then shows CurrentSizes in the Read column. Set fills CurrentSizes from
 * the preset or the boxes, has SizeRanges write them and sounds a tone by the result in
 * SizesWritten. Small up-down controls step the boxes within limits derived from the neighbouring
 * rows. Closing runs the device check.
 */
#include "SizeRangesDialog.h"

#include "SizeRanges.h"

#include "device/records/Conversions.h"
#include "monitor/DeviceCheck.h"
#include "monitor/SizeHandling.h"
#include "shell/ButtonKeys.h"
#include "shell/MessageService.h"
#include "shell/PBEdit.h"
#include "shell/Placement.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirovex {

namespace {

const QColor kTeal(0, 128, 128);
const QColor kSilver(192, 192, 192);

void name(QWidget *w, const QString &objectName, const QString &accessibleName = {})
{
    w->setObjectName(objectName);
    // The object name doubles as the accessible description, so a widget can be found by it
    // through the accessibility interface as well.
    w->setAccessibleDescription(objectName);
    if (!accessibleName.isEmpty())
        w->setAccessibleName(accessibleName);
}

void setBase(QWidget *w, const QColor &color)
{
    // Changes a copy of the widget's own palette, so its other colour roles stay as they were.
    // Base is the role text boxes paint their background with.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
}

void setBold(QWidget *w, bool bold)
{
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// Row n's place: rows 1-4 in the left column, rows 5-9 in the right one.
int rowTop(int row)
{
    // Row 6 gives index 1 and so 45, level with row 2. Row 9 would wrap to index 0 and land on row
    // 5, hence its own value of 124.
    static const int tops[] = {19, 45, 71, 97};
    return row == 9 ? 124 : tops[(row - 1) % 4];
}

bool leftColumn(int row)
{
    return row <= 4;
}

} // namespace

// ---------------------------------------------------------------------------

TUpDown::TUpDown(QWidget *parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down}) {
        // The arrows never take the focus, so a click does not pull it out of the box being
        // edited. With auto-repeat, a held arrow sends clicked again and again, and each one is a
        // full step.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepDown(); });
}

void TUpDown::step(int delta)
{
    // Start from what the box shows, so typed values are stepped too.
    if (m_associate) {
        // A text that is no whole number leaves m_position at its last value; the step then starts
        // from there and replaces the text.
        if (const auto shown = strictInt(m_associate->text()))
            m_position = *shown;
    }
    const int next = m_position + delta;
    // Only the result of the step is tested. With limits 3 to 8, a step up from 8 is refused, and
    // so is one from a typed 20 down to 19. When the neighbours leave no room the minimum exceeds
    // the maximum and nothing moves.
    if (m_min <= m_max && next >= m_min && next <= m_max) {
        m_position = next;
        if (m_associate)
            m_associate->setText(QString::number(m_position));
    }
    // Sent for a refused step too, so the box gets the focus either way.
    emit clicked();
}

// ---------------------------------------------------------------------------

frmSizes::frmSizes(QWidget *window, SizeRanges &ranges, SizeHandling &sizes, DeviceCheck &check,
                   const SizesDialogServices &services)
    : QDialog(window), m_ranges(ranges), m_sizes(sizes), m_check(check), m_services(services)
{
    setObjectName(QStringLiteral("frmSizes"));
    setAccessibleDescription(QStringLiteral("frmSizes"));
    setWindowTitle(QStringLiteral("Size Ranges"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Only builds the widgets. The look of the Set column and the up-down limits follow with the
    // first window activation.
    buildLayout();
}

void frmSizes::buildLayout()
{
    m_radioGroup = new QGroupBox(QStringLiteral("Select Size Ranges"), this);
    name(m_radioGroup, QStringLiteral("RadioGroup1"), QStringLiteral("Select Size Ranges"));
    m_radioButtons = new QButtonGroup(this);
    const QStringList items{QStringLiteral("High End - (2,9,10,11,13,14,15,16,17)"),
                            QStringLiteral("Low End - (2,3,4,5,6,7,8,9,10)"), QStringLiteral("User Definable")};
    auto *itemLayout = new QVBoxLayout(m_radioGroup);
    // The loop index becomes the button id, which ItemIndex() returns. Other methods test for 0, 1
    // and 2, so the order of the items must match them.
    for (int i = 0; i < 3; ++i) {
        auto *item = new QRadioButton(items[i], m_radioGroup);
        item->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        item->setAccessibleName(items[i]);
        itemLayout->addWidget(item);
        m_radioButtons->addButton(item, i);
        m_items[static_cast<std::size_t>(i)] = item;
    }
    // One item is checked from the start and the group is exclusive, so ItemIndex() does not
    // return -1. Checking in code does not emit idClicked.
    m_items[0]->setChecked(true);
    connect(m_radioButtons, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });

    // The designed sizes are the least; a wider font widens the radio group
    // until its items show in full, and the rest of the dialog follows.
    const QSize wanted = m_radioGroup->sizeHint();
    // A size hint of 300 by 95 gives dx 41, dy 6 and ox 20: the dialog becomes 312 by 299 and the
    // group 300 by 95. A smaller hint gives 0 and keeps the designed size.
    const int dx = qMax(0, wanted.width() - 259);
    const int dy = qMax(0, wanted.height() - 89);
    const int ox = dx / 2; // the columns and buttons stay centred
    setFixedSize(271 + dx, 293 + dy);
    m_radioGroup->setGeometry(6, 8, 259 + dx, 89 + dy);

    auto *panel = new QFrame(this);
    name(panel, QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(2);
    panel->setGeometry(6, 100 + dy, 259 + dx, 157);

    auto makeLabel = [panel, ox](const QString &objectName, const QString &text, int x, int y, int w) {
        auto *l = new QLabel(text, panel);
        name(l, objectName);
        // A width of -1, as the row numbers pass, lets the label take the size of its text.
        if (w > 0)
            l->setGeometry(x + ox, y, w, 15);
        else {
            l->move(x + ox, y);
            l->adjustSize();
        }
        return l;
    };
    makeLabel(QStringLiteral("Label10"), QStringLiteral("Read"), 21, 4, 37);
    makeLabel(QStringLiteral("Label11"), QStringLiteral("Set"), 62, 4, 45);
    makeLabel(QStringLiteral("Label12"), QStringLiteral("Read"), 142, 4, 37);
    makeLabel(QStringLiteral("Label13"), QStringLiteral("Set"), 183, 4, 45);

    for (int row = 1; row <= 9; ++row) {
        const auto i = static_cast<std::size_t>(row - 1);
        const int top = rowTop(row);
        const bool left = leftColumn(row);
        makeLabel(QStringLiteral("Label%1").arg(row), QStringLiteral("%1.").arg(row), left ? 11 : 132, top + 4, -1);

        auto *read = new TPBEdit(panel);
        name(read, QStringLiteral("Read%1").arg(row), QStringLiteral("Size %1 read").arg(row));
        read->setGeometry((left ? 21 : 142) + ox, top, 37, 23);
        read->setReadOnly(true);
        read->setFocusPolicy(Qt::ClickFocus); // no tab stop
        {
            QPalette p = read->palette();
            p.setColor(QPalette::Base, kTeal);
            p.setColor(QPalette::Text, Qt::white);
            read->setPalette(p);
        }
        setBold(read, true);
        m_read[i] = read;

        auto *set = new TPBEdit(panel);
        name(set, QStringLiteral("Set%1").arg(row), QStringLiteral("Size %1 to set").arg(row));
        set->setGeometry((left ? 62 : 183) + ox, top, 45, 23);
        setBase(set, kSilver);
        set->setEnabled(false);
        // A number is needed here because the limits are computed from these texts. With nine
        // zeros, rows 1 to 8 get the limits 1 to -1 and cannot step, while row 9 gets 1 to 400.
        set->setText(QStringLiteral("0"));
        m_set[i] = set;

        auto *upDown = new TUpDown(panel);
        name(upDown, QStringLiteral("UpDown%1").arg(row), QStringLiteral("Size %1 up-down").arg(row));
        upDown->setGeometry((left ? 107 : 228) + ox, top, 15, 23);
        upDown->setAssociate(set);
        // The row is captured by value, since the loop variable is gone when the signal arrives.
        connect(upDown, &TUpDown::clicked, this, [this, row] { UpDownClick(row); });
        m_upDown[i] = upDown;
    }

    auto makeButton = [this, ox, dy](const QString &caption, const QString &objectName, const QString &accessibleName,
                                     int x) {
        auto *b = new QPushButton(caption, this);
        name(b, objectName, accessibleName);
        b->setGeometry(x + ox, 263 + dy, 75, 25);
        // Enter in a Set box must not press a button; on a focused button it does.
        b->setAutoDefault(false);
        enterPressesButton(b);
        return b;
    };
    m_button1 = makeButton(QStringLiteral("&Read"), QStringLiteral("Button1"), QStringLiteral("Read"), 17);
    m_button2 = makeButton(QStringLiteral("&Set"), QStringLiteral("Button2"), QStringLiteral("Set"), 99);
    m_button3 = makeButton(QStringLiteral("&Close"), QStringLiteral("Button3"), QStringLiteral("Close"), 181);
    connect(m_button1, &QPushButton::clicked, this, &frmSizes::GetReadSizes);
    connect(m_button2, &QPushButton::clicked, this, &frmSizes::Button2Click);
    // Esc reaches reject() through QDialog itself.
    connect(m_button3, &QPushButton::clicked, this, &QDialog::reject);
}

int frmSizes::ItemIndex() const
{
    return m_radioButtons->checkedId();
}

void frmSizes::setItemIndex(int index)
{
    // The index must be 0 to 2; it is not checked. As no idClicked follows, the Set column keeps
    // its look until RadioGroup1Click or the next activation.
    m_items[static_cast<std::size_t>(index)]->setChecked(true);
}

// --- Set column ----------------------------------------------------------------

void frmSizes::RadioGroup1Click()
{
    setUpSetColumn(true);
}

void frmSizes::editclick()
{
    setUpSetColumn(true);
}

void frmSizes::SetUpDown()
{
    setUpDownLimits(true);
}

void frmSizes::setUpSetColumn(bool reportConversionErrors)
{
    // Choosing a preset only locks and greys the boxes. Their texts stay as they are until Set
    // puts the preset's numbers in.
    const bool userDefinable = ItemIndex() == 2;
    for (int row = 1; row <= 9; ++row) {
        TPBEdit *set = Set(row);
        if (userDefinable) {
            setBase(set, QGuiApplication::palette().color(QPalette::Base));
            set->setReadOnly(false);
            setBold(set, true);
            set->setEnabled(true);
            UpDown(row)->setEnabled(true);
        } else {
            setBase(set, kSilver);
            set->setReadOnly(true);
            UpDown(row)->setEnabled(false);
            set->setEnabled(false);
            setBold(set, false);
        }
    }
    setUpDownLimits(reportConversionErrors);
}

bool frmSizes::setValue(int row, bool report, int *value)
{
    // Reads the box, despite the name. On failure *value is left unchanged, so callers must check
    // the result before using it.
    const QString text = Set(row)->text();
    const auto v = strictInt(text);
    if (!v) {
        if (report)
            m_services.messages.error(notValidInteger(text));
        return false;
    }
    *value = *v;
    return true;
}

void frmSizes::setUpDownLimits(bool report)
{
    // Row order, minimum before maximum; a text that does not convert stops
    // here and the remaining limits keep their earlier values.
    for (int row = 1; row <= 9; ++row) {
        int value = 0;
        if (row == 1) {
            UpDown(row)->setMin(1);
        } else {
            if (!setValue(row - 1, report, &value))
                return;
            // Limits keep the sizes strictly rising. With 11, 13 and 14 in rows 4 to 6, row 5 may
            // go from 12 to 13.
            UpDown(row)->setMin(value + 1);
        }
        if (row == 9) {
            UpDown(row)->setMax(400);
        } else {
            // With a bad text in row 4 the pass ends here at row 3, after its new minimum but
            // before its maximum. Ending at the first bad text also means one message per pass,
            // not one for each neighbour.
            if (!setValue(row + 1, report, &value))
                return;
            UpDown(row)->setMax(value - 1);
        }
    }
}

void frmSizes::UpDownClick(int row)
{
    Set(row)->setFocus(Qt::OtherFocusReason);
}

// --- Read and Set ----------------------------------------------------------------

void frmSizes::GetReadSizes()
{
    // HandleSizes takes no argument, so this flag marks the read as asked for by the dialog and
    // has to be set first.
    m_services.state.SizeReadRequested = true;
    m_sizes.HandleSizes();
}

void frmSizes::DisplayReadSizes()
{
    const SharedState &s = m_services.state;
    for (int row = 1; row <= 9; ++row) {
        const int size = s.CurrentSizes[row];
        // Zero stands for no size, which is what clearcurrthreshs leaves, and is shown as an empty
        // box.
        Read(row)->setText(size == 0 ? QString() : QString::number(size));
    }
}

void frmSizes::clearcurrthreshs()
{
    m_services.state.CurrentSizes.fill(0);
}

void frmSizes::Button2Click()
{
    ThisAddressOnly();
}

void frmSizes::ThisAddressOnly()
{
    SharedState &s = m_services.state;
    // Cleared first so that old and new sizes do not mix: if row 4 does not convert, entries 1 to
    // 3 hold the typed sizes and 4 to 9 are zero.
    clearcurrthreshs();
    const int item = ItemIndex();
    if (item == 0 || item == 1) {
        const auto &preset = item == 0 ? HighEndSizes : LowEndSizes;
        for (int row = 1; row <= 9; ++row) {
            s.CurrentSizes[row] = preset[static_cast<std::size_t>(row - 1)];
            // The boxes take the preset too, so a later change to User Definable starts from these
            // numbers.
            Set(row)->setText(QString::number(preset[static_cast<std::size_t>(row - 1)]));
        }
    } else {
        for (int row = 1; row <= 9; ++row) {
            int value = 0;
            // A typed size that is not a whole number: nothing is written, no tone.
            if (!setValue(row, true, &value)) {
                m_ranges.reportNotWritten();
                return;
            }
            s.CurrentSizes[row] = value;
        }
    }
    // SetThreshs returns without touching this flag when the first block is not acknowledged; a
    // true left from an earlier write would then sound the success tone.
    s.SizesWritten = false;
    m_ranges.SetThreshs();
    m_services.tone.Sound(s.SizesWritten ? Signal::Success : Signal::Failure);
}

// --- window events ---------------------------------------------------------------

void frmSizes::FormClose()
{
    // The device check re-labels the channel headings with what the counter now holds.
    m_check.updatecomm(m_services.state.CurrentAddress);
}

void frmSizes::done(int result)
{
    // The Close button, Escape and the close box all arrive here through reject(). The dialog is
    // not deleted, because SharedState still points to it.
    FormClose();
    QDialog::done(result);
}

bool frmSizes::event(QEvent *event)
{
    // Conversion errors stay silent here. Closing a message box activates this window again, so
    // reporting from this place could bring up the same message without end.
    if (event->type() == QEvent::WindowActivate)
        setUpSetColumn(false);
    return QDialog::event(event);
}

void frmSizes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Comes after the base class, which may move the dialog when it is shown.
    centreOnScreen(this);
}

} // namespace mirovex
