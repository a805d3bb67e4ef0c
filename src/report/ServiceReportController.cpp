/*
 * Runs a service report from the window as a small state machine driven by a timer.
 * showServiceReport collects the name, the file and the known thresholds into a request, starts a
 * gatherer and locks the window. Each reportTick then takes one gatherer step and either re-arms
 * the timer or finishes by writing the PDF. The existence of m_gatherer is what marks a gathering
 * as running. Finishing, failing and stopping all go through endGathering, which drops the
 * gatherer and unlocks the window, so anything needed from it must be copied out first.
 */
#include "ServiceReportController.h"

#include "ServiceReportPdf.h"

#include "device/protocol/CalromCells.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/AppSettings.h"
#include "device/records/CalromJournal.h"
#include "device/records/Conversions.h"
#include "device/records/ServiceReport.h"
#include "monitor/DeviceCheck.h"
#include "shell/ControlStates.h"
#include "shell/MessageService.h"
#include "shell/OperationStatus.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"
#include "shell/UserPrompts.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace mirovex {

namespace {
const QString kTitle = QStringLiteral("Service Report");
// The threshold positions, the steps the progress counts.
constexpr int PositionCount = 16;
} // namespace

ServiceReportController::ServiceReportController(const ServiceReportView &view, const ServiceReportServices &services,
                                                 OperationStatus &status, CalromJournal &journal, UserPrompts &prompts,
                                                 LinkName linkName)
    : m_view(view), m_services(services), m_status(status), m_journal(journal), m_prompts(prompts),
      m_linkName(std::move(linkName)), m_reportAction(new QAction(QStringLiteral("Service Report…"), this)),
      m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("oReportTimer"));
    m_timer->setInterval(CalromTickMs);
    // The interval is the counter's pause between two exchanges; never shorten it.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ServiceReportController::reportTick);
    connect(m_reportAction, &QAction::triggered, this, &ServiceReportController::showServiceReport);
}

// Defined here because the header only forward-declares ServiceReportGatherer, and the unique_ptr
// needs the complete type to delete it.
ServiceReportController::~ServiceReportController() = default;

void ServiceReportController::setTimerInterval(int milliseconds)
{
    m_timer->setInterval(milliseconds);
}

QString ServiceReportController::technician()
{
    // Asked each time: the one who made the last report need not be the
    // one making this one. The last name is filled in, so the same
    // technician only confirms it.
    AppSettings &settings = m_services.settings;
    const QString last = settings.text(setting::Technician.key()).value_or(QString()).trimmed();
    // Cancelling gives no value and becomes the empty text below, so the caller handles cancelled
    // and blank alike.
    const std::optional<QString> answer =
        m_prompts.askText(kTitle, QStringLiteral("Technician's name on this service report:"), last);
    QString name = answer.value_or(QString()).trimmed();
    // A blank answer leaves the stored name in place, and an unchanged one causes no write.
    if (!name.isEmpty() && name != last)
        settings.setText(setting::Technician.key(), name);
    return name;
}

// The reason lands in mid-sentence and a full stop follows it, so pass it without closing
// punctuation: "disk full" reads "not written: disk full."
void ServiceReportController::reportFailure(const QString &reason)
{
    m_status.showOutcome(QStringLiteral("Service report not written"));
    m_services.messages.error(QStringLiteral("The service report was not written: %1.").arg(reason));
}

void ServiceReportController::showServiceReport()
{
    // The action itself is not disabled here, so this check is what turns a trigger away while no
    // report may start.
    if (!m_view.available || !m_view.available->isEnabled())
        return;
    SharedState &s = m_services.state;
    const int address = HextoInt(s.CurrentAddress);

    // Either dialog cancelled: nothing is read and nothing is written.
    const QString name = technician();
    if (name.isEmpty())
        return;
    // The file name uses local time: 11:05 on 2 January 2026 at address 5 suggests
    // service-report-5-20260102-1105.pdf.
    const QDateTime now = m_journal.now();
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                  .filePath(QStringLiteral("service-report-%1-%2.pdf")
                                                .arg(address)
                                                .arg(now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm"))));
    const QString path = m_prompts.saveFileName(kTitle, suggested, QStringLiteral("PDF files (*.pdf)"), nullptr);
    if (path.isEmpty())
        return;

    ServiceReportRequest request;
    request.target = CalromTarget{s.LinkHandle, s.ComPort, address, s.CommDelay};
    request.technician = name;
    request.linkName = m_linkName ? m_linkName() : QString();
    request.journalPath = m_journal.path();
    request.journalLink = m_journal.link();
    request.decimalSeparator = QLocale().decimalPoint().at(0);
    // What the fields show is what the technician vouches for; a field with
    // no value in it is read from the counter.
    for (int n = 1; n <= 16; ++n) {
        // Text that is no integer, or a number that fails fitsCalromWord, leaves its entry unset
        // just as an empty field does. Field 16 fills known[15].
        const std::optional<int> value = strictInt(m_view.Thresh[n]->text());
        if (value && fitsCalromWord(*value))
            request.known[static_cast<std::size_t>(n - 1)] = *value;
    }

    m_gatherer = std::make_unique<ServiceReportGatherer>(m_services.ops, m_services.waiter, m_journal,
                                                         [this] { return m_journal.now(); });
    m_gatherer->begin(request);
    // Kept in a member because the PDF is written by a later tick, long after this call has
    // returned.
    m_path = path;

    // Locked as during a write: nothing else talks to the counter meanwhile.
    s.CalBusy = true;
    s.DeviceReady = false;
    m_view.controls.Updatebuttonstatus();
    m_view.controls.setBusyCursor(true);
    m_view.controls.readonlytrue();
    m_status.showProgress(0, PositionCount);
    m_status.offerStop([this] { stopReport(); });
    // The first step comes one interval later, from the event loop, when the stop offer is already
    // in place.
    m_timer->start();
}

void ServiceReportController::reportTick()
{
    // Disarmed before the counter is asked, re-armed only after its reply
    // was handled: ticks never overlap.
    m_timer->stop();
    if (!m_gatherer)
        return;
    const ServiceReportGatherer::Step step = m_gatherer->step();
    // Next and Again both mean more work; any other step ends the gathering.
    if (step == ServiceReportGatherer::Step::Next || step == ServiceReportGatherer::Step::Again) {
        m_status.showProgress(m_gatherer->positionsDone(), PositionCount);
        m_timer->start();
        return;
    }
    // Starts with the gatherer's own error. If the step was not Done, the && skips the PDF writer,
    // so the target file is not touched and this reason is reported.
    QString error = m_gatherer->error();
    const bool written =
        step == ServiceReportGatherer::Step::Done && writeServiceReportPdf(m_gatherer->report(), m_path, &error);
    // Read before endGathering, which destroys the gatherer and its report.
    const int unreadable = m_gatherer->report().unreadableJournalLines;
    endGathering();
    if (!written) {
        // Reported only after the window is unlocked and the timer stopped, so no tick can run
        // while the message is shown.
        reportFailure(error);
        return;
    }
    QString outcome = QStringLiteral("Service report written: %1").arg(QFileInfo(m_path).fileName());
    if (unreadable > 0)
        outcome += QStringLiteral(" (%1)").arg(unreadableJournalText(unreadable));
    m_status.showOutcome(outcome);
}

void ServiceReportController::stopReport()
{
    // Without this check a late stop would run endGathering again and reset CalBusy and
    // DeviceReady with no gathering to end.
    if (!m_gatherer)
        return;
    endGathering();
    m_status.showOutcome(QStringLiteral("Service report stopped: nothing written"));
}

void ServiceReportController::endGathering()
{
    // A stop can arrive between two ticks, when the timer is still armed. m_path is left alone
    // here because reportTick names the file afterwards.
    m_timer->stop();
    m_gatherer.reset();
    m_status.endProgress();
    SharedState &s = m_services.state;
    m_view.controls.setBusyCursor(false);
    // Both flags are restored before Updatebuttonstatus, the same order as when the window was
    // locked.
    s.CalBusy = false;
    s.DeviceReady = true;
    m_view.controls.Updatebuttonstatus();
    m_view.check.updatecomm(s.CurrentAddress);
    m_view.controls.readonlyfalse();
    m_view.controls.threshfalse();
}

} // namespace mirovex
