/*
 * Stacks the wrappers of a LinkChain over one backend and hands the whole stack to the caller as a
 * single owner. Calls enter at top() and go down through the layers to the backend, while the two
 * hooks carry failures and malformed replies out sideways.
 */
#include "GatewayLink.h"

#include "device/bus/GuardedLibrary.h"
#include "device/bus/LoggedLibrary.h"
#include "device/bus/MalformedReplyWatch.h"

namespace mirovex {

// Defined here because the header only forward-declares some wrapper types, and unique_ptr needs
// them complete to delete them.
LinkChain::~LinkChain() = default;

DeviceLibrary &LinkChain::top()
{
    return *watched;
}

std::unique_ptr<LinkChain> buildLinkChain(std::unique_ptr<DeviceLibrary> backend, const QString &logPath,
                                          const LinkChainHooks &hooks, QString *error)
{
    auto chain = std::make_unique<LinkChain>();
    chain->backend = std::move(backend);
    // Polling never ends: calls are counted, their reply times not kept.
    chain->statistics.setReplyTimesKept(false);
    chain->counted = std::make_unique<StatisticsLibrary>(*chain->backend, chain->statistics);
    DeviceLibrary *below = chain->counted.get();
    // Without a path this layer is left out and the guard sits directly on the statistics.
    if (!logPath.isEmpty()) {
        if (!chain->log.open(logPath)) {
            *error = QStringLiteral("cannot open the log file \"%1\": %2").arg(logPath, chain->log.errorString());
            return nullptr;
        }
        chain->logged = std::make_unique<LoggedLibrary>(*below, chain->log);
        below = chain->logged.get();
    }
    // The hooks are captured by copy, so the caller's object may go away; an unset hook is
    // skipped.
    chain->guarded = std::make_unique<GuardedLibrary>(*below, [hooks](const QString &message) {
        if (hooks.failure)
            hooks.failure(message);
    });
    chain->watched = std::make_unique<MalformedReplyWatch>(
        *chain->guarded, [hooks](const QString &, int port, int address, const QString &) {
            if (hooks.malformed)
                hooks.malformed(port, address);
        });
    return chain;
}

} // namespace mirovex
