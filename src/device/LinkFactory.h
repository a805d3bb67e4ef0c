#pragma once

#include "DeviceLibrary.h"
#include "SerialLink.h"

#include <QString>

#include <functional>
#include <memory>

namespace mirovex {

// The link named by a --link option or the Link setting:
//   "sim"           the built-in demo bus
//   "sim:FILE"      a simulated bus from a bus file
//   "serial"        a real bus behind a serial port
//   "library:PATH"  a device library loaded from PATH; a Windows library
//                   this program cannot load itself is used through the
//                   library host (HostedLibrary)
// Returns nullptr and sets *error to a one-line reason when the link cannot
// be made; nothing half-configured is returned.
std::unique_ptr<DeviceLibrary> createLink(const QString &linkText, QString *error);

// What the serial and library links need from the program around them.
struct LinkEnvironment {
    // The serial settings (devices of COM 1-10, Baud, Timeout), read each
    // time a port is opened; unset: the user's settings of Mirovex.
    std::function<SerialSettings()> serialSettings;
    // Where a link says why a port cannot be used (the window puts it on
    // status panel 1; an empty text means the problem is over); unset:
    // standard error.
    std::function<void(const QString &message)> report;
    // The only folder a bare library file name is looked for in; empty: the
    // program's own folder.
    QString programDir;
};
// createLink in a given environment; createLink itself uses the defaults
// named above.
std::unique_ptr<DeviceLibrary> createLinkWith(const QString &linkText, const LinkEnvironment &environment, QString *error);

} // namespace mirovex
