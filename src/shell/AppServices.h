#pragma once

#include "ProgramPlaces.h"

#include "device/links/SerialLink.h"

#include <QList>
#include <QString>

#include <functional>

namespace mirovex {

class AppSettings;
class DeviceLibrary;
class DeviceOperations;
class LineStatistics;
class MessageService;
class SessionLog;
struct SharedState;
class Tone;
class Waiter;

// The collaborators the main window and its subsystems are built with. The
// composition root (the program's main, or a test fixture) owns them all.
struct AppServices {
    DeviceLibrary &library; // already guarded against failures and logged
    SharedState &state;
    DeviceOperations &ops; // on `library`, filling `state`
    Tone &tone;
    MessageService &messages;
    Waiter &waiter;
    AppSettings &settings;
    SessionLog *log = nullptr;
    QString linkInUse = QString(); // the link text the program was started with (--link or the Link setting)
    const LineStatistics *statistics = nullptr; // the line statistics of every call, when kept
    // What the program keeps besides the settings and the session log (the
    // journal, backups, recordings, reports), for "About…"; unset: nothing more.
    std::function<QList<ProgramPlace>()> places = {};
    FolderOpener *folders = nullptr; // opens their folders; unset: none can be opened
    // The system's serial ports for the Options dialog, asked when it is
    // shown; unset: availableSerialPorts.
    std::function<QList<SerialPortChoice>()> serialPorts = {};
};

} // namespace mirovex
