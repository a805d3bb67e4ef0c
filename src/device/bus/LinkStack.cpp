/*
 * Both constructors end in build(), which wraps the backend layer by layer: each decorator takes
 * the current m_top as its inner library, then becomes m_top itself.
 */
#include "LinkStack.h"

#include "LoggedLibrary.h"

namespace mirovex {

LinkStack::LinkStack(std::unique_ptr<DeviceLibrary> backend, LinkStackOptions options)
    : m_owned(std::move(backend)), m_backend(*m_owned)
{
    build(std::move(options));
}

// m_owned stays null here, so destroying the stack leaves the backend alone.
LinkStack::LinkStack(DeviceLibrary &backend, LinkStackOptions options) : m_backend(backend)
{
    build(std::move(options));
}

// Defined here because the header only forward-declares LoggedLibrary, and unique_ptr needs the
// complete type to delete it.
LinkStack::~LinkStack() = default;

void LinkStack::build(LinkStackOptions options)
{
    m_statistics.setReplyTimesKept(options.replyTimesKept);
    m_counted = std::make_unique<StatisticsLibrary>(m_backend, m_statistics);
    m_top = m_counted.get();
    if (options.log) {
        m_logged = std::make_unique<LoggedLibrary>(*m_top, *options.log);
        m_top = m_logged.get();
    }
    if (options.malformed) {
        m_watched = std::make_unique<MalformedReplyWatch>(*m_top, std::move(options.malformed));
        m_top = m_watched.get();
    }
    if (options.failure) {
        m_guarded = std::make_unique<GuardedLibrary>(*m_top, std::move(options.failure));
        m_top = m_guarded.get();
    }
}

} // namespace mirovex
