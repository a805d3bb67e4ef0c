#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace mirovex {

// Machine types of a Windows image (the COFF header's Machine field).
enum class PeMachine : quint16 {
    I386 = 0x014C,
    Amd64 = 0x8664,
    Arm64 = 0xAA64,
};

// The machine type of a Windows (PE) image from the first bytes of its file,
// or nullopt when they are not the start of one (an ELF library, text...).
std::optional<quint16> peMachineOf(const QByteArray &fileStart);
// Bytes of a file that peMachineOf needs at most for any image worth loading.
constexpr int PeHeaderReach = 4096;

// How a device library file is used:
enum class LibraryRoute {
    InProcess, // loaded into the program itself
    HostI686, // through rk7315d-host-i686.exe
    HostX86_64, // through rk7315d-host-x86_64.exe
    NoHost, // a Windows image of a machine no host is built for
};

// The program's own kind: whether it runs on Windows, and its machine.
struct ProgramPlatform {
    bool windows = false;
    quint16 machine = 0;
    static ProgramPlatform current();
};

// A Windows image the program cannot load itself goes to the host of its
// machine: on Windows one of another machine than the program's, elsewhere
// every one. Anything else is the in-process loader's to judge.
LibraryRoute libraryRoute(const QByteArray &fileStart, const ProgramPlatform &program);

// "i686", "x86_64": the name part of the host and stand-in files.
QString hostArchitecture(LibraryRoute route);

} // namespace mirovex
