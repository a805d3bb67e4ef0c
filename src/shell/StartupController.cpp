#include "StartupController.h"

#include "ComportDialog.h"
#include "ControlStates.h"
#include "PBEdit.h"
#include "SharedState.h"
#include "StatusLine.h"
#include "device/records/AppSettings.h"
#include "device/records/Conversions.h"

#include "device/bus/DeviceLibrary.h"
#include "device/protocol/DeviceOperations.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <exception>
#include <functional>
#include <utility>

namespace mirovex {

namespace {

bool isBlank(const QString &text)
{
    return text.isEmpty() || text == QLatin1String(" ");
}

// A saved number; missing, not text, empty, a blank or not a decimal integer
// gives the key's fallback.
int savedNumber(const AppSettings &settings, const NumberSetting &key)
{
    const std::optional<QString> text = settings.text(key.key());
    if (!text || isBlank(*text))
        return key.fallback;
    return strictInt(*text).value_or(key.fallback);
}

// The saved communication delay. A number outside what the Options dialog
// allows (a hand-edited setting) is as unusable as a text that is no number,
// but it is reported: it was set by hand and would otherwise be lost unseen.
int savedDelay(const AppSettings &settings, const std::function<void(const QString &)> &report)
{
    constexpr int fallback = setting::Delay.fallback;
    const std::optional<QString> text = settings.text(setting::Delay.key());
    if (!text || isBlank(*text))
        return fallback;
    const std::optional<int> value = strictInt(*text);
    // Digits too many for an int are out of range too, not "not a number".
    const bool wholeNumber = value || QRegularExpression(QStringLiteral("^[+-]?[0-9]+$")).match(*text).hasMatch();
    if (!wholeNumber)
        return fallback;
    if (value && setting::Delay.allows(*value))
        return *value;
    report(QStringLiteral(" %1 setting %2 out of range: %3 ms used").arg(setting::Delay.key(), *text).arg(fallback));
    return fallback;
}

} // namespace

int savedComPort(const AppSettings &settings)
{
    return savedNumber(settings, setting::ComPort);
}

int savedCommDelay(const AppSettings &settings, const std::function<void(const QString &)> &report)
{
    return savedDelay(settings, report);
}

StartupController::StartupController(const StartupView &view, const StartupServices &services, RunningWork &work,
                                     OptionsDialogRunner runOptions)
    : m_view(view), m_services(services), m_work(work), m_runOptions(std::move(runOptions)),
      m_commTimer(new QTimer(this))
{
    m_commTimer->setObjectName(QStringLiteral("CommTimer"));
    m_commTimer->setInterval(100);
    m_commTimer->setSingleShot(true);
    connect(m_commTimer, &QTimer::timeout, this, &StartupController::SelectCom);
    connect(m_view.btnOptions, &QPushButton::clicked, this, &StartupController::btnOptionsClick);
    connect(m_view.btnExit, &QPushButton::clicked, this, &StartupController::btnExitClick);
}

void StartupController::SelectCom()
{
    m_commTimer->stop();
    SharedState &s = m_services.state;
    AppSettings &settings = m_services.settings;

    // A value stored as anything but text counts as "False" like a missing one,
    // so start-up goes on to ask for the port and to load the delay.
    QString checked = settings.text(setting::Checked.key()).value_or(QString());
    if (isBlank(checked))
        checked = setting::Checked.fallbackText();

    if (checked.startsWith(QLatin1Char('T'))) {
        s.SaveComPort = true;
        s.ComPort = savedNumber(settings, setting::ComPort);
        s.ChosenComPort = s.ComPort;
        if (setting::ComPort.allows(s.ComPort))
            definecomport();
    } else {
        s.SaveComPort = false;
        frmcomport dialog(*m_view.window, m_services.state, m_services.messages);
        if (dialog.exec() == QDialog::Accepted)
            definecomport();
    }

    s.CommDelay = savedDelay(settings, [this](const QString &message) { m_view.status.setStatusText(1, message); });
    updatecommtimers();
}

void StartupController::InitCommunication(int port)
{
    try {
        m_services.library.InitComPort(m_services.state.LinkHandle, port);
    } catch (const std::exception &) {
        // The link says why a port cannot be opened, on the status line and
        // at each device check; the start goes on.
    }
}

void StartupController::definecomport()
{
    SharedState &s = m_services.state;
    InitCommunication(s.ComPort);
    if (s.SaveComPort) {
        m_services.settings.setText(setting::ComPort.key(), QString::number(s.ChosenComPort));
        m_services.settings.setText(setting::Checked.key(), QStringLiteral("True"));
    } else {
        m_services.settings.setText(setting::Checked.key(), QStringLiteral("False"));
    }
    emit portChosen();
}

void StartupController::updatecommtimers()
{
    m_work.setCalromTimerIntervals(m_services.state.CommDelay == 0 ? 10 : 150);
}

void StartupController::btnOptionsClick()
{
    m_runOptions();
}

void StartupController::btnExitClick()
{
    m_commTimer->stop();
    m_work.stopTimers();
    m_work.stopPolling();
    m_view.window->close();
}

void StartupController::applyOptions(int portIndex, bool savePort, const QString &delayText, int delay)
{
    SharedState &s = m_services.state;
    if (portIndex >= 0) {
        s.ComPort = portIndex + 1;
        s.ChosenComPort = s.ComPort;
        s.SaveComPort = savePort;
        definecomport();
    }
    m_services.settings.setText(setting::Delay.key(), delayText);
    s.CommDelay = delay;
    updatecommtimers();
    m_view.controls.threshtrue();
    m_view.controls.disabletrue();
    // The counter has to be selected again on the (possibly new) port.
    s.DeviceReady = false;
    m_view.controls.Updatebuttonstatus();
    emit portChosen();
}

int StartupController::loadComPortSetting()
{
    SharedState &s = m_services.state;
    s.ComPort = savedNumber(m_services.settings, setting::ComPort);
    m_services.settings.setText(setting::ComPort.key(), QString::number(s.ComPort));
    return s.ComPort;
}

void StartupController::FormClose()
{
    // Every way out passes here; the port is closed once.
    if (m_closed)
        return;
    m_closed = true;
    m_work.stopPolling();
    try {
        m_services.library.CloseComPort(m_services.state.LinkHandle, m_services.state.ComPort);
    } catch (const std::exception &) {
        // Nothing more to do for a port that will not close: the program ends.
    }
}

void StartupController::FormActivate()
{
    m_view.Addr1->setFocus();
}

void StartupController::reportUnwritableSettings()
{
    if (m_unwritableReported)
        return;
    m_unwritableReported = true;
    m_view.status.setStatusText(1, QString::fromLatin1(kSettingsNotSaved));
}

} // namespace mirovex
