#pragma once

#include <QtGlobal>

#include <array>

namespace mirovex {

// A fixed array indexed from 1, so code reads like the counter's own word
// and position numbering ("word 1", "position 16") without off-by-one shifts.
template<typename T, int N> struct OneBased {
    std::array<T, N> items{};

    T &operator[](int i)
    {
        Q_ASSERT(i >= 1 && i <= N);
        return items[static_cast<std::size_t>(i - 1)];
    }
    const T &operator[](int i) const
    {
        Q_ASSERT(i >= 1 && i <= N);
        return items[static_cast<std::size_t>(i - 1)];
    }
    void fill(const T &value) { items.fill(value); }
    static constexpr int size() { return N; }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    bool operator==(const OneBased &) const = default;
};

} // namespace mirovex
