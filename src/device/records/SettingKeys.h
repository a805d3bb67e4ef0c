#pragma once

#include "device/protocol/CommDelay.h"

#include <QString>

// The one table of the per-user settings (group "Settings" of AppSettings,
// every value text): each key's name, what a missing value stands for and,
// for a number, the range a stored value must lie in. Code that reads or
// writes a setting names it from here, never with a literal of its own
// (scripts/check-setting-keys.sh keeps it so), and checks and messages about
// a value read its range from here.

namespace mirovex {

// A setting whose value is any text.
struct TextSetting {
    const char *name;
    const char *fallback; // what a missing value means

    QString key() const { return QString::fromLatin1(name); }
    QString fallbackText() const { return QString::fromLatin1(fallback); }
};

// A setting whose value is a whole number.
struct NumberSetting {
    const char *name;
    int fallback; // stands in for a missing, unusable or out-of-range value
    int min;
    int max;
    const char *unit; // after the range in messages: "" or " ms"

    QString key() const { return QString::fromLatin1(name); }
    constexpr bool allows(qint64 value) const { return value >= min && value <= max; }
    // "300-921600", "1-10000 ms".
    QString rangeText() const { return QStringLiteral("%1-%2%3").arg(min).arg(max).arg(QString::fromLatin1(unit)); }
};

namespace setting {

// The link made at start: sim, sim:FILE, serial or library:PATH.
inline constexpr TextSetting Link{"Link", "sim"};
// The serial link's baud rate. Beyond the range a wait would be absurd
// (Baud=1 gives an eight-minute deadline).
inline constexpr NumberSetting Baud{"Baud", 9600, 300, 921600, ""};
// The serial link's reply deadline per attempt. Missing: worked out from the
// baud rate and reply length (0); a huge one stalls every silent address.
inline constexpr NumberSetting Timeout{"Timeout", 0, 1, 10000, " ms"};
// The port chosen last; its range is also the ports a link has (COM 1-10).
inline constexpr NumberSetting ComPort{"ComPort", 1, 1, 10, ""};
// Whether start-up opens ComPort without asking ("True"/"False").
inline constexpr TextSetting Checked{"Checked", "False"};
// The wait after each write (ms), in the range the device operations take.
inline constexpr NumberSetting Delay{"Delay", 50, MinCommDelay, MaxCommDelay, " ms"};
// Whether polling records the readings ("True"/"False").
inline constexpr TextSetting Record{"Record", "False"};
// Whether "Write v3.0", "Write v4.0" and a write from a threshold file first
// save the thresholds they overwrite (a flag, off when missing).
inline constexpr TextSetting BackupBeforeWrite{"BackupBeforeWrite", "False"};
// The technician's name last filled in for a service report.
inline constexpr TextSetting Technician{"Technician", ""};
// The wine loader for a hosted library; empty: the one on PATH.
inline constexpr TextSetting Wine{"Wine", ""};
// COM1 ... COM10: the device of each port of ComPort's range; empty: the
// system's own name for it.
inline constexpr TextSetting ComDevice{"COM", ""};
inline QString comDeviceKey(int port)
{
    return ComDevice.key() + QString::number(port);
}

} // namespace setting

} // namespace mirovex
