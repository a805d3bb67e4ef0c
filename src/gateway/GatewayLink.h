#pragma once

#include "device/bus/DeviceLibrary.h"
#include "device/bus/LineStatistics.h"
#include "device/bus/LinkStack.h"
#include "device/bus/SessionLog.h"

#include <functional>
#include <memory>

namespace mirovex {

struct LinkChainHooks {
    std::function<void(const QString &message)> failure; // a backend failure's text
    std::function<void(int port, int address)> malformed; // a reply that does not fit its layout
};

// The gateway's link: the one link stack over its backend, always guarded
// and watched, with the poller's hooks; polling never ends, so calls are
// counted but their reply times not kept. Holds the session log when one
// is kept.
struct LinkChain {
    LinkChain(std::unique_ptr<DeviceLibrary> backend, bool logged, const LinkChainHooks &hooks);

    SessionLog log;
    LinkStack stack;
    LineStatistics &statistics; // the stack's

    DeviceLibrary &top() { return stack.top(); }
};

// Builds the chain over `backend`; with a non-empty logPath the session log
// is opened there first (nullptr and *error when it cannot be).
std::unique_ptr<LinkChain> buildLinkChain(std::unique_ptr<DeviceLibrary> backend, const QString &logPath,
                                          const LinkChainHooks &hooks, QString *error);

} // namespace mirovex
