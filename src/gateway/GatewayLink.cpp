/*
 * Builds the gateway's link stack over a backend, passes its failures and malformed replies on to
 * optional hooks, and opens the session log when a path is given.
 */
#include "GatewayLink.h"

namespace mirovex {

namespace {

LinkStackOptions gatewayLayers(SessionLog *log, const LinkChainHooks &hooks)
{
    LinkStackOptions layers;
    layers.log = log;
    layers.replyTimesKept = false;
    // A failure never ends the polling, hook or not.
    layers.failure = [hooks](const QString &message) {
        // Calling an empty std::function throws, so an unset hook is skipped.
        if (hooks.failure)
            hooks.failure(message);
    };
    layers.malformed = [hooks](const QString &, int port, int address, const QString &) {
        if (hooks.malformed)
            hooks.malformed(port, address);
    };
    return layers;
}

} // namespace

// log is declared before stack, so it exists when its address is taken and outlives the stack.
LinkChain::LinkChain(std::unique_ptr<DeviceLibrary> backend, bool logged, const LinkChainHooks &hooks)
    : stack(std::move(backend), gatewayLayers(logged ? &log : nullptr, hooks)), statistics(stack.statistics())
{
}

std::unique_ptr<LinkChain> buildLinkChain(std::unique_ptr<DeviceLibrary> backend, const QString &logPath,
                                          const LinkChainHooks &hooks, QString *error)
{
    auto chain = std::make_unique<LinkChain>(std::move(backend), !logPath.isEmpty(), hooks);
    // The chain owns the log, so it is made first; a failed open destroys it again.
    if (!logPath.isEmpty() && !chain->log.open(logPath)) {
        *error = QStringLiteral("cannot open the log file \"%1\": %2").arg(logPath, chain->log.errorString());
        return nullptr;
    }
    return chain;
}

} // namespace mirovex
