#pragma once

#include "DeviceLibrary.h"
#include "GuardedLibrary.h"
#include "LineStatistics.h"
#include "MalformedReplyWatch.h"

#include <memory>

namespace mirovex {

class LoggedLibrary;
class SessionLog;

// What a program puts over its backend. A layer is there only when its
// option is given.
struct LinkStackOptions {
    // CALL and MALFORMED lines go to this log; nullptr: no log is kept.
    SessionLog *log = nullptr;
    // Set: a failure raised in the backend becomes no answer and its text
    // comes here. Unset: the failure goes on to the caller, as the
    // command-line tool needs to end with "link failure".
    GuardedLibrary::Reporter failure;
    // Set: each acknowledged reply that does not fit its export's layout
    // is told here with its port and address.
    MalformedReplyWatch::Reporter malformed;
    // A program that polls for months keeps counting calls but not their
    // reply times.
    bool replyTimesKept = true;
};

// The one stack of decorators over a device backend, innermost first:
//   statistics  right over the backend, so reply times are the link's own
//   log         a failure is logged (FAILED) before anything above turns it
//               into no answer
//   watch       sees the reply the log wrote; a failure passes it untouched,
//               and the empty reply it becomes is never malformed
//   guard       outermost: what the caller gets is always a reply
// Owns the backend (unless made over one the caller keeps) and every layer.
class LinkStack {
public:
    LinkStack(std::unique_ptr<DeviceLibrary> backend, LinkStackOptions options);
    // Over a backend the caller keeps alive for the stack's life.
    LinkStack(DeviceLibrary &backend, LinkStackOptions options);
    ~LinkStack();
    LinkStack(const LinkStack &) = delete;
    LinkStack &operator=(const LinkStack &) = delete;

    // Where a program sends its calls.
    DeviceLibrary &top() { return *m_top; }
    LineStatistics &statistics() { return m_statistics; }
    const LineStatistics &statistics() const { return m_statistics; }

private:
    void build(LinkStackOptions options);

    std::unique_ptr<DeviceLibrary> m_owned;
    DeviceLibrary &m_backend;
    LineStatistics m_statistics;
    std::unique_ptr<StatisticsLibrary> m_counted;
    std::unique_ptr<LoggedLibrary> m_logged;
    std::unique_ptr<MalformedReplyWatch> m_watched;
    std::unique_ptr<GuardedLibrary> m_guarded;
    DeviceLibrary *m_top = nullptr;
};

} // namespace mirovex
