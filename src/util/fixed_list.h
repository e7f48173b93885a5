#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::util {

// A bounded list that keeps only the newest items. append() and replace() hand out a new value
// over the same buffer with a bumped version, so the state container sees a change without the
// items being copied. Values compare by buffer identity and version, never by contents.
// Treat a FixedList as owned by the notifier that holds it. Not thread-safe.
template<typename T>
class FixedList {
public:
    explicit FixedList(std::size_t capacity = 0, std::vector<T> initial = {})
        : m_capacity(capacity)
        , m_buffer(std::make_shared<std::deque<T>>(std::make_move_iterator(initial.begin()),
                                                   std::make_move_iterator(initial.end())))
    {
        trim();
    }

    [[nodiscard]] std::size_t capacity() const { return m_capacity; }
    [[nodiscard]] int version() const { return m_version; }
    [[nodiscard]] std::size_t size() const { return m_buffer->size(); }
    [[nodiscard]] bool empty() const { return m_buffer->empty(); }
    [[nodiscard]] const T& operator[](std::size_t i) const { return (*m_buffer)[i]; }

    // In place: appends and trims; the value itself does not change identity or version.
    void add(T item)
    {
        m_buffer->push_back(std::move(item));
        trim();
        m_snapshot.reset();
    }

    [[nodiscard]] FixedList append(T item)
    {
        add(std::move(item));
        return next();
    }

    [[nodiscard]] FixedList replace(const std::map<std::size_t, T>& items)
    {
        for (const auto& [i, v] : items)
            if (i < m_buffer->size())
                (*m_buffer)[i] = v;
        m_snapshot.reset();
        return next();
    }

    // In place; the version stays. To publish an empty ring use copyWith() then clear().
    void clear()
    {
        m_buffer->clear();
        m_snapshot.reset();
    }

    [[nodiscard]] FixedList copyWith() const
    {
        return FixedList(m_capacity, std::vector<T>(m_buffer->begin(), m_buffer->end()));
    }

    // The items, oldest first, as a snapshot that later changes do not touch.
    [[nodiscard]] std::shared_ptr<const std::vector<T>> list() const
    {
        if (!m_snapshot)
            m_snapshot = std::make_shared<const std::vector<T>>(m_buffer->begin(), m_buffer->end());
        return m_snapshot;
    }

    friend bool operator==(const FixedList& a, const FixedList& b)
    {
        return a.m_buffer == b.m_buffer && a.m_version == b.m_version;
    }

private:
    FixedList next() const
    {
        FixedList out = *this;
        out.m_version = m_version + 1;
        out.m_snapshot.reset();
        return out;
    }
    // A deque drops its oldest items in constant time, so a full ring appends cheaply.
    void trim()
    {
        while (m_capacity != 0 && m_buffer->size() > m_capacity)
            m_buffer->pop_front();
    }

    std::size_t m_capacity;
    std::shared_ptr<std::deque<T>> m_buffer;
    int m_version = 0;
    mutable std::shared_ptr<const std::vector<T>> m_snapshot;
};

// Merges a new snapshot of a ring into the list a screen shows: items the ring dropped at its
// head since the last snapshot stay at the top while the user is not following the newest.
// Without a key, items are matched by equality of the shared pointers (identity).
template<typename T, typename Key = std::function<bool(const T&, const T&)>>
std::vector<T> retainTrimmedHead(const std::vector<T>& current, const std::vector<T>& incoming,
                                 std::size_t limit, Key same = [](const T& a, const T& b) { return a == b; })
{
    if (current.empty() || incoming.empty())
        return incoming;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (same(current[i], incoming.front())) {
            at = i;
            break;
        }
    }
    if (at && *at == 0)
        return incoming;
    const std::size_t head = at ? *at : current.size();
    std::vector<T> out(current.begin(), current.begin() + head);
    out.insert(out.end(), incoming.begin(), incoming.end());
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

} // namespace kolven::util
