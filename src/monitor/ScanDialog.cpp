/*
 * Runs the modal window in which an RS485 port is scanned for counters. The first window
 * activation starts a scan by itself: buttscanClick resets the shared scan state and starts a
 * repeating 100 ms timer, and each timeout hands one probe to BusScan. Control between the two
 * goes through SharedState, where RunMode tells whether a scan is on. Closing by button, Escape or
 * close box ends in done(), which runs the clean-up once, has the device check run for the current
 * address and lets the dialog delete itself.
 */
#include "ScanDialog.h"

#include "BusScan.h"
#include "DeviceCheck.h"

#include "shell/ButtonKeys.h"
#include "shell/PBEdit.h"
#include "shell/Placement.h"
#include "shell/SharedState.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace mirovex {

namespace {

constexpr int kMinimumWidth = 215;
constexpr int kHeight = 109;
// What a window manager puts beside a title: the window icon and up to three
// title buttons with their padding.
constexpr int kTitleDecoration = 96;

// Wide enough for the title in a bold title font, never below the designed width.
int dialogWidth(const QString &title)
{
    // The style's real title font is unknown, so bold is assumed as the wider case. A title of 100
    // pixels gives 196 and the minimum of 215 wins; one of 140 pixels gives 236.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return qMax(kMinimumWidth, QFontMetrics(font).horizontalAdvance(title) + kTitleDecoration);
}

void name(QWidget *w, const QString &objectName, const QString &accessibleName = {})
{
    w->setObjectName(objectName);
    w->setAccessibleDescription(objectName);
    if (!accessibleName.isEmpty())
        w->setAccessibleName(accessibleName);
}
} // namespace

frmscan::frmscan(const ScanView &view, BusScan &scan, DeviceCheck &check, SharedState &state)
    : QDialog(view.window), m_view(view), m_scan(scan), m_check(check), m_state(state)
{
    setObjectName(QStringLiteral("frmscan"));
    setAccessibleDescription(QStringLiteral("frmscan"));
    setWindowTitle(QStringLiteral("Scan Com Port - RS485"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Must come before buildLayout(), which takes its right-hand positions from width().
    setFixedSize(dialogWidth(windowTitle()), kHeight);
    buildLayout();

    m_scanTimer = new QTimer(this);
    m_scanTimer->setObjectName(QStringLiteral("ScanTimer"));
    m_scanTimer->setInterval(100);
    // Never early: the counter gets its full 100 ms between two probes.
    m_scanTimer->setTimerType(Qt::PreciseTimer);
    connect(m_scanTimer, &QTimer::timeout, this, &frmscan::ScanTimerTimer);
}

void frmscan::buildLayout()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    const int w = width();
    panel->setGeometry(0, 0, w, kHeight);

    m_label2 = new QLabel(QStringLiteral("Scanning for Device:"), panel);
    name(m_label2, QStringLiteral("Label2"));
    QFont big = m_label2->font();
    big.setPixelSize(15);
    m_label2->setFont(big);
    m_label2->move(8, 8);
    m_label2->adjustSize();

    m_devicenum = new QLabel(panel);
    name(m_devicenum, QStringLiteral("devicenum"));
    m_devicenum->setFont(big);
    // QRect::right() is the last pixel inside the label, so adding 6 leaves a gap of 5 pixels. The
    // label must already have its final size from adjustSize().
    m_devicenum->setGeometry(m_label2->geometry().right() + 6, 8, 25, m_label2->height());

    m_label1 = new QLabel(QStringLiteral("Found:"), panel);
    name(m_label1, QStringLiteral("Label1"));
    m_label1->move(8, 32);
    m_label1->adjustSize();

    m_deviceFound = new QLabel(panel);
    // No accessible name of its own: a label then gives its shown text.
    name(m_deviceFound, QStringLiteral("DeviceFound"));
    m_deviceFound->setGeometry(8, 48, w - 16, 20);
    m_deviceFound->setFrameShape(QFrame::Panel);
    m_deviceFound->setFrameShadow(QFrame::Sunken);
    m_deviceFound->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A QLabel does not fill its background by default; without this the white Window colour set
    // below would not show.
    m_deviceFound->setAutoFillBackground(true);
    {
        QPalette p = m_deviceFound->palette();
        p.setColor(QPalette::Window, Qt::white);
        m_deviceFound->setPalette(p);
    }

    auto makeButton = [panel](const QString &caption, const QString &objectName, const QString &accessibleName, int x) {
        auto *b = new QPushButton(caption, panel);
        name(b, objectName, accessibleName);
        b->setGeometry(x, 76, 60, 25);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
        // one that does not have the focus.
        b->setAutoDefault(false);
        enterPressesButton(b);
        return b;
    };
    m_buttscan = makeButton(QStringLiteral("Scan"), QStringLiteral("buttscan"), QStringLiteral("Scan"), 8);
    // Centred between the outer buttons: at the minimum width of 215 it starts at 77 and ends
    // before 137, while Close starts at 146.
    m_buttstop = makeButton(QStringLiteral("Stop"), QStringLiteral("buttstop"), QStringLiteral("Stop"), (w - 60) / 2);
    m_buttexit = makeButton(QStringLiteral("&Close"), QStringLiteral("buttexit"), QStringLiteral("Close"), w - 69);
    connect(m_buttscan, &QPushButton::clicked, this, &frmscan::buttscanClick);
    connect(m_buttstop, &QPushButton::clicked, this, &frmscan::StopScan);
    connect(m_buttexit, &QPushButton::clicked, this, &frmscan::buttexitClick);
}

void frmscan::FormActivate()
{
    if (m_activated)
        return;
    // Set before the scan starts, so that an activation arriving during the start cannot begin a
    // second one.
    m_activated = true;
    m_buttstop->setEnabled(false);
    m_buttscan->setEnabled(true);
    m_buttexit->setEnabled(true);
    buttscanClick();
}

void frmscan::buttscanClick()
{
    // StopScan does not enable these buttons again. The entries are used without a null check, so
    // the view must supply all six.
    for (QPushButton *b : m_view.lockedByScan)
        b->setEnabled(false);
    SharedState &s = m_state;
    // The shared state is reset before scanStarted() and the timer, so the first probe finds
    // address 0, an empty list and RunMode set to scanning.
    s.ScanAddress = 0;
    s.FoundList = QStringLiteral("  ");
    s.RunMode = Run::Scanning;
    m_deviceFound->clear();
    m_buttstop->setEnabled(true);
    m_buttscan->setEnabled(false);
    m_buttexit->setEnabled(false);
    m_scan.scanStarted();
    // The first probe comes one interval later, not at once.
    m_scanTimer->start();
}

void frmscan::StopScan()
{
    // The probe already due still runs; it sees RunMode 0 and ends the scan.
    m_buttstop->setEnabled(false);
    m_buttexit->setEnabled(true);
    m_buttscan->setEnabled(true);
    m_state.RunMode = Run::Idle;
}

void frmscan::buttexitClick()
{
    // The close box goes straight to reject() and so leaves the focus alone; Escape clicks the
    // button and passes through here.
    m_view.Addr1->setFocus();
    reject();
}

void frmscan::ScanTimerTimer()
{
    m_scan.GetAddress();
}

void frmscan::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // RunMode has to be idle before the next two calls, so that neither works with a scan still
    // marked as running.
    StopScan();
    m_scan.dialogClosing();
    m_check.updatecomm(m_state.CurrentAddress);
    // Released: no probe may run once the dialog is gone.
    m_scanTimer->stop();
    // The dialog must live on the heap, and its creator may not use the pointer once control is
    // back in the event loop.
    deleteLater();
}

void frmscan::done(int result)
{
    FormClose();
    QDialog::done(result);
}

bool frmscan::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void frmscan::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // What "&Close" does, and only while it can be used: a running scan
        // ends by "Stop", not by a stray Escape.
        if (m_buttexit->isEnabled())
            m_buttexit->click();
        // Escape is used up even when Close is disabled, because QDialog's own handling would
        // reject() the dialog in the middle of a scan.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmscan::showEvent(QShowEvent *event)
{
    // The base class may place the dialog relative to its parent, so centring has to follow it.
    QDialog::showEvent(event);
    centreOnScreen(this);
}

} // namespace mirovex
