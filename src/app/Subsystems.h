#pragma once

#include "calib/CalromSequences.h"
#include "calib/SingleCellAccess.h"
#include "calib/ThresholdBackup.h"
#include "calib/ThresholdFiles.h"
#include "calib/ThresholdTable.h"
#include "monitor/AddressSelection.h"
#include "monitor/AuxDisplay.h"
#include "monitor/BusScan.h"
#include "monitor/PollingController.h"
#include "monitor/ReadingsRecorder.h"
#include "params/ParameterEditor.h"
#include "params/SizeRanges.h"
#include "params/SizeRead.h"
#include "report/ServiceReportController.h"
#include "shell/DeviceWorkServices.h"
#include "shell/PanelMenu.h"
#include "shell/StartupController.h"
#include "trend/TrendController.h"

#include <QDateTime>

#include <functional>

namespace mirovex {

class frmMain;
struct AppServices;

// Where the subsystems keep what they learn besides the counter, and whom
// they ask for files and names.
struct FilesAndPrompts {
    CalromJournal &journal; // every CalROM value handled; the report looks back in it
    QString dataFolder; // backups/ is made in it
    std::function<QDateTime()> now; // stamps saved and backed-up files
    ThresholdFileDialogs &dialogs;
    UserPrompts &prompts; // the service report's and the trend's exports
    WholeFileWriter writeBackup = writeWholeFile; // puts a backup in place before a write
};

// Every controller of the main window, built on the window's widgets and
// wired to its peers. This is their one owner; members are built in
// declaration order (peers before their users) and go in reverse, before the
// window whose widgets they use.
class Subsystems final : private RunningWork {
public:
    Subsystems(frmMain &window, AppServices &services, const FilesAndPrompts &files);
    Subsystems(const Subsystems &) = delete;
    Subsystems &operator=(const Subsystems &) = delete;

    StartupController &startup() { return m_startup; }
    AddressSelection &selection() { return m_selection; }
    AuxDisplay &aux() { return m_aux; }
    PollingController &polling() { return m_polling; }
    ReadingsRecorder &readingsRecorder() { return m_readings; }
    BusScan &scan() { return m_scan; }
    SizeRead &sizeRead() { return m_sizeRead; }
    ParameterEditor &parameters() { return m_parameters; }
    SizeRanges &sizeRanges() { return m_sizeRanges; }
    CalromSequences &sequences() { return m_sequences; }
    ThresholdBackup &backup() { return m_backup; }
    ThresholdFiles &thresholdFiles() { return m_thresholdFiles; }
    PanelMenu &thresholdMenu() { return m_thresholdMenu; }
    ThresholdTable &thresholds() { return m_thresholds; }
    SingleCellAccess &singleCell() { return m_singleCell; }
    ServiceReportController &serviceReport() { return m_serviceReport; }
    TrendController &trend() { return m_trend; }

private:
    void setCalromTimerIntervals(int milliseconds) override;
    void stopTimers() override;
    void stopPolling() override;

    // Handed to every subsystem that works on the counter at the address.
    DeviceWorkServices m_deviceWork;
    AuxDisplay m_aux;
    SizeRead m_sizeRead;
    AddressSelection m_selection;
    PollingController m_polling;
    ReadingsRecorder m_readings;
    BusScan m_scan;
    ParameterEditor m_parameters;
    SizeRanges m_sizeRanges;
    ThresholdBackup m_backup;
    CalromSequences m_sequences;
    ThresholdFiles m_thresholdFiles;
    ThresholdTable m_thresholds;
    SingleCellAccess m_singleCell;
    ServiceReportController m_serviceReport;
    PanelMenu m_thresholdMenu;
    StartupController m_startup;
    TrendController m_trend;
};

} // namespace mirovex
