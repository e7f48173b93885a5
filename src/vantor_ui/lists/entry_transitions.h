#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/keep_leaving.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/runtime/simple_animation.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace vantor_ui {

// The per-key bookkeeping of entries that enter and leave a list: one animated value per key
// (0 gone … 1 shown), the keys that are leaving, and each key's place in its rounded block.
// A key whose value reaches 0 while leaving is forgotten in a microtask and reported by onLeft.
// UI thread only.
class EntryTransitions final {
public:
    EntryTransitions(std::function<void(const RowKey&)> onLeft, std::function<void()> onTick);
    ~EntryTransitions();
    EntryTransitions(const EntryTransitions&) = delete;
    EntryTransitions& operator=(const EntryTransitions&) = delete;

    // The list to show for a change from previous to current: vanished keys start leaving and
    // stay where they stood (keepLeaving), new or returning keys run in from where they are.
    template <class T, class KeyOf>
    [[nodiscard]] std::vector<T> sync(const std::vector<T>& previous, const std::vector<T>& current, KeyOf keyOf,
                                      Duration duration)
    {
        QSet<RowKey> fresh;
        for (const T& item : current)
            fresh.insert(keyOf(item));
        QSet<RowKey> old;
        for (const T& item : previous) {
            const RowKey k = keyOf(item);
            if (!m_leaving.contains(k))
                old.insert(k);
        }
        for (const RowKey& k : old)
            if (!fresh.contains(k))
                leave(k, duration);
        for (const T& item : current) {
            const RowKey k = keyOf(item);
            if (!old.contains(k))
                enter(k, duration);
        }
        return keepLeaving(previous, current, keyOf);
    }

    void leave(const RowKey& key, Duration duration);
    // Block places for the keys that are not leaving, with trailing rows that follow in the same
    // block; leaving keys keep the place they had.
    void place(const std::vector<RowKey>& keys, int trailing = 0);
    [[nodiscard]] ItemPosition positionOf(const RowKey& key) const;
    // The key's animated value, or none for a key shown from the start.
    [[nodiscard]] std::optional<double> valueOf(const RowKey& key) const;
    [[nodiscard]] bool isLeaving(const RowKey& key) const { return m_leaving.contains(key); }
    [[nodiscard]] bool hasController(const RowKey& key) const { return m_controllers.count(key) != 0; }
    void dispose();

private:
    struct Controller {
        SimpleAnimation value;
    };
    void enter(const RowKey& key, Duration duration);
    Controller& create(const RowKey& key, double initial);
    void run(const RowKey& key, double to, Duration duration);

    std::function<void(const RowKey&)> m_onLeft;
    std::function<void()> m_onTick;
    std::unordered_map<RowKey, std::unique_ptr<Controller>> m_controllers;
    QSet<RowKey> m_leaving;
    QHash<RowKey, ItemPosition> m_positions;
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace vantor_ui
