/*
 * Decides from the first bytes of a library file how it is to be run. libraryRoute() compares the
 * machine found by peMachineOf() with the program's own platform, and hostArchitecture() names the
 * host for the two hosted routes.
 */
#include "PeImage.h"

#include <QtEndian>

namespace mirovex {

std::optional<quint16> peMachineOf(const QByteArray &fileStart)
{
    // MS-DOS stub "MZ", at 0x3C the offset of "PE\0\0", then the machine.
    if (fileStart.size() < 0x40 || !fileStart.startsWith("MZ"))
        return std::nullopt;
    const quint32 offset = qFromLittleEndian<quint32>(fileStart.constData() + 0x3C);
    // Six bytes are needed: four of signature, two of machine. With offset 0x80 the data must hold
    // at least 134 bytes. The 64-bit sum cannot wrap for a huge offset.
    if (offset < 0x40 || qint64(offset) + 6 > fileStart.size())
        return std::nullopt;
    if (fileStart.mid(offset, 4) != QByteArray("PE\0\0", 4))
        return std::nullopt;
    return qFromLittleEndian<quint16>(fileStart.constData() + offset + 4);
}

ProgramPlatform ProgramPlatform::current()
{
    ProgramPlatform p;
#if defined(Q_OS_WIN)
    p.windows = true;
#endif
#if defined(Q_PROCESSOR_X86_64)
    p.machine = quint16(PeMachine::Amd64);
#elif defined(Q_PROCESSOR_X86_32)
    p.machine = quint16(PeMachine::I386);
#elif defined(Q_PROCESSOR_ARM_64)
    p.machine = quint16(PeMachine::Arm64);
#endif
    return p;
}

LibraryRoute libraryRoute(const QByteArray &fileStart, const ProgramPlatform &program)
{
    const std::optional<quint16> machine = peMachineOf(fileStart);
    // Data not recognised as PE also stays in process; outside Windows a PE file never does, even
    // for the same machine.
    if (!machine || (program.windows && *machine == program.machine))
        return LibraryRoute::InProcess;
    switch (PeMachine(*machine)) {
    case PeMachine::I386: return LibraryRoute::HostI686;
    case PeMachine::Amd64: return LibraryRoute::HostX86_64;
    default: return LibraryRoute::NoHost;
    }
}

QString hostArchitecture(LibraryRoute route)
{
    switch (route) {
    case LibraryRoute::HostI686: return QStringLiteral("i686");
    case LibraryRoute::HostX86_64: return QStringLiteral("x86_64");
    default: return {};
    }
}

} // namespace mirovex
