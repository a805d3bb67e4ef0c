/*
 * Lets the user edit the serial port, communication delay, link to the counters and two polling
 * and backup options, all kept in the program's settings and shared state. Building the dialog
 * creates the widgets, connects them and then loads the stored values, so the change handlers
 * already run during loading. The system's ports are added to the device list at the first show.
 * OK checks the delay and link fields before it writes anything, stores the settings, and finally
 * hands port and delay to the startup controller. What was loaded is remembered, so that an
 * unchanged link is not rewritten.
 */
#include "OptionsDialog.h"

#include "AboutDialog.h"
#include "AppServices.h"
#include "MessageService.h"
#include "PBEdit.h"
#include "Placement.h"
#include "SharedState.h"
#include "StartupController.h"
#include "device/records/AppSettings.h"
#include "device/records/Conversions.h"

#include "device/LinkFactory.h"
#include "device/links/SerialLink.h"
#include "device/protocol/DeviceOperations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mirovex {

namespace {

// The object name doubles as the accessible description, so a widget can be found by it through
// the accessibility interface too.
void nameWidget(QWidget *w, const QString &objectName, const QString &accessibleName)
{
    w->setObjectName(objectName);
    w->setAccessibleDescription(objectName);
    w->setAccessibleName(accessibleName);
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    return l;
}

const QString kSimLink = demoBusLink();
const QString kSerialLink = QStringLiteral("serial");
// A library link is stored as this prefix followed directly by the path: "library:/opt/x.so" is
// split after 8 characters into "/opt/x.so".
const QString kLibraryPrefix = QStringLiteral("library:");

} // namespace

// The dialog keeps references to `startup` and `services`, so both must outlive it. The widgets
// are children of the dialog and are deleted with it.
frmOptions::frmOptions(QWidget *window, StartupController &startup, AppServices &services)
    : QDialog(window), m_startup(startup), m_services(services)
{
    setObjectName(QStringLiteral("frmOptions"));
    setAccessibleDescription(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);

    caption(this, QStringLiteral("Com Port"), 16, 10, 188);
    m_com1 = new QComboBox(this);
    nameWidget(m_com1, QStringLiteral("COM1"), QStringLiteral("Com Port"));
    // Row 0 stands for COM 1. The device handling turns a row back into a port with index + 1, so
    // the list must stay gapless and start at port 1.
    for (int port = setting::ComPort.min; port <= setting::ComPort.max; ++port)
        m_com1->addItem(QStringLiteral("COM %1").arg(port));
    m_com1->setGeometry(16, 30, 188, 24);

    m_checkBox1 = new QCheckBox(QStringLiteral("Save communications port"), this);
    nameWidget(m_checkBox1, QStringLiteral("CheckBox1"), QStringLiteral("Save communications port"));
    m_checkBox1->setGeometry(16, 62, 188, 22);

    caption(this, QStringLiteral("Communication Delay"), 16, 94, 188);
    m_delay1 = new TPBNumEdit(this);
    nameWidget(m_delay1, QStringLiteral("Delay1"), QStringLiteral("Communication Delay"));
    m_delay1->setGeometry(16, 114, 80, 24);
    // These limits hold while typing. They set no lower bound, so Button2Click checks the whole
    // range again.
    m_delay1->setMaxLength(3);
    m_delay1->setMaxValue(setting::Delay.max);
    m_delay1->setDecimals(-1);
    m_delay1->setAlignment(Qt::AlignCenter);
    caption(this, QStringLiteral("(Default: %1 ms)").arg(setting::Delay.fallback), 16, 142, 188);

    caption(this, QStringLiteral("Link"), 16, 170, 40);
    m_linkNote = new QLabel(QStringLiteral("Takes effect at the next start"), this);
    m_linkNote->setObjectName(QStringLiteral("LinkNote"));
    m_linkNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = m_linkNote->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_linkNote->setFont(small);
    m_linkNote->setGeometry(56, 170, 148, 18);
    m_linkChoice = new QComboBox(this);
    nameWidget(m_linkChoice, QStringLiteral("LinkChoice"), QStringLiteral("Link"));
    // The order of these entries must match LinkIndex (0, 1, 2), because the row number is
    // compared with those constants.
    m_linkChoice->addItem(QStringLiteral("Simulated counters"));
    m_linkChoice->addItem(QStringLiteral("Serial port"));
    m_linkChoice->addItem(QStringLiteral("Device library"));
    m_linkChoice->setGeometry(16, 190, 188, 24);

    caption(this, QStringLiteral("Device Library"), 16, 222, 188);
    m_libraryPath = new QLineEdit(this);
    nameWidget(m_libraryPath, QStringLiteral("LibraryPath"), QStringLiteral("Device library path"));
    m_libraryPath->setGeometry(16, 242, 188, 24);

    caption(this, QStringLiteral("Device"), 16, 274, 188);
    m_device = new QComboBox(this);
    nameWidget(m_device, QStringLiteral("Device"), QStringLiteral("Device"));
    // Editable, so a device that the system does not list can be typed in. NoInsert keeps Enter
    // from adding the typed text to the list, where it would have no device name as its data.
    m_device->setEditable(true);
    m_device->setInsertPolicy(QComboBox::NoInsert);
    m_device->setGeometry(16, 294, 188, 24);

    caption(this, QStringLiteral("Baud Rate"), 16, 326, 188);
    m_baud = new QComboBox(this);
    nameWidget(m_baud, QStringLiteral("Baud"), QStringLiteral("Baud rate"));
    m_baud->setEditable(true);
    m_baud->setInsertPolicy(QComboBox::NoInsert);
    // These rates are suggestions; another one may be typed and is checked in checkLink.
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        m_baud->addItem(QString::number(rate));
    m_baud->setGeometry(16, 346, 96, 24);

    m_aboutButton = new QPushButton(QStringLiteral("About…"), this);
    nameWidget(m_aboutButton, QStringLiteral("AboutButton"), QStringLiteral("About"));
    m_aboutButton->setGeometry(124, 346, 80, 24);
    // Auto-default: while it has the focus Enter presses it; elsewhere "&OK".
    m_aboutButton->setAutoDefault(true);

    // Two option rows between About and the buttons; each as wide as its
    // text needs, and the dialog grows with the wider one.
    m_recordReadings = new QCheckBox(QStringLiteral("Record readings while polling"), this);
    nameWidget(m_recordReadings, QStringLiteral("RecordReadings"), QStringLiteral("Record readings while polling"));
    const int recordWidth = qMax(188, m_recordReadings->sizeHint().width());
    m_recordReadings->setGeometry(16, 376, recordWidth, 22);
    m_backupBox = new QCheckBox(QStringLiteral("Save the thresholds before overwriting them"), this);
    nameWidget(m_backupBox, QStringLiteral("BackupBeforeWrite"),
               QStringLiteral("Save the thresholds before overwriting them"));
    const int backupWidth = qMax(188, m_backupBox->sizeHint().width());
    m_backupBox->setGeometry(16, 398, backupWidth, 22);

    m_button1 = new QPushButton(QStringLiteral("&Cancel"), this);
    nameWidget(m_button1, QStringLiteral("Button1"), QStringLiteral("Cancel"));
    m_button1->setGeometry(16, 424, 88, 28);
    m_button1->setAutoDefault(true);
    m_button2 = new QPushButton(QStringLiteral("&OK"), this);
    nameWidget(m_button2, QStringLiteral("Button2"), QStringLiteral("OK"));
    m_button2->setGeometry(116, 424, 88, 28);
    // Enter presses this button unless one of the auto-default buttons, About or Cancel, has the
    // focus.
    m_button2->setDefault(true);
    // A margin of 16 on both sides of the wider option row: with rows of 188 and 300 the width is
    // 16 + 300 + 16 = 332; with both at the minimum of 188 it is 220.
    setFixedSize(qMax(220, 16 + qMax(recordWidth, backupWidth) + 16), 466);

    // Cancel goes straight to reject, so no field is stored.
    connect(m_button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_button2, &QPushButton::clicked, this, &frmOptions::Button2Click);
    connect(m_aboutButton, &QPushButton::clicked, this, &frmOptions::AboutClick);
    // Connected only now, because adding the first entry to a combo box selects it and signals a
    // change. Earlier, the slots would have run before the device, baud and library fields
    // existed.
    connect(m_linkChoice, &QComboBox::currentIndexChanged, this, &frmOptions::showLinkChoice);
    connect(m_com1, &QComboBox::currentIndexChanged, this, &frmOptions::fillDevices);
    // A listed port shows its description; once picked, the box shows the
    // device name that will be stored.
    connect(m_device, &QComboBox::activated, this,
            [this](int index) { m_device->setEditText(m_device->itemData(index).toString()); });

    centreOnScreen(this);

    FormCreate();
}

// Loads the stored values into the fields. A saved port 3 selects row 2; one that is not allowed
// selects row -1, which the other methods treat as "no port".
void frmOptions::FormCreate()
{
    // A reference, not a copy: the values read below are those in place after loadComPortSetting
    // has run.
    const SharedState &s = m_services.state;
    const int port = m_startup.loadComPortSetting();
    // A saved port outside 1-10 leaves the list without a selection.
    m_com1->setCurrentIndex(setting::ComPort.allows(port) ? port - setting::ComPort.min : -1);
    m_checkBox1->setChecked(s.SaveComPort);
    m_delay1->setText(QString::number(s.CommDelay));
    // Ticked for the exact text "True"; a missing setting or any other spelling leaves the box
    // clear.
    m_recordReadings->setChecked(m_services.settings.text(setting::Record.key()) == QLatin1String("True"));
    m_backupBox->setChecked(m_services.settings.flag(setting::BackupBeforeWrite.key()));
    loadLinkSettings();
}

// Shows the stored link. A text that is neither "serial" nor a library link appears as simulated
// counters; m_storedLink keeps the text itself, so checkLink can still preserve a bus file.
void frmOptions::loadLinkSettings()
{
    const AppSettings &settings = m_services.settings;
    m_storedLink = settings.text(setting::Link.key()).value_or(QString()).trimmed();
    if (m_storedLink.startsWith(kLibraryPrefix)) {
        m_linkChoice->setCurrentIndex(LibraryLink);
        m_libraryPath->setText(m_storedLink.mid(kLibraryPrefix.size()));
    } else if (m_storedLink == kSerialLink) {
        m_linkChoice->setCurrentIndex(SerialLink);
    } else {
        m_linkChoice->setCurrentIndex(SimulatedLink);
    }
    // The starting point for linkTouched. It must be taken after the fields above are set, or an
    // unchanged dialog would count as edited.
    m_loadedChoice = m_linkChoice->currentIndex();
    m_loadedLibraryPath = m_libraryPath->text();
    const SerialSettings serial =
        SerialSettings::fromLookup([&settings](const QString &key) { return settings.text(key); });
    m_baud->setEditText(QString::number(serial.baud));
    // Called directly, since setCurrentIndex sends no signal when the row stays the same, as when
    // row 0 is already selected.
    fillDevices();
    showLinkChoice();
}

// Rebuilds the device box for the selected port from the port list and the stored settings. A
// device typed for the previously selected port is dropped.
void frmOptions::fillDevices()
{
    // No selection is index -1, which gives port 0 and leads to the cleared, disabled box below.
    const int port = m_com1->currentIndex() + 1;
    m_device->clear();
    // The description is what the list shows; the device name travels as the row's data and is
    // what gets stored.
    for (const SerialPortChoice &choice : m_ports)
        m_device->addItem(choice.description, choice.device);
    if (port < 1) {
        m_device->setEditText(QString());
        m_device->setEnabled(false);
        return;
    }
    const AppSettings &settings = m_services.settings;
    const SerialSettings serial =
        SerialSettings::fromLookup([&settings](const QString &key) { return settings.text(key); });
    // Set after the list is filled: adding the first row to an empty box puts that row's
    // description into the text field.
    m_device->setEditText(serial.deviceFor(port));
    m_device->setEnabled(m_linkChoice->currentIndex() == SerialLink);
}

void frmOptions::showEvent(QShowEvent *event)
{
    // A later show reuses the list and leaves the fields alone, so text typed before the dialog
    // was hidden survives.
    if (!m_portsListed) {
        m_portsListed = true;
        // A port lister supplied in the services takes precedence over the system's own listing.
        m_ports = m_services.serialPorts ? m_services.serialPorts() : availableSerialPorts();
        // Filled anew from the settings: nothing can have been typed before the first show.
        fillDevices();
        showLinkChoice();
    }
    QDialog::showEvent(event);
}

// Enables the fields that belong to the chosen link. The device also needs a selected port,
// because it is stored under that port's key.
void frmOptions::showLinkChoice()
{
    const int choice = m_linkChoice->currentIndex();
    m_libraryPath->setEnabled(choice == LibraryLink);
    m_device->setEnabled(choice == SerialLink && m_com1->currentIndex() >= 0);
    m_baud->setEnabled(choice == SerialLink);
}

QString frmOptions::chosenDevice() const
{
    QString text = m_device->currentText().trimmed();
    // Picking a row has already replaced the description with the device name, so this lookup
    // matters when a description was typed. If two rows share that description, the first one
    // counts.
    const int listed = m_device->findText(text, Qt::MatchExactly);
    if (listed >= 0)
        return m_device->itemData(listed).toString();
    return text;
}

// Each failure shows a message, puts the focus on the field concerned and leaves both outputs
// untouched. On success `link` is set for every choice, but `baud` for the serial link alone.
bool frmOptions::checkLink(QString *link, qint32 *baud)
{
    switch (m_linkChoice->currentIndex()) {
    case SerialLink: {
        const QString baudText = m_baud->currentText().trimmed();
        const std::optional<int> rate = strictInt(baudText);
        // Text that is no number, zero and negative values get the "not valid" message; a positive
        // number outside the allowed range gets the message with the limits.
        if (!rate || *rate <= 0) {
            m_services.messages.error(notValidInteger(baudText));
            m_baud->setFocus();
            return false;
        }
        if (!setting::Baud.allows(*rate)) {
            m_services.messages.error(
                QStringLiteral("The baud rate must be %1 to %2.").arg(setting::Baud.min).arg(setting::Baud.max));
            m_baud->setFocus();
            return false;
        }
        *link = kSerialLink;
        *baud = *rate;
        return true;
    }
    case LibraryLink: {
        const QString path = m_libraryPath->text().trimmed();
        // A relative path would be looked up from wherever the program
        // happens to be started: never load a library from there.
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
            m_services.messages.error(QStringLiteral("The device library path must be absolute."));
            m_libraryPath->setFocus();
            return false;
        }
        *link = kLibraryPrefix + path;
        return true;
    }
    // Covers the simulated choice. Coming from a serial or library link, the plain demo link is
    // stored instead.
    default:
        // A simulated bus from a bus file stays as it was.
        *link = m_storedLink.startsWith(kSimLink) ? m_storedLink : kSimLink;
        return true;
    }
}

// Every check comes before the first write, so a refused value leaves all settings as they were
// and the dialog open.
void frmOptions::Button2Click()
{
    const QString delayText = m_delay1->text();
    const std::optional<int> delay = strictInt(delayText);
    if (!delay || !setting::Delay.allows(*delay)) {
        // Nothing is stored or opened; the user corrects the value or cancels.
        m_services.messages.error(QStringLiteral("This is an invalid value. Please try again!!!"));
        m_delay1->setFocus();
        return;
    }
    // An untouched choice leaves the stored link as it is, also one the
    // dialog cannot show or would refuse (a relative library path).
    const bool touched = linkTouched();
    QString link;
    qint32 baud = 0;
    // A serial link is checked even when untouched, since its device and baud rate may have been
    // edited. An untouched library or simulated link skips the check, and neither link nor serial
    // settings are written.
    if ((touched || m_linkChoice->currentIndex() == SerialLink) && !checkLink(&link, &baud))
        return;
    // Device and baud rate first: applying the options opens the port anew,
    // which reads them. The link itself is made at the next start.
    if (touched)
        m_services.settings.setText(setting::Link.key(), link);
    // Without a selected port there is no key to store the device under, but the baud rate, shared
    // by all ports, is still saved.
    if (link == kSerialLink) {
        if (m_com1->currentIndex() >= 0)
            m_services.settings.setText(setting::comDeviceKey(m_com1->currentIndex() + 1), chosenDevice());
        m_services.settings.setText(setting::Baud.key(), QString::number(baud));
    }
    // Written at each OK, in the spelling that FormCreate compares with.
    m_services.settings.setText(setting::Record.key(),
                                m_recordReadings->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
    // Stored only when changed: an untouched box leaves the settings as they were.
    if (m_backupBox->isChecked() != m_services.settings.flag(setting::BackupBeforeWrite.key()))
        m_services.settings.setFlag(setting::BackupBeforeWrite.key(), m_backupBox->isChecked());
    // Passes the zero-based row, not the port number: COM 3 is 2, and no selection is -1.
    m_startup.applyOptions(m_com1->currentIndex(), m_checkBox1->isChecked(), delayText, *delay);
    accept();
}

// Compares with the state at loading, so switching to another link and back counts as untouched.
// Device and baud edits do not count here; Button2Click stores them separately.
bool frmOptions::linkTouched() const
{
    const int choice = m_linkChoice->currentIndex();
    if (choice != m_loadedChoice)
        return true;
    // The path matters for a library link alone, and surrounding spaces are ignored on both sides.
    return choice == LibraryLink && m_libraryPath->text().trimmed() != m_loadedLibraryPath.trimmed();
}

void frmOptions::AboutClick()
{
    // exec returns once the box is closed, so a local object is enough.
    AboutDialog about(this, m_services);
    about.exec();
}

} // namespace mirovex
