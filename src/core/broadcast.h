/*
 * Delivers items to callbacks through a shared registry: listen() adds an entry and returns a
 * Subscription whose cancel action takes it out again, add() calls the entries in the order they
 * joined, and close() ends the stream and tells the listeners. Cancel actions hold the registry
 * weakly, so a Subscription may outlive its Broadcast. An entry's subscribed flag is tested just
 * before its callback runs, which lets listeners cancel or join in the middle of a delivery.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kolven::core {

// Ends a listening when cancelled or destroyed. UI thread only.
class Subscription final {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) { }
    ~Subscription() { cancel(); }
    // A moved-from std::function has an unspecified value, so the source is emptied by hand;
    // otherwise both objects could run the same cancel action.
    Subscription(Subscription&& o) noexcept : m_cancel(std::move(o.m_cancel)) { o.m_cancel = nullptr; }
    Subscription& operator=(Subscription&& o) noexcept
    {
        if (this != &o) {
            cancel();
            m_cancel = std::move(o.m_cancel);
            o.m_cancel = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel()
    {
        // The action leaves the member before it runs, so a nested cancel() finds nothing and the
        // action runs at most once.
        if (auto c = std::move(m_cancel)) {
            m_cancel = nullptr;
            c();
        }
    }
    [[nodiscard]] bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A broadcast stream: items reach the listeners present when they are added, synchronously and
// in order; a listener that arrives late sees nothing earlier. UI thread only.
template<typename T>
class Broadcast final {
public:
    using DataFn = std::function<void(const T&)>;
    using DoneFn = std::function<void()>;

    Broadcast() : m_registry(std::make_shared<Registry>()) { }
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    [[nodiscard]] Subscription listen(DataFn onData, DoneFn onDone = {})
    {
        // On a closed stream onDone runs inside this call, before the caller holds the returned
        // Subscription, which is inactive.
        if (m_registry->closed) {
            if (onDone)
                onDone();
            return {};
        }
        auto entry = std::make_shared<Entry>(Entry{std::move(onData), std::move(onDone), true});
        m_registry->entries.push_back(entry);
        std::weak_ptr<Registry> weak = m_registry;
        return Subscription([weak, entry] {
            entry->subscribed = false;
            if (auto r = weak.lock())
                std::erase(r->entries, entry);
        });
    }

    void add(const T& item)
    {
        if (m_registry->closed)
            return;
        // Every core frame passes here; one listener needs no copied list to survive its leaving.
        if (m_registry->entries.size() == 1) {
            // This copy keeps the entry alive if its callback cancels itself, which erases it from
            // the registry.
            const auto only = m_registry->entries.front();
            if (only->subscribed && only->onData)
                only->onData(item);
            return;
        }
        // Callbacks may change the live list, so the loop walks a copy. With listeners A, B and C,
        // if A cancels B and adds D, then C still gets this item, B is skipped and D starts with
        // the next one.
        auto snapshot = m_registry->entries;
        for (const auto& e : snapshot)
            if (e->subscribed && e->onData)
                e->onData(item);
    }

    void close()
    {
        if (m_registry->closed)
            return;
        // Set before any onDone runs, so an add() from inside one is dropped and a listen() is
        // answered as closed.
        m_registry->closed = true;
        auto snapshot = std::move(m_registry->entries);
        m_registry->entries.clear();
        for (const auto& e : snapshot) {
            if (e->subscribed && e->onDone) {
                e->subscribed = false;
                e->onDone();
            }
        }
    }

    [[nodiscard]] bool isClosed() const { return m_registry->closed; }
    [[nodiscard]] bool hasListeners() const { return !m_registry->entries.empty(); }

private:
    struct Entry {
        DataFn onData;
        DoneFn onDone;
        bool subscribed;
    };
    struct Registry {
        std::vector<std::shared_ptr<Entry>> entries;
        bool closed = false;
    };
    std::shared_ptr<Registry> m_registry;
};

} // namespace kolven::core
