#pragma once
// Shared by the end-to-end tests of the device library backends that talk to
// mirovex-sim in a child process: the bus it simulates, where the built
// libraries are, and the settings the libraries read.
#include "support/device/Programs.h"

#include "device/bus/DeviceLibrary.h"
#include "device/links/HostedLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace mirovex::test {

inline const char *const kBus = R"({ "counters": [
  { "address": 3,
    "sizes": [2, 9, 10, 11, 13, 14, 15, 16, 17],
    "counts": [100, 200, 300],
    "multipliers": [100, 100, 100],
    "aux": {"1": 2500, "6": 3350, "8": 16384},
    "parameters": {"period": 30, "frequency": 60, "noise": 100, "flow": 100, "index": 1},
    "calrom": {"8": 160, "12": 450} },
  { "address": 12,
    "sizes": [0.5, 1, 1.5, 2, 3, 5],
    "aux": {"1": 1000, "8": 20480},
    "parameters": {"period": 60, "frequency": 30, "noise": 150, "flow": 95, "index": 7} }
] })";

inline bool writeBusFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(kBus) == qint64(qstrlen(kBus));
}

// A library built from src/, e.g. rk7315d.
inline QString libraryFile(const QString &target)
{
#if defined(Q_OS_WIN)
    return buildDir() + QStringLiteral("/src/") + target + QStringLiteral(".dll");
#else
    return buildDir() + QStringLiteral("/src/lib") + target + QStringLiteral(".so");
#endif
}

inline QString toolsDir()
{
    return buildDir() + QStringLiteral("/tools");
}

inline QString win32File(const QString &name)
{
    return buildDir() + QStringLiteral("/win32/") + name;
}

// Why the chain of a Windows library under wine cannot run here, or empty
// when it can.
inline QString wineChainMissing()
{
    if (!QFileInfo::exists(win32File(QStringLiteral("rk7315d-host-x86_64.exe"))))
        return QStringLiteral("MinGW-w64 was not found when this build was configured: no library host built");
    if (!QFileInfo(HostedLibrary::wineLoaderFor(QString())).isExecutable())
        return QStringLiteral("wine is not installed (apt-get install wine wine64)");
    return {};
}

// The settings a loaded library reads when a port is opened: the program's
// own, of this user.
inline void storeUserSerialSettings(const QString &com1, const QString &timeout)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"), QStringLiteral("Main"));
    store.setValue(QStringLiteral("Settings/COM1"), com1);
    store.setValue(QStringLiteral("Settings/Timeout"), timeout);
    store.sync();
}

} // namespace mirovex::test
