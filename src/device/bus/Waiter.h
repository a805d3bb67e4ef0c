#pragma once

namespace mirovex {

// The blocking millisecond wait used after writes, by the device check and by
// the tone. Blocks the calling (GUI) thread on purpose: the counter needs the
// pause before the next command, and window events must not interleave.
class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void wait(int milliseconds) = 0;
};

// Sleeps 1 ms at a time until the tick count has moved on by the request;
// always sleeps at least once, so a request of 0 or less takes about 1 ms.
class SystemWaiter final : public Waiter {
public:
    void wait(int milliseconds) override;
};

} // namespace mirovex
