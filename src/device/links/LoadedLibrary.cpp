/*
 * Reaches a device library in this process through the platform's own loader. Loading goes in a
 * fixed order: resolve turns the given path into one canonical file, openLibrary opens it, and
 * load fills the Exports table, giving up if a required entry point is missing. Each DeviceLibrary
 * call then goes through its pointer in that table. Text replies pass through copied, which takes
 * the text out of the library's memory and then asks passOnNews to hand any port message to the
 * reporter. Nothing here locks, so callers have to serialize calls on one object.
 */
#include "LoadedLibrary.h"

#include "device/bus/DeviceCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <type_traits>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the calling convention is part of the function type: with __stdcall the callee
// removes the arguments from the stack, so a pointer type without it would leave the stack
// unbalanced after a call. Elsewhere the macro is empty and the platform's default applies.
#define MIROVEX_LIBCALL __stdcall
#else
#define MIROVEX_LIBCALL
#endif

namespace mirovex {

namespace {
using InitializeFn = std::int32_t(MIROVEX_LIBCALL *)();
using PortFn = void(MIROVEX_LIBCALL *)(std::int32_t, std::int32_t);
using ReadFn = const char *(MIROVEX_LIBCALL *)(std::int32_t, std::int32_t, std::int32_t);
using CommandFn = const char *(MIROVEX_LIBCALL *)(std::int32_t, std::int32_t, std::int32_t, const char *);
using ValueFn = const char *(MIROVEX_LIBCALL *)(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
using SizesFn = const char *(MIROVEX_LIBCALL *)(std::int32_t, std::int32_t, std::int32_t, const std::int32_t *,
                                                std::int32_t);
using NewsFn = const char *(MIROVEX_LIBCALL *)();

// The platform loader, on an absolute path: nothing is searched for.
void *openLibrary(const QString &absolutePath, QString *reason)
{
#if defined(Q_OS_WIN)
    // With an absolute path and this flag the DLL's own folder, not the
    // program's, is where its dependencies are looked for.
    const std::wstring native = QDir::toNativeSeparators(absolutePath).toStdWString();
    HMODULE module = LoadLibraryExW(native.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        // Read at once, because a later Windows call may overwrite the thread's last error.
        const DWORD code = GetLastError();
        wchar_t *text = nullptr;
        // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`,
        // hence the cast of a pointer to the pointer; LocalFree below releases it. IGNORE_INSERTS
        // is needed because no arguments are supplied for placeholders in the message. If no text
        // is found, `text` stays null and code 126 reads "error 126".
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
        *reason = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(code);
        LocalFree(text);
    }
    return reinterpret_cast<void *>(module);
#else
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of in the middle of
    // a later device call. RTLD_LOCAL keeps the library's symbols from being used to resolve those
    // of libraries loaded afterwards.
    void *handle = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *text = dlerror();
        *reason = text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
    }
    return handle;
#endif
}

void *symbol(void *handle, const char *name)
{
#if defined(Q_OS_WIN)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void closeLibrary(void *handle)
{
#if defined(Q_OS_WIN)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

// For the base "rk7315d" this gives rk7315d.dll on Windows, librk7315d.dylib on macOS and
// librk7315d.so elsewhere.
QString platformFileName(const QString &base)
{
#if defined(Q_OS_WIN)
    return base + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("lib") + base + QStringLiteral(".dylib");
#else
    return QStringLiteral("lib") + base + QStringLiteral(".so");
#endif
}
} // namespace

// Every pointer starts null. load hands out an object only when all but the last are set, which is
// why the forwarding methods call through them without a check. A type here must match the
// library's real signature: the cast in load hides any mismatch from the compiler.
struct LoadedLibrary::Exports {
    InitializeFn InitializePC = nullptr;
    PortFn InitComPort = nullptr;
    PortFn CloseComPort = nullptr;
    ReadFn GetCounts = nullptr;
    ReadFn GetMults = nullptr;
    ReadFn GetSizes = nullptr;
    ReadFn GetAuxes = nullptr;
    CommandFn WriteThreshHold = nullptr;
    ReadFn GetThreshHold = nullptr;
    ValueFn WritePeriod = nullptr;
    ValueFn WriteFreq = nullptr;
    ValueFn WriteNoise = nullptr;
    ValueFn WriteAddress = nullptr;
    ValueFn WriteFlow = nullptr;
    ValueFn WriteIndex = nullptr;
    SizesFn Write8Sizes = nullptr;
    SizesFn WriteLast8Sizes = nullptr;
    NewsFn GetLastLinkError = nullptr; // optional
};

// Constructor and destructor are defined in this file because the header only declares Exports,
// and unique_ptr needs the complete type to delete it.
LoadedLibrary::LoadedLibrary() : m_exports(std::make_unique<Exports>())
{
}

LoadedLibrary::~LoadedLibrary() = default; // the library stays loaded: replies may still be referenced

QString LoadedLibrary::resolve(const QString &path, const QString &programDir, QString *error, QString *named)
{
    // Only the test trims: a path of blanks is refused, but blanks around a real name remain part
    // of it.
    if (path.trimmed().isEmpty()) {
        *error = QStringLiteral("No device library given: use --link library:PATH");
        return {};
    }
    const QFileInfo given(path);
    QStringList candidates;
    // Tested first, since an absolute path also contains separators and would otherwise be refused
    // by the next branch.
    if (given.isAbsolute()) {
        candidates << QDir::cleanPath(path);
    } else if (path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))) {
        *error =
            QStringLiteral("Device library \"%1\": give an absolute path, or a file name in the program's folder %2")
                .arg(path, QDir::toNativeSeparators(programDir));
        return {};
    } else {
        const QDir dir(programDir);
        candidates << QDir::cleanPath(dir.absoluteFilePath(path));
        // A name without a dot gets a second candidate: "rk7315d" on Linux tries rk7315d, then
        // librk7315d.so, while "rk7315d.so" is tried only as written.
        if (!path.contains(QLatin1Char('.')))
            candidates << QDir::cleanPath(dir.absoluteFilePath(platformFileName(path)));
    }
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        // exists() follows links, so a dangling link counts as absent and the next candidate is
        // tried.
        if (!info.exists())
            continue;
        // The loader gets the very file: links resolved, no "..", absolute.
        QString canonical = info.canonicalFilePath();
        // The first candidate that exists decides. A folder of that name ends the search with this
        // error, even if the second candidate would be a regular file. This also stops the bare
        // name "..", which has no separator but leads to the parent folder.
        if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) {
            *error = QStringLiteral("Device library %1 is not a regular file").arg(QDir::toNativeSeparators(candidate));
            return {};
        }
        if (named)
            *named = candidate;
        return canonical;
    }
    QStringList shown;
    for (const QString &candidate : candidates)
        shown << QDir::toNativeSeparators(candidate);
    *error = QStringLiteral("Device library %1 not found").arg(shown.join(QStringLiteral(" or ")));
    return {};
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::load(const QString &path, const QString &programDir, QString *error,
                                                   Reporter reporter)
{
    QString named;
    const QString file = resolve(path, programDir, error, &named);
    if (file.isEmpty())
        return nullptr;
    // Messages name the file as the technician named it.
    const QString shownFile = QDir::toNativeSeparators(named);

    // make_unique cannot reach the private constructor, so the object is created with new.
    std::unique_ptr<LoadedLibrary> result(new LoadedLibrary());
    result->m_fileName = file;
    result->m_reporter = std::move(reporter);
    QString reason;
    result->m_handle = openLibrary(file, &reason);
    if (!result->m_handle) {
        *error = QStringLiteral("Cannot load device library %1: %2").arg(shownFile, reason);
        return nullptr;
    }

    QStringList missing;
    Exports &x = *result->m_exports;
    // Looks up one export and stores it under the slot's own pointer type; decltype yields a
    // reference here, which has to be stripped before the cast. Failures are collected rather than
    // returned at once, so a single message can list every missing export.
    const auto bind = [&](auto &slot, DeviceCall call) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol(result->m_handle, exportSymbol(call)));
        if (!slot)
            missing << callName(call);
    };
    bind(x.InitializePC, DeviceCall::InitializePC);
    bind(x.InitComPort, DeviceCall::InitComPort);
    bind(x.CloseComPort, DeviceCall::CloseComPort);
    bind(x.GetCounts, DeviceCall::GetCounts);
    bind(x.GetMults, DeviceCall::GetMults);
    bind(x.GetSizes, DeviceCall::GetSizes);
    bind(x.GetAuxes, DeviceCall::GetAuxes);
    bind(x.WriteThreshHold, DeviceCall::WriteThreshHold);
    bind(x.GetThreshHold, DeviceCall::GetThreshHold);
    bind(x.WritePeriod, DeviceCall::WritePeriod);
    bind(x.WriteFreq, DeviceCall::WriteFreq);
    bind(x.WriteNoise, DeviceCall::WriteNoise);
    bind(x.WriteAddress, DeviceCall::WriteAddress);
    bind(x.WriteFlow, DeviceCall::WriteFlow);
    bind(x.WriteIndex, DeviceCall::WriteIndex);
    bind(x.Write8Sizes, DeviceCall::Write8Sizes);
    bind(x.WriteLast8Sizes, DeviceCall::WriteLast8Sizes);
    // The destructor does not unload, so this path has to close the library itself. The handle
    // left in `result` is not used again before the object is destroyed.
    if (!missing.isEmpty()) {
        // Refused before any call: nothing of it can still be referenced.
        closeLibrary(result->m_handle);
        *error = missing.size() == 1
                     ? QStringLiteral("Device library %1 has no export %2").arg(shownFile, missing.constFirst())
                     : QStringLiteral("Device library %1 has no exports %2")
                           .arg(shownFile, missing.join(QStringLiteral(", ")));
        return nullptr;
    }
    // Bound after the check and not added to `missing`: a library without it still loads, and
    // passOnNews then does nothing.
    x.GetLastLinkError = reinterpret_cast<NewsFn>(symbol(result->m_handle, "GetLastLinkError"));
    return result;
}

// The order matters: asking for news is itself a call into the library, so the reply is copied
// first. Each byte becomes one Latin-1 character, and a null reply becomes an empty text.
QString LoadedLibrary::copied(const char *reply)
{
    // Copy before anything else can call into the library and reuse its buffer.
    QString text = reply ? QString::fromLatin1(reply) : QString();
    passOnNews();
    return text;
}

// A null answer means there is nothing to report, while an empty text is passed on, as it tells
// the reporter that a problem is over. The reporter runs inside the device call, before its caller
// gets the reply.
void LoadedLibrary::passOnNews()
{
    if (!m_exports->GetLastLinkError)
        return;
    const char *news = m_exports->GetLastLinkError();
    if (news && m_reporter)
        m_reporter(QString::fromUtf8(news));
}

// The handle goes straight to the caller and is not kept here; the caller supplies it with each
// later call. Unlike the other calls, this one does not ask for news.
LinkHandleType LoadedLibrary::InitializePC()
{
    return m_exports->InitializePC();
}

void LoadedLibrary::InitComPort(LinkHandleType handle, int port)
{
    // There is no reply to copy, so the news is fetched directly.
    m_exports->InitComPort(handle, port);
    passOnNews();
}

void LoadedLibrary::CloseComPort(LinkHandleType handle, int port)
{
    m_exports->CloseComPort(handle, port);
    passOnNews();
}

QString LoadedLibrary::GetCounts(LinkHandleType h, int port, int address)
{
    return copied(m_exports->GetCounts(h, port, address));
}

QString LoadedLibrary::GetMults(LinkHandleType h, int port, int address)
{
    return copied(m_exports->GetMults(h, port, address));
}

QString LoadedLibrary::GetSizes(LinkHandleType h, int port, int address)
{
    return copied(m_exports->GetSizes(h, port, address));
}

QString LoadedLibrary::GetAuxes(LinkHandleType h, int port, int address)
{
    return copied(m_exports->GetAuxes(h, port, address));
}

QString LoadedLibrary::WriteThreshHold(LinkHandleType h, int port, int address, const QString &command)
{
    // The named local keeps the bytes alive until the library has returned. Characters outside
    // Latin-1 cannot be carried over.
    const QByteArray text = command.toLatin1();
    return copied(m_exports->WriteThreshHold(h, port, address, text.constData()));
}

QString LoadedLibrary::GetThreshHold(LinkHandleType h, int port, int address)
{
    return copied(m_exports->GetThreshHold(h, port, address));
}

// Like the other single-value writes below, this passes the value on without a range check; the
// outcome is known only from the reply text.
QString LoadedLibrary::WritePeriod(LinkHandleType h, int port, int address, std::int32_t value)
{
    return copied(m_exports->WritePeriod(h, port, address, value));
}

QString LoadedLibrary::WriteFreq(LinkHandleType h, int port, int address, std::int32_t value)
{
    return copied(m_exports->WriteFreq(h, port, address, value));
}

QString LoadedLibrary::WriteNoise(LinkHandleType h, int port, int address, std::int32_t value)
{
    return copied(m_exports->WriteNoise(h, port, address, value));
}

QString LoadedLibrary::WriteAddress(LinkHandleType h, int port, int address, std::int32_t value)
{
    return copied(m_exports->WriteAddress(h, port, address, value));
}

QString LoadedLibrary::WriteFlow(LinkHandleType h, int port, int address, std::int32_t value)
{
    return copied(m_exports->WriteFlow(h, port, address, value));
}

QString LoadedLibrary::WriteIndex(LinkHandleType h, int port, int address, std::int32_t value)
{
    return copied(m_exports->WriteIndex(h, port, address, value));
}

// The array is passed by pointer, not copied, so it must stay valid until the call returns.
// `highIndex` goes to the library unchanged and has to agree with the array's length.
QString LoadedLibrary::Write8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values, int highIndex)
{
    return copied(m_exports->Write8Sizes(h, port, address, values, highIndex));
}

QString LoadedLibrary::WriteLast8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values,
                                       int highIndex)
{
    return copied(m_exports->WriteLast8Sizes(h, port, address, values, highIndex));
}

} // namespace mirovex
