/*
 * Builds a fixed-size window in code, with its controls at absolute pixel positions, and offers
 * operations that switch those controls in groups. The constructor lays out the widgets and the F1
 * shortcut but leaves the device library and the shared state alone; FormCreate, run afterwards,
 * calls the library, resets the state and locks the entry boxes. Updatebuttonstatus then derives
 * the buttons from the shared state, while the disable, readonly and thresh operations reach the
 * boxes through forEditGroups. Status texts go through StatusPanels, whose change hook writes them
 * to the session log. Closing and activation are passed on as signals.
 */
#include "MainWindow.h"

#include "AboutDialog.h"
#include "AppServices.h"
#include "ButtonKeys.h"
#include "PBEdit.h"
#include "Placement.h"
#include "SharedState.h"
#include "WidgetColours.h"
#include "device/records/AppSettings.h"

#include "device/bus/DeviceLibrary.h"
#include "device/bus/SessionLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QShortcut>

namespace mirovex {

namespace {

const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kPaleBlue(223, 223, 255);
const QColor kPurple(128, 0, 128);
const QColor kTeal(0, 128, 128);

// Sized in pixels rather than points, because the text has to fit boxes whose geometry is fixed in
// pixels too.
QFont arial(int pixels, bool bold = true)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The object name doubles as the accessible description, so accessibility tools can find a widget
// by it. An empty accessible name is left unset.
void name(QWidget *w, const QString &objectName, const QString &accessibleName = {})
{
    w->setObjectName(objectName);
    w->setAccessibleDescription(objectName);
    if (!accessibleName.isEmpty())
        w->setAccessibleName(accessibleName);
}

QFrame *bevelPanel(QWidget *parent, int x, int y, int w, int h)
{
    auto *panel = new QFrame(parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(x, y, w, h);
    return panel;
}

// A positive width gives a centred caption in a box 15 pixels high, as used above a field; the
// default of -1 places the text at x, y and lets it take its natural size.
QLabel *label(QWidget *parent, const QString &text, int x, int y, int w = -1, const QColor &color = Qt::black)
{
    auto *l = new QLabel(text, parent);
    l->setFont(arial(12));
    setEnabledColour(l, QPalette::WindowText, color);
    if (w > 0) {
        l->setGeometry(x, y, w, 15);
        l->setAlignment(Qt::AlignCenter);
    } else {
        l->move(x, y);
        // Measures the text with the current font, so the font has to be set before this.
        l->adjustSize();
    }
    return l;
}

QLabel *heading(QWidget *parent, const QString &text, int x, int y)
{
    return label(parent, text, x, y, -1, kMaroon);
}

void styleBox(TPBEdit *box, const QColor &text = kNavy)
{
    box->setFont(arial(13));
    box->setAlignment(Qt::AlignCenter);
    setEnabledColour(box, QPalette::Text, text);
}

// Black means no colour of its own: the palette is then left as the style gives it. Each button
// made here also answers Enter when focused.
QPushButton *button(QWidget *parent, const QString &caption, const QString &objectName, const QString &accessibleName,
                    int x, int y, int w, int h, const QColor &color = Qt::black)
{
    auto *b = new QPushButton(caption, parent);
    name(b, objectName, accessibleName);
    b->setGeometry(x, y, w, h);
    if (color != Qt::black)
        setEnabledColour(b, QPalette::ButtonText, color);
    enterPressesButton(b);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------

frmMain::frmMain(AppServices &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("frmMain"));
    setAccessibleDescription(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Mirovex"));
    // CustomizeWindowHint drops the default title bar hints, so only the ones listed here apply.
    // There is no maximize button, which suits the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The height is the 401 pixels of Panel1 plus the 22 of the status bar below it.
    setFixedSize(659, 423);
    centreOnScreen(this);
    buildLayout();
    // In every state, polling included; a modal dialog keeps it from its window.
    auto *about = new QShortcut(QKeySequence(Qt::Key_F1), this);
    about->setObjectName(QStringLiteral("AboutKey"));
    connect(about, &QShortcut::activated, this, &frmMain::showAbout);
}

void frmMain::showAbout()
{
    // Lives on the stack for the length of the modal exec, so it is gone before the window that is
    // its parent can be destroyed normally.
    AboutDialog about(this, m_services);
    about.exec();
}

frmMain::~frmMain()
{
    // The override cursor belongs to the application, not to this window, so a window destroyed
    // while busy would leave the hourglass behind. When not busy this does nothing.
    setBusyCursor(false);
}

// The cast holds only for 8 to 13: buildLayout creates those as TPBNumEdit, but Edit1 to Edit7 as
// plain TPBEdit. The assertion checks this in debug builds only, so callers must keep to the
// range.
TPBNumEdit *frmMain::NumEdit(int n) const
{
    Q_ASSERT(n >= 8 && n <= 13);
    return static_cast<TPBNumEdit *>(m_edit[static_cast<std::size_t>(n - 1)]);
}

void frmMain::buildLayout()
{
    auto *base = new QWidget(this);
    base->setObjectName(QStringLiteral("Panel1"));
    base->setGeometry(0, 0, 659, 401);

    // Address panel
    auto *addressPanel = bevelPanel(base, 2, 2, 538, 80);
    heading(addressPanel, QStringLiteral("Address"), 8, 4);
    for (int i = 0; i < 14; ++i) {
        // Two rows of seven. Address 8, for example, has i = 7, so it starts the second row at x =
        // 20, y = 50. Tag and shown value are both the 1-based number, while the array index is
        // one less.
        auto *addr = new TPBNumEdit(addressPanel);
        const int n = i + 1;
        name(addr, QStringLiteral("Addr%1").arg(n), QStringLiteral("Address button %1").arg(n));
        addr->setGeometry(20 + (i % 7) * 73, i < 7 ? 22 : 50, 60, 24);
        styleBox(addr, Qt::black);
        addr->setTag(n);
        addr->setValue(n);
        paintAddress(addr, false);
        m_addr[static_cast<std::size_t>(i)] = addr;
    }

    // Command panel
    auto *commandPanel = bevelPanel(base, 544, 2, 112, 80);
    m_btnScan = button(commandPanel, QStringLiteral("&Scan"), QStringLiteral("btnScan"), QStringLiteral("Scan"), 6, 4,
                       100, 24, kMaroon);
    m_btnSize = button(commandPanel, QStringLiteral("S&ize Ranges"), QStringLiteral("btnSize"),
                       QStringLiteral("Size Ranges"), 6, 28, 100, 24, kMaroon);
    m_btnOptions = button(commandPanel, QStringLiteral("Options"), QStringLiteral("btnOptions"),
                          QStringLiteral("Options"), 6, 52, 100, 24, kMaroon);
    // Starts disabled like Poll, Stop and the five threshold buttons, which matches what
    // Updatebuttonstatus gives while no device is ready and polling is off.
    m_btnSize->setEnabled(false);

    // Counts panel
    auto *countsPanel = bevelPanel(base, 2, 84, 655, 62);
    countsPanel->setObjectName(QStringLiteral("CountsPanel"));
    m_countsPanel = countsPanel;
    heading(countsPanel, QStringLiteral("Particle Counts"), 6, 2);
    for (int i = 0; i < 9; ++i) {
        // The ninth column is the Comp pair. It shares the layout of the eight channels but is
        // kept in members of its own, so Ch(n) and Chan(n) reach 1 to 8 only.
        const bool comp = i == 8;
        const QString caption = comp ? QStringLiteral("Comp") : QStringLiteral("Ch%1").arg(i + 1);
        auto *ch = label(countsPanel, caption, 60 + i * 64, 18, 54);
        ch->setObjectName(caption);
        ch->setAccessibleDescription(caption);
        auto *value = new QLabel(countsPanel);
        const QString valueName = comp ? QStringLiteral("ChanComp") : QStringLiteral("Chan%1").arg(i + 1);
        value->setObjectName(valueName);
        value->setAccessibleDescription(valueName);
        value->setGeometry(60 + i * 64, 34, 54, 23);
        value->setAlignment(Qt::AlignCenter);
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        // Without this the label would let the panel behind it show through, and the navy Window
        // colour set below would not appear.
        value->setAutoFillBackground(true);
        value->setFont(arial(16));
        setEnabledColour(value, QPalette::Window, kNavy);
        setEnabledColour(value, QPalette::WindowText, kPaleBlue);
        if (comp) {
            m_comp = ch;
            m_chanComp = value;
        } else {
            m_ch[static_cast<std::size_t>(i)] = ch;
            m_chan[static_cast<std::size_t>(i)] = value;
        }
    }

    // Threshold panel
    auto *threshPanel = bevelPanel(base, 2, 148, 655, 100);
    threshPanel->setObjectName(QStringLiteral("ThreshPanel"));
    m_threshPanel = threshPanel;
    heading(threshPanel, QStringLiteral("Thresholds (mV's)"), 6, 2);
    m_button[0] = button(threshPanel, QStringLiteral("Write v3.0"), QStringLiteral("Button1"),
                         QStringLiteral("Write v3.0"), 6, 20, 80, 24);
    m_button[1] = button(threshPanel, QStringLiteral("Write v4.0"), QStringLiteral("Button2"),
                         QStringLiteral("Write v4.0"), 6, 46, 80, 24);
    m_button[2] = button(threshPanel, QStringLiteral("Read Cal"), QStringLiteral("Button3"), QStringLiteral("Read Cal"),
                         6, 72, 80, 24);
    for (int i = 0; i < 16; ++i) {
        const int n = i + 1;
        const int size = threshSize(n);
        // Two rows of eight, 40 pixels apart. Threshold 9 has i = 8, so it returns to x = 92 in
        // row 1, with its caption at y = 58 and its box at y = 73.
        const int x = 92 + (i % 8) * 54;
        const int row = i < 8 ? 0 : 1;
        label(threshPanel, QString::number(size), x, 18 + row * 40, 50);
        auto *box = new TPBNumEdit(threshPanel);
        name(box, QStringLiteral("Thresh%1").arg(n), QStringLiteral("Threshold for size %1").arg(size));
        box->setGeometry(x, 33 + row * 40, 50, 23);
        styleBox(box);
        box->setMaxLength(5);
        // The largest value has five digits, in step with the maximum length above.
        box->setMaxValue(62500);
        box->setTag(n);
        m_thresh[static_cast<std::size_t>(i)] = box;
    }
    auto *separator = new QFrame(threshPanel);
    separator->setGeometry(526, 14, 2, 82);
    separator->setAutoFillBackground(true);
    setEnabledColour(separator, QPalette::Window, QColor(192, 192, 192));

    label(threshPanel, QStringLiteral("Last"), 534, 18, 50);
    m_threshLast = new TPBNumEdit(threshPanel);
    name(m_threshLast, QStringLiteral("ThreshLast"), QStringLiteral("Last threshold"));
    m_threshLast->setGeometry(534, 33, 50, 23);
    styleBox(m_threshLast, Qt::yellow);
    // Display only. forEditGroups does not include this box, so none of the group operations makes
    // it writable.
    m_threshLast->setReadOnly(true);
    setEnabledColour(m_threshLast, QPalette::Base, kPurple);
    label(threshPanel, QStringLiteral("Size"), 590, 18, 40);
    m_threshCSize = new TPBNumEdit(threshPanel);
    name(m_threshCSize, QStringLiteral("ThreshCSize"), QStringLiteral("Size"));
    m_threshCSize->setGeometry(590, 33, 40, 23);
    styleBox(m_threshCSize);
    m_threshCSize->setMaxLength(3);
    m_threshCSize->setMinValue(1);
    m_threshCSize->setMaxValue(400);
    m_threshCSize->setValue(1);
    label(threshPanel, QStringLiteral("Thresh"), 534, 58, 50);
    m_threshCustom = new TPBNumEdit(threshPanel);
    name(m_threshCustom, QStringLiteral("ThreshCustom"), QStringLiteral("Threshold"));
    m_threshCustom->setGeometry(534, 73, 50, 23);
    styleBox(m_threshCustom);
    // Outside the 1 to 16 of the numbered thresholds, so the tag alone tells this box from them.
    m_threshCustom->setTag(999);
    m_threshCustom->setMaxLength(5);
    m_threshCustom->setMaxValue(99999);
    m_threshCustom->setValue(160);
    m_button[3] = button(threshPanel, QStringLiteral("R"), QStringLiteral("Button4"), QStringLiteral("Read cell"), 590,
                         73, 20, 23);
    m_button[4] = button(threshPanel, QStringLiteral("W"), QStringLiteral("Button5"), QStringLiteral("Write cell"), 612,
                         73, 20, 23);
    for (auto *b : m_button)
        b->setEnabled(false);

    // Auxiliary panel
    auto *auxPanel = bevelPanel(base, 2, 250, 290, 60);
    heading(auxPanel, QStringLiteral("Auxilary Inputs"), 6, 2);
    const QStringList auxCaptions{QStringLiteral("AuxInA"), QStringLiteral("AuxInB"), QStringLiteral("AuxInC"),
                                  QStringLiteral("AuxInD")};
    for (int i = 0; i < 4; ++i) {
        label(auxPanel, auxCaptions[i], 10 + i * 70, 16, 60);
        auto *box = new TPBEdit(auxPanel);
        name(box, QStringLiteral("Edit%1").arg(i + 1), auxCaptions[i]);
        box->setGeometry(10 + i * 70, 32, 60, 24);
        styleBox(box);
        m_edit[static_cast<std::size_t>(i)] = box;
    }

    // Status panel
    auto *statusPanel = bevelPanel(base, 296, 250, 361, 60);
    const QStringList statusCaptions{QStringLiteral("Cell"), QStringLiteral("Backwash"), QStringLiteral("Flow Alarm")};
    for (int i = 0; i < 3; ++i) {
        label(statusPanel, statusCaptions[i], 15 + i * 110, 10, 100);
        auto *box = new TPBEdit(statusPanel);
        name(box, QStringLiteral("Edit%1").arg(i + 5), statusCaptions[i]);
        box->setGeometry(30 + i * 110, 28, 70, 24);
        styleBox(box);
        // Edit5 to Edit7 follow the four auxiliary boxes, hence the offset of 4 into the shared
        // array.
        m_edit[static_cast<std::size_t>(i) + 4] = box;
    }

    // Parameter panel: Period, Freq, Noise, Address, Flow, Index
    auto *paramPanel = bevelPanel(base, 2, 312, 460, 87);
    // Box numbers in the order they appear from left to right, which is not numeric order. The
    // loop index sets the position and n sets the name and array slot: i = 0 puts Edit12 at x = 10
    // and stores it in m_edit[11].
    const int paramBoxes[6] = {12, 8, 9, 10, 11, 13};
    const QStringList paramCaptions{QStringLiteral("Period"),  QStringLiteral("Freq"), QStringLiteral("Noise"),
                                    QStringLiteral("Address"), QStringLiteral("Flow"), QStringLiteral("Index")};
    for (int i = 0; i < 6; ++i) {
        label(paramPanel, paramCaptions[i], 10 + i * 74, 18, 64);
        auto *box = new TPBNumEdit(paramPanel);
        const int n = paramBoxes[i];
        name(box, QStringLiteral("Edit%1").arg(n), paramCaptions[i]);
        box->setGeometry(10 + i * 74, 36, 64, 24);
        styleBox(box);
        // Only the Address box gets a range and a length here; three digits are enough for its
        // maximum of 255.
        if (n == 10) {
            box->setMinValue(1);
            box->setMaxValue(255);
            box->setMaxLength(3);
        }
        m_edit[static_cast<std::size_t>(n - 1)] = box;
    }

    // Control panel
    auto *controlPanel = bevelPanel(base, 466, 312, 191, 87);
    m_btnPoll =
        button(controlPanel, QStringLiteral("Po&ll"), QStringLiteral("btnPoll"), QStringLiteral("Poll"), 6, 28, 56, 30);
    m_btnStop =
        button(controlPanel, QStringLiteral("Stop"), QStringLiteral("btnStop"), QStringLiteral("Stop"), 68, 28, 56, 30);
    m_btnExit = button(controlPanel, QStringLiteral("E&xit"), QStringLiteral("btnExit"), QStringLiteral("Exit"), 130,
                       28, 56, 30);
    m_btnPoll->setEnabled(false);
    m_btnStop->setEnabled(false);

    m_statusBar = new StatusPanels(this);
    // The log is looked up at each change: a test may hand one in later.
    m_statusBar->setChangeHook([this](int panel, const QString &text) {
        if (m_services.log)
            m_services.log->write(QStringLiteral("STATUS %1 %2").arg(panel).arg(SessionLog::quoted(text)));
    });
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setAccessibleDescription(QStringLiteral("StatusBar1"));
    m_statusBar->setGeometry(0, 401, 659, 22);
}

// Must run after the constructor, since it clears boxes that buildLayout creates. ThreshCustom and
// ThreshCSize keep their starting values of 160 and 1.
void frmMain::FormCreate()
{
    SharedState &s = m_services.state;
    s.LinkHandle = m_services.library.InitializePC();
    s.SamplingNoted = false;
    s.SlotThresholds = {};
    s.SlotLastThresholds = {};
    s.DeviceReady = false;
    for (int n = 1; n <= 16; ++n)
        Thresh(n)->clear();
    for (int n = 1; n <= 13; ++n)
        Edit(n)->clear();
    m_threshLast->clear();
    s.ScanAddress = 0;
    s.CalStep = 1;
    // This 9 is a point size, unlike the pixel sizes that arial() sets.
    QFont statusFont(QStringLiteral("Arial"), 9);
    statusFont.setBold(true);
    m_statusBar->setFont(statusFont);
    // Together these leave Edit1 to Edit13, the sixteen thresholds and the two custom boxes both
    // read-only and disabled. The address boxes are not touched.
    disabletrue();
    threshtrue();
}

// --- status line ------------------------------------------------------------

QString frmMain::statusText(int panel) const
{
    return m_statusBar->panelText(panel);
}

void frmMain::setStatusText(int panel, const QString &text)
{
    m_statusBar->setPanelText(panel, text);
}

void frmMain::DisplayAction(Action code)
{
    setStatusText(0, actionText(code));
}

// --- control states -----------------------------------------------------------

void frmMain::Updatebuttonstatus(QObject *)
{
    // The sender is ignored: the result depends on the shared state alone, so whoever changes
    // PollingOn, CalBusy or DeviceReady has to call this for the buttons to follow. Exit is not
    // touched.
    const SharedState &s = m_services.state;
    const bool idle = !s.PollingOn && !s.CalBusy;
    m_btnScan->setEnabled(idle);
    m_btnOptions->setEnabled(idle);
    m_btnStop->setEnabled(s.PollingOn);
    // These follow DeviceReady alone; neither polling nor a running calibration changes them here.
    for (QPushButton *b : {m_btnPoll, m_btnSize, m_button[0], m_button[1], m_button[2], m_button[3], m_button[4]})
        b->setEnabled(s.DeviceReady);
    // Changes only the read-only flag. Whether a box is enabled, and its cursor, stay as the group
    // operations last left them.
    for (auto *edit : m_edit)
        edit->setReadOnly(!s.DeviceReady);
}

namespace {
void setCursorFor(QWidget *w, bool noEntry)
{
    w->setCursor(noEntry ? TPBEdit::NoEntryCursor : TPBEdit::NormalCursor);
}
} // namespace

// Calls apply(box, isEdit) on each box of the chosen groups. isEdit is true only for Edit1 to
// Edit13, which lets one callback treat them differently from the others. The custom group is
// ThreshCustom and ThreshCSize.
template<typename F> void frmMain::forEditGroups(bool edits, bool threshs, bool addrs, bool custom, F apply)
{
    if (edits)
        for (auto *w : m_edit)
            apply(w, true);
    if (threshs)
        for (auto *w : m_thresh)
            apply(w, false);
    if (addrs)
        for (auto *w : m_addr)
            apply(w, false);
    if (custom) {
        apply(m_threshCustom, false);
        apply(m_threshCSize, false);
    }
}

void frmMain::disablefalse()
{
    // Only the Edit boxes are enabled again. After threshtrue, the thresholds become writable here
    // but stay disabled until threshfalse runs.
    forEditGroups(true, true, false, true, [](TPBEdit *w, bool isEdit) {
        w->setReadOnly(false);
        if (isEdit)
            w->setEnabled(true);
        setCursorFor(w, false);
    });
}

void frmMain::disabletrue()
{
    forEditGroups(true, true, false, true, [](TPBEdit *w, bool isEdit) {
        w->setReadOnly(true);
        if (isEdit)
            w->setEnabled(false);
        setCursorFor(w, true);
    });
}

void frmMain::readonlyfalse()
{
    // Unlike the disable pair, this one and readonlytrue include the address boxes and leave the
    // enabled state of every box alone.
    forEditGroups(true, true, true, true, [](TPBEdit *w, bool) {
        w->setReadOnly(false);
        setCursorFor(w, false);
    });
}

void frmMain::readonlytrue()
{
    forEditGroups(true, true, true, true, [](TPBEdit *w, bool) {
        w->setReadOnly(true);
        setCursorFor(w, true);
    });
}

void frmMain::threshfalse()
{
    // Enabling does not lift read-only: after FormCreate a threshold needs this as well as
    // disablefalse or readonlyfalse before it accepts typing.
    forEditGroups(false, true, false, true, [](TPBEdit *w, bool) {
        w->setEnabled(true);
        setCursorFor(w, false);
    });
}

void frmMain::threshtrue()
{
    forEditGroups(false, true, false, true, [](TPBEdit *w, bool) {
        w->setEnabled(false);
        setCursorFor(w, true);
    });
}

void frmMain::ClearParams()
{
    // Restores the channel captions as well as emptying the values, so a caption set elsewhere
    // does not outlive its reading. ThreshLast, the two custom boxes and the address boxes keep
    // their contents.
    for (int n = 1; n <= 8; ++n) {
        Ch(n)->setText(QStringLiteral("Ch%1").arg(n));
        Chan(n)->clear();
    }
    m_chanComp->clear();
    for (int n = 1; n <= 16; ++n)
        Thresh(n)->clear();
    m_comp->setText(QStringLiteral("Comp"));
    for (int n = 1; n <= 13; ++n)
        Edit(n)->clear();
}

void frmMain::setBusyCursor(bool busy)
{
    // Qt keeps override cursors on a stack, and each one set needs one restore. Ignoring a
    // repeated request keeps this window to a single entry: true, true, false pushes once and pops
    // once.
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void frmMain::paintAddress(TPBNumEdit *button, bool selectedAnswering)
{
    setEnabledColour(button, QPalette::Base, selectedAnswering ? kTeal : QColor(Qt::white));
    setEnabledColour(button, QPalette::Text, selectedAnswering ? QColor(Qt::white) : QColor(Qt::black));
}

// --- window events --------------------------------------------------------------

void frmMain::closeEvent(QCloseEvent *event)
{
    // Emitted before the event is accepted, so directly connected slots finish their work while
    // the window still exists and is open. The close is not refused here.
    emit closing();
    event->accept();
}

bool frmMain::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        emit activated();
    // The base class still handles the activation; the signal only announces it beforehand.
    return QWidget::event(event);
}

} // namespace mirovex
