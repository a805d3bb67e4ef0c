#pragma once

#include "device/protocol/OneBased.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QTimer;
class QWidget;

namespace mirovex {

class CalromJournal;
class ControlStates;
class DeviceCheck;
class ServiceReportGatherer;
class OperationStatus;
class TPBNumEdit;
class UserPrompts;
class DeviceOperations;
struct SharedState;
class MessageService;
class AppSettings;
class Waiter;

// The widgets a report from the window reads.
struct ServiceReportView {
    OneBased<TPBNumEdit *, 16> Thresh; // the thresholds as shown
    // The report is offered exactly while this control ("Write v3.0") is
    // enabled: a counter answered and no CalROM sequence or polling runs.
    QWidget *available = nullptr;
    ControlStates &controls;
    DeviceCheck &check; // run when the gathering ends, as after a CalROM sequence
};

// What the service report uses of the program's services.
struct ServiceReportServices {
    DeviceOperations &ops;
    SharedState &state;
    MessageService &messages;
    AppSettings &settings;
    Waiter &waiter;
};

// The service report of the selected counter, from the window: the
// technician's name (asked each time, the last one filled in and kept in the
// setting Technician), a
// file chosen by the user, the thresholds as the fields show them (an empty
// field is read from the counter first), the rest read from the counter, and
// the threshold changes of the last 24 hours from the calibration journal.
//
// The counter is asked as the CalROM sequences ask it: one exchange per tick
// of a timer that is re-armed only after the reply was handled, the window
// locked as during a write, the positions done on status panel 2, with a
// stop button beside them (and Escape) that ends the gathering unwritten.
class ServiceReportController : public QObject {
    Q_OBJECT
public:
    // How the status line names the link in use ("Demo bus").
    using LinkName = std::function<QString()>;

    // Threshold reads go to `journal`, which is also looked back in; its
    // clock dates the report.
    ServiceReportController(const ServiceReportView &view, const ServiceReportServices &services,
                            OperationStatus &status, CalromJournal &journal, UserPrompts &prompts, LinkName linkName);
    ~ServiceReportController() override;

    // "Service Report…", for the threshold panel's menu.
    QAction *reportAction() const { return m_reportAction; }
    QTimer *oReportTimer() const { return m_timer; }
    void setTimerInterval(int milliseconds);
    // A report is being gathered.
    bool gathering() const { return m_gatherer != nullptr; }

public slots:
    // Asks for the name and the file, then starts the gathering.
    void showServiceReport();
    // Ends a gathering; nothing is written.
    void stopReport();
    // One step of the gathering.
    void reportTick();

private:
    // The name asked for and kept; empty when cancelled or left blank.
    QString technician();
    void reportFailure(const QString &reason);
    // The gathering is over: the window is handed back as after a sequence.
    void endGathering();

    ServiceReportView m_view;
    ServiceReportServices m_services;
    OperationStatus &m_status;
    CalromJournal &m_journal;
    UserPrompts &m_prompts;
    LinkName m_linkName;
    QAction *m_reportAction;
    QTimer *m_timer;
    std::unique_ptr<ServiceReportGatherer> m_gatherer;
    QString m_path; // where the report being gathered goes
};

} // namespace mirovex
