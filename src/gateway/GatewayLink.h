#pragma once

#include "device/bus/DeviceLibrary.h"
#include "device/bus/LineStatistics.h"
#include "device/bus/SessionLog.h"

#include <functional>
#include <memory>

namespace mirovex {

class GuardedLibrary;
class LoggedLibrary;
class MalformedReplyWatch;

// The decorators over one backend, innermost first: line statistics (right
// over the backend, so reply times are the link's own), the session log
// when one is kept, the guard that turns a backend failure into no answer,
// and the watch for replies that do not fit their layout.
struct LinkChain {
    std::unique_ptr<DeviceLibrary> backend;
    LineStatistics statistics;
    std::unique_ptr<StatisticsLibrary> counted;
    SessionLog log;
    std::unique_ptr<LoggedLibrary> logged;
    std::unique_ptr<GuardedLibrary> guarded;
    std::unique_ptr<MalformedReplyWatch> watched;

    ~LinkChain();
    DeviceLibrary &top();
};

struct LinkChainHooks {
    std::function<void(const QString &message)> failure; // a backend failure's text
    std::function<void(int port, int address)> malformed; // a reply that does not fit its layout
};

// Builds the chain over `backend`; with a non-empty logPath the session log
// is opened there first (nullptr and *error when it cannot be).
std::unique_ptr<LinkChain> buildLinkChain(std::unique_ptr<DeviceLibrary> backend, const QString &logPath,
                                          const LinkChainHooks &hooks, QString *error);

} // namespace mirovex
