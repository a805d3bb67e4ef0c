#pragma once

#include "device/bus/DeviceLibrary.h"
#include "device/protocol/CalromCells.h"
#include "device/protocol/DeviceReadings.h"
#include "device/protocol/OneBased.h"

#include <QPointer>
#include <QString>

#include <cstdint>

namespace mirovex {

class frmSizes;

// Per address slot (row 1-14) and threshold position (1-16).
using SlotTable = OneBased<OneBased<std::int32_t, 16>, 14>;

// The working state that the main window's subsystems share. Everything runs
// on the GUI thread, so nothing here needs a lock. The decoded device fields
// come from DeviceReadings, written only by DeviceOperations.
// What the window is busy with, by its historic numbers.
enum class Run : int { Idle = 0, Scanning = 90, Calibrating = 101 };

struct SharedState : DeviceReadings {
    // Settings and port
    LinkHandleType LinkHandle = 0;
    int ComPort = 0;
    int ChosenComPort = 0;
    bool SaveComPort = false;
    int CommDelay = 0;
    // Why the port in use cannot be opened, as status panel 2 says it
    // ("COM 1 /dev/ttyUSB0: cannot open (REASON)"); empty while it can.
    QString PortTrouble;

    // Selection and monitoring
    QString CurrentAddress; // upper-case hex, at least two digits ("0A")
    int AddrSlot = 0;
    bool DeviceReady = false;
    bool DeviceAnswered = false;
    bool SelectionBusy = false;
    QString LastAddressText;
    QString PreviousAddress;
    bool PollingOn = false;
    bool StatusPending = false;
    bool SamplingNoted = false;
    Run RunMode = Run::Idle;
    int ScanAddress = 0;
    QString FoundList;
    OneBased<double, 16> PolledCounts;

    // Parameters and sizes
    bool EditPending = false;
    QString EditOldText;
    OneBased<std::int32_t, 16> CurrentSizes; // entries 1-9 used, in micrometres
    bool SizeReadRequested = false;
    bool SizesWritten = false;
    QPointer<frmSizes> SizesDialog;

    // Calibration
    bool CalBusy = false;
    int CalStep = 1;
    int CalRomAddress = 0;
    int CalTableVersion = 0;
    SlotTable SlotThresholds{};
    SlotTable SlotLastThresholds{};
};

// Separator between the lines of every message box.
inline const QString LineBreak = QStringLiteral("\r");

} // namespace mirovex
