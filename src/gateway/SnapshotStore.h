#pragma once

#include "BusSnapshot.h"

#include <memory>
#include <mutex>

namespace mirovex {

// Hands the latest snapshot from the poll thread to the servers' threads;
// a reader keeps the one it took while the next is published.
class SnapshotStore {
public:
    void publish(BusSnapshot snapshot)
    {
        auto next = std::make_shared<const BusSnapshot>(std::move(snapshot));
        const std::lock_guard lock(m_mutex);
        m_current = std::move(next);
    }
    std::shared_ptr<const BusSnapshot> current() const
    {
        const std::lock_guard lock(m_mutex);
        return m_current;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const BusSnapshot> m_current = std::make_shared<const BusSnapshot>();
};

} // namespace mirovex
