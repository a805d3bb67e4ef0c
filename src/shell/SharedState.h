#pragma once

#include "device/DeviceLibrary.h"
#include "device/DeviceReadings.h"
#include "device/OneBased.h"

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
struct SharedState : DeviceReadings {
    // Settings and port
    LinkHandleType LinkHandle = 0;
    int ComPort = 0;
    int ChosenComPort = 0;
    bool SaveComPort = false;
    int CommDelay = 0;

    // Selection and monitoring
    QString CurrentAddress;          // upper-case hex, at least two digits ("0A")
    int AddrSlot = 0;
    bool DeviceReady = false;
    bool DeviceAnswered = false;
    bool SelectionBusy = false;
    QString LastAddressText;
    QString PreviousAddress;
    bool PollingOn = false;
    bool StatusPending = false;
    bool SamplingNoted = false;
    int RunMode = 0;                 // 0 idle, 90 scanning, 101 CalROM sequence
    int ScanAddress = 0;
    QString FoundList;
    OneBased<double, 16> PolledCounts;

    // Parameters and sizes
    bool EditPending = false;
    QString EditOldText;
    OneBased<std::int32_t, 16> CurrentSizes;   // entries 1-9 used, in micrometres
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

// Run modes
constexpr int RunModeIdle = 0;
constexpr int RunModeScanning = 90;
constexpr int RunModeCalibrating = 101;

// Particle size of each threshold position; a position's CalROM address is its size × 4.
constexpr std::int32_t ThreshSizes[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100};

inline std::int32_t threshSize(int position) { return ThreshSizes[position - 1]; }

// Separator between the lines of every message box.
inline const QString LineBreak = QStringLiteral("\r");

} // namespace mirovex
