// rk7315d-host LIBRARY
//
// Loads a counter device library of its own architecture, binds its
// seventeen exports and serves calls on standard input and output, one
// request frame in, one reply frame out (docs/library-host.md). Lets a
// program of another architecture, or one that runs outside Windows, use the
// library. Ends when its input closes.
//
// Plain Win32: no C++ runtime DLLs, nothing to install next to it.
#include "device/protocol/HostFraming.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

using namespace rk7315dhost;

namespace {

using InitializeFn = std::int32_t(__stdcall *)();
using PortFn = void(__stdcall *)(std::int32_t, std::int32_t);
using ReadFn = const char *(__stdcall *)(std::int32_t, std::int32_t, std::int32_t);
using CommandFn = const char *(__stdcall *)(std::int32_t, std::int32_t, std::int32_t, const char *);
using ValueFn = const char *(__stdcall *)(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
using SizesFn = const char *(__stdcall *)(std::int32_t, std::int32_t, std::int32_t, const std::int32_t *, std::int32_t);
using NewsFn = const char *(__stdcall *)();

HANDLE g_in = INVALID_HANDLE_VALUE;
HANDLE g_out = INVALID_HANDLE_VALUE;
FARPROC g_exports[CallCount] = {};
NewsFn g_news = nullptr;
volatile Call g_current = Call::InitializePC; // for the crash report

// An export as the function type it has; through void * because FARPROC
// claims a type of its own.
template<typename Fn> Fn as(FARPROC entry)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(entry));
}

bool readExactly(char *buffer, DWORD size)
{
    DWORD done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!ReadFile(g_in, buffer + done, size - done, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

void send(const std::string &body)
{
    const std::string frame = framed(body);
    DWORD done = 0;
    while (done < frame.size()) {
        DWORD wrote = 0;
        if (!WriteFile(g_out, frame.data() + done, DWORD(frame.size() - done), &wrote, nullptr) || wrote == 0)
            ExitProcess(0); // nobody listens any more
        done += wrote;
    }
}

std::string withText(Status status, const std::string &text)
{
    std::string body(1, char(status));
    putU32(body, std::uint32_t(text.size()));
    return body + text;
}

std::string systemMessage(DWORD code)
{
    char *text = nullptr;
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : std::string();
    if (text)
        LocalFree(text);
    // Inserts were not filled in; the caller names the file itself.
    for (std::size_t at; (at = message.find(" %1")) != std::string::npos;)
        message.erase(at, 3);
    while (!message.empty()
           && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    char code_text[32];
    std::snprintf(code_text, sizeof code_text, "error %lu", static_cast<unsigned long>(code));
    return message.empty() ? std::string(code_text) : message + " (" + code_text + ")";
}

[[noreturn]] void fail(const std::string &message)
{
    send(withText(Status::Failed, message));
    ExitProcess(ExitLibraryUnusable);
}

// What the library has to say about its ports, passed on with every reply.
void appendNews(std::string &body)
{
    if (!g_news)
        return;
    const char *news = g_news();
    if (!news)
        return;
    const std::string text(news);
    putU32(body, std::uint32_t(text.size()));
    body += text;
}

const char *exceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "division by zero";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    default: return "exception";
    }
}

// A library that crashes takes the host with it, but first the program
// learns why, since the exit code alone does not survive every platform.
LONG WINAPI onCrash(EXCEPTION_POINTERS *info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    char text[160];
    std::snprintf(text, sizeof text, "%s (0x%08lX) in %s", exceptionName(code), static_cast<unsigned long>(code),
                  exportName(g_current));
    send(withText(Status::Crashed, text));
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

void bind(HMODULE library, const std::string &shownName)
{
    std::string missing;
    for (int i = 0; i < CallCount; ++i) {
        const Call call = Call(i + 1);
        const char *name = exportName(call);
        FARPROC entry = GetProcAddress(library, name);
        if (!entry) {
            // How a 32-bit compiler names a stdcall export without a .def file.
            char decorated[64];
            std::snprintf(decorated, sizeof decorated, "_%s@%d", name, 4 * argumentCount(call));
            entry = GetProcAddress(library, decorated);
            if (!entry)
                entry = GetProcAddress(library, decorated + 1);
        }
        if (!entry)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
        g_exports[i] = entry;
    }
    if (!missing.empty()) {
        const bool one = missing.find(',') == std::string::npos;
        fail("Device library " + shownName + (one ? " has no export " : " has no exports ") + missing);
    }
    g_news = as<NewsFn>(GetProcAddress(library, "GetLastLinkError"));
    if (!g_news)
        g_news = as<NewsFn>(GetProcAddress(library, "_GetLastLinkError@0"));
}

std::string textReply(const char *reply)
{
    // Copied at once: the library may reuse its buffer at the next call.
    std::string body = reply ? withText(Status::Text, reply) : std::string(1, char(Status::NoText));
    appendNews(body);
    return body;
}

std::int32_t arg(const std::string &body, int index)
{
    return std::int32_t(getU32(body.data() + 1 + 4 * index));
}

// Answers one request; an empty result means the request cannot be read.
std::string serve(const std::string &body)
{
    if (body.empty())
        return {};
    const int id = std::uint8_t(body[0]);
    if (id < 1 || id > CallCount)
        return {};
    const Call call = Call(id);
    // Fixed arguments; the command text and the eight values come after them.
    int fixed = argumentCount(call);
    if (call == Call::WriteThreshHold)
        fixed = 4; // handle, port, address, text length
    if (call == Call::Write8Sizes || call == Call::WriteLast8Sizes)
        fixed = 3 + 8 + 1;
    if (body.size() < std::size_t(1 + 4 * fixed))
        return {};
    g_current = call;
    FARPROC entry = g_exports[id - 1];
    const std::int32_t h = fixed > 0 ? arg(body, 0) : 0;
    const std::int32_t port = fixed > 1 ? arg(body, 1) : 0;
    const std::int32_t address = fixed > 2 ? arg(body, 2) : 0;

    switch (call) {
    case Call::InitializePC: {
        const std::int32_t handle = as<InitializeFn>(entry)();
        std::string reply(1, char(Status::Handle));
        putU32(reply, std::uint32_t(handle));
        appendNews(reply);
        return reply;
    }
    case Call::InitComPort:
    case Call::CloseComPort: {
        as<PortFn>(entry)(h, port);
        std::string reply(1, char(Status::Done));
        appendNews(reply);
        return reply;
    }
    case Call::WriteThreshHold: {
        const std::uint32_t length = std::uint32_t(arg(body, 3));
        if (length > MaxFrame || body.size() != 1 + 16 + std::size_t(length))
            return {};
        const std::string command = body.substr(1 + 16, length);
        return textReply(as<CommandFn>(entry)(h, port, address, command.c_str()));
    }
    case Call::WritePeriod:
    case Call::WriteFreq:
    case Call::WriteNoise:
    case Call::WriteAddress:
    case Call::WriteFlow:
    case Call::WriteIndex: return textReply(as<ValueFn>(entry)(h, port, address, arg(body, 3)));
    case Call::Write8Sizes:
    case Call::WriteLast8Sizes: {
        std::int32_t values[8];
        for (int i = 0; i < 8; ++i)
            values[i] = arg(body, 3 + i);
        return textReply(as<SizesFn>(entry)(h, port, address, values, arg(body, 11)));
    }
    default: return textReply(as<ReadFn>(entry)(h, port, address));
    }
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    g_in = GetStdHandle(STD_INPUT_HANDLE);
    g_out = GetStdHandle(STD_OUTPUT_HANDLE);
    // No dialog box for a crash or a missing drive: nobody may be there to close it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    if (argc != 2)
        fail("usage: rk7315d-host LIBRARY");
    const std::wstring path = argv[1];
    char shown[MAX_PATH * 3];
    if (!WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, shown, sizeof shown, nullptr, nullptr))
        shown[0] = 0;
    const std::string shownName = shown;

    // The library's own imports come from its folder, the host's and the
    // system's, never from the folder the program happened to be started
    // in: a DLL of the same name there would run inside the host.
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD fullLength = full.empty() ? 0 : GetFullPathNameW(path.c_str(), DWORD(full.size()), &full[0], nullptr);
    if (fullLength == 0 || fullLength >= full.size())
        fail("Cannot load device library " + shownName + ": " + systemMessage(GetLastError()));
    full.resize(fullLength);
    const std::wstring folder = full.substr(0, full.find_last_of(L"\\/") + 1);
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                  | LOAD_LIBRARY_SEARCH_USER_DIRS)
        || !AddDllDirectory(folder.c_str()))
        fail("Cannot limit where device library " + shownName + " finds its DLLs: " + systemMessage(GetLastError()));
    HMODULE library =
        LoadLibraryExW(full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library)
        fail("Cannot load device library " + shownName + ": " + systemMessage(GetLastError()));
    bind(library, shownName);
    SetUnhandledExceptionFilter(onCrash);

#if defined(_WIN64)
    send(withText(Status::Ready, "x86_64"));
#else
    send(withText(Status::Ready, "i686"));
#endif

    std::string body;
    for (;;) {
        char length[4];
        if (!readExactly(length, 4))
            return 0; // the program has gone: so do we
        const std::uint32_t size = getU32(length);
        if (size == 0 || size > MaxFrame) {
            send(withText(Status::BadCall, "request of unusable length"));
            return ExitBadRequest;
        }
        body.resize(size);
        if (!readExactly(&body[0], size))
            return 0;
        const std::string reply = serve(body);
        if (reply.empty()) {
            send(withText(Status::BadCall, "request that cannot be read"));
            return ExitBadRequest;
        }
        send(reply);
    }
}
