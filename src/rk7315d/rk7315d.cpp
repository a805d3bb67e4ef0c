// The seventeen exports of the counter device library, on the serial link.
#include "rk7315d.h"

#include "device/links/SerialLink.h"

#include <memory>
#include <optional>
#include <string>

namespace {

using mirovex::SerialLink;
using mirovex::SerialSettings;

// The program's own per-user settings, read each time a port is opened, so a
// change made in the program's Options dialog takes effect at its next
// InitComPort.
SerialSettings settingsNow()
{
    return SerialSettings::fromUserSettings();
}

struct Library {
    std::optional<std::string> news; // unread text for GetLastLinkError
    std::string reply; // the text the last call returned
    std::string newsText;
    SerialLink link{settingsNow, [this](const QString &message) { news = message.toStdString(); }};
};

Library &library()
{
    static Library instance;
    return instance;
}

// Copies a reply into the library's buffer; a failure inside the link
// (a malformed argument) becomes no answer plus a note for GetLastLinkError.
template<typename Call> const char *answer(Call call)
{
    Library &lib = library();
    try {
        lib.reply = call(lib.link).toLatin1().toStdString();
    } catch (const std::exception &e) {
        lib.news = std::string(" ") + e.what();
        lib.reply.clear();
        return nullptr;
    }
    return lib.reply.c_str();
}

} // namespace

extern "C" {

int32_t RK7315D_CALL InitializePC(void)
{
    return library().link.InitializePC();
}

void RK7315D_CALL InitComPort(int32_t handle, int32_t port)
{
    try {
        library().link.InitComPort(handle, port);
    } catch (const std::exception &e) {
        library().news = std::string(" ") + e.what();
    }
}

void RK7315D_CALL CloseComPort(int32_t handle, int32_t port)
{
    try {
        library().link.CloseComPort(handle, port);
    } catch (const std::exception &e) {
        library().news = std::string(" ") + e.what();
    }
}

const char *RK7315D_CALL GetCounts(int32_t h, int32_t port, int32_t address)
{
    return answer([&](SerialLink &l) { return l.GetCounts(h, port, address); });
}

const char *RK7315D_CALL GetMults(int32_t h, int32_t port, int32_t address)
{
    return answer([&](SerialLink &l) { return l.GetMults(h, port, address); });
}

const char *RK7315D_CALL GetSizes(int32_t h, int32_t port, int32_t address)
{
    return answer([&](SerialLink &l) { return l.GetSizes(h, port, address); });
}

const char *RK7315D_CALL GetAuxes(int32_t h, int32_t port, int32_t address)
{
    return answer([&](SerialLink &l) { return l.GetAuxes(h, port, address); });
}

const char *RK7315D_CALL WriteThreshHold(int32_t h, int32_t port, int32_t address, const char *command)
{
    const QString text = command ? QString::fromLatin1(command) : QString();
    return answer([&](SerialLink &l) { return l.WriteThreshHold(h, port, address, text); });
}

const char *RK7315D_CALL GetThreshHold(int32_t h, int32_t port, int32_t address)
{
    return answer([&](SerialLink &l) { return l.GetThreshHold(h, port, address); });
}

const char *RK7315D_CALL WritePeriod(int32_t h, int32_t port, int32_t address, int32_t value)
{
    return answer([&](SerialLink &l) { return l.WritePeriod(h, port, address, value); });
}

const char *RK7315D_CALL WriteFreq(int32_t h, int32_t port, int32_t address, int32_t value)
{
    return answer([&](SerialLink &l) { return l.WriteFreq(h, port, address, value); });
}

const char *RK7315D_CALL WriteNoise(int32_t h, int32_t port, int32_t address, int32_t value)
{
    return answer([&](SerialLink &l) { return l.WriteNoise(h, port, address, value); });
}

const char *RK7315D_CALL WriteAddress(int32_t h, int32_t port, int32_t address, int32_t value)
{
    return answer([&](SerialLink &l) { return l.WriteAddress(h, port, address, value); });
}

const char *RK7315D_CALL WriteFlow(int32_t h, int32_t port, int32_t address, int32_t value)
{
    return answer([&](SerialLink &l) { return l.WriteFlow(h, port, address, value); });
}

// A build of the library without this export lets the tests see how a
// library that lacks one is refused.
#ifndef RK7315D_LEAVE_OUT_WRITEINDEX
const char *RK7315D_CALL WriteIndex(int32_t h, int32_t port, int32_t address, int32_t value)
{
    return answer([&](SerialLink &l) { return l.WriteIndex(h, port, address, value); });
}
#endif

const char *RK7315D_CALL Write8Sizes(int32_t h, int32_t port, int32_t address, const int32_t *values, int32_t highIndex)
{
    return answer([&](SerialLink &l) { return l.Write8Sizes(h, port, address, values, highIndex); });
}

const char *RK7315D_CALL WriteLast8Sizes(int32_t h, int32_t port, int32_t address, const int32_t *values,
                                         int32_t highIndex)
{
    return answer([&](SerialLink &l) { return l.WriteLast8Sizes(h, port, address, values, highIndex); });
}

const char *RK7315D_CALL GetLastLinkError(void)
{
    Library &lib = library();
    if (!lib.news)
        return nullptr;
    lib.newsText = *lib.news;
    lib.news.reset();
    return lib.newsText.c_str();
}

} // extern "C"
