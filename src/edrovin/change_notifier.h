#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kolven::edrovin {

using ListenerId = std::uint64_t;

// A list of argument-less listeners, called in the order they were added. Listeners may be
// added or removed while the list is being notified; the change takes effect on the next call.
// UI thread only.
class ChangeNotifier {
public:
    ListenerId addListener(std::function<void()> fn)
    {
        m_listeners.push_back({++m_lastId, std::move(fn)});
        return m_lastId;
    }
    void removeListener(ListenerId id)
    {
        std::erase_if(m_listeners, [id](const Entry& e) { return e.id == id; });
    }
    void notifyListeners()
    {
        if (m_disposed)
            return;
        const auto copy = m_listeners;
        for (const Entry& e : copy)
            e.fn();
    }
    void disposeNotifier()
    {
        m_disposed = true;
        m_listeners.clear();
    }
    [[nodiscard]] bool hasListeners() const { return !m_listeners.empty(); }

private:
    struct Entry {
        ListenerId id;
        std::function<void()> fn;
    };
    std::vector<Entry> m_listeners;
    ListenerId m_lastId = 0;
    bool m_disposed = false;
};

// A value that notifies its listeners when it changes.
template<typename T>
class ValueNotifier final : public ChangeNotifier {
public:
    [[nodiscard]] const T& value() const { return m_value; }
    void setValue(T v)
    {
        if (v == m_value)
            return;
        m_value = std::move(v);
        notifyListeners();
    }

private:
    T m_value{};
};

} // namespace kolven::edrovin
