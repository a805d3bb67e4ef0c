#pragma once

#include "calib/CalromSequences.h"
#include "calib/SingleCellAccess.h"
#include "calib/ThresholdTable.h"
#include "monitor/AddressSelection.h"
#include "monitor/AuxDisplay.h"
#include "monitor/BusScan.h"
#include "monitor/PollingController.h"
#include "monitor/TrendController.h"
#include "params/ParameterEditor.h"
#include "params/SizeRanges.h"
#include "params/SizeRead.h"
#include "shell/StartupController.h"

namespace mirovex {

class FileChooser;
class frmMain;
struct AppServices;

// Every controller of the main window, built on the window's widgets and
// wired to its peers. This is their one owner; members are built in
// declaration order (peers before their users) and go in reverse, before the
// window whose widgets they use.
class Subsystems final : private RunningWork {
public:
    // `recorder` takes every CalROM value the calibration controllers handle;
    // `files` asks where exports go.
    Subsystems(frmMain &window, AppServices &services, CalromRecorder &recorder, FileChooser &files);
    Subsystems(const Subsystems &) = delete;
    Subsystems &operator=(const Subsystems &) = delete;

    StartupController &startup() { return m_startup; }
    AddressSelection &selection() { return m_selection; }
    AuxDisplay &aux() { return m_aux; }
    PollingController &polling() { return m_polling; }
    BusScan &scan() { return m_scan; }
    SizeRead &sizeRead() { return m_sizeRead; }
    ParameterEditor &parameters() { return m_parameters; }
    SizeRanges &sizeRanges() { return m_sizeRanges; }
    CalromSequences &sequences() { return m_sequences; }
    ThresholdTable &thresholds() { return m_thresholds; }
    SingleCellAccess &singleCell() { return m_singleCell; }
    TrendController &trend() { return m_trend; }

private:
    void setCalromTimerIntervals(int milliseconds) override;
    void stopTimers() override;
    void stopPolling() override;

    AuxDisplay m_aux;
    SizeRead m_sizeRead;
    AddressSelection m_selection;
    PollingController m_polling;
    BusScan m_scan;
    ParameterEditor m_parameters;
    SizeRanges m_sizeRanges;
    CalromSequences m_sequences;
    ThresholdTable m_thresholds;
    SingleCellAccess m_singleCell;
    StartupController m_startup;
    TrendController m_trend;
};

} // namespace mirovex
