#pragma once

#include "device/bus/DeviceLibrary.h"
#include "device/links/SerialLink.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace mirovex {

class AppSettings;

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

// "sim": the link text of the built-in demo bus.
QString demoBusLink();

// The link text the stored Link setting gives: empty when the setting is
// missing or empty (the caller's default applies), the trimmed text
// otherwise. A value that is not a text (e.g. "a, b", which the settings
// file reads as a list, or "@Invalid()", which it reads as no value at all)
// is refused: nullopt and *error, as clear as a bad --link, never a silent
// fall back to the default.
std::optional<QString> linkFromSetting(const AppSettings &settings, QString *error);

// What the serial and library links need from the program around them.
struct LinkEnvironment {
    // The serial settings (devices of COM 1-10, Baud, Timeout), read each
    // time a port is opened; unset: the user's settings of Mirovex.
    std::function<SerialSettings()> serialSettings;
    // Where a link says why a port cannot be used (the window puts it on
    // status panel 1; an empty text means the problem is over); unset:
    // standard error.
    std::function<void(const QString &message)> report;
    // Where the serial link notes each reply it drops because it answers
    // another request (the session log); unset: nowhere.
    std::function<void(const QString &line)> note;
    // Where the serial link says, at each opening of a port, why it cannot
    // be opened, or (an empty text) that it could; unset: nowhere.
    SerialLink::PortTrouble portTrouble;
    // Refuse the serial link at once when Baud or Timeout is out of range,
    // for a one-command run; otherwise the link says so when it opens a port.
    bool refuseBadSerialSettings = false;
    // The only folder a bare library file name is looked for in; empty: the
    // program's own folder.
    QString programDir;
};
// createLink in a given environment; createLink itself uses the defaults
// named above and refuses bad serial settings.
std::unique_ptr<DeviceLibrary> createLinkWith(const QString &linkText, const LinkEnvironment &environment,
                                              QString *error);

} // namespace mirovex
