#pragma once

#include "vantor_ui/lists/keep_leaving.h"
#include "vantor_ui/lists/list_delegate.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace vantor_ui {

// Where a row of a keyed list is in its enter or exit motion.
enum class EntryPhase { settled, entering, leaving };

template <class T>
struct KeyedEntry {
    RowKey key;
    T item;
    EntryPhase phase = EntryPhase::settled;
};

// What one keyed update makes of the rows on screen.
template <class T>
struct KeyedUpdate {
    std::vector<KeyedEntry<T>> entries;
    // False when the update swapped the content without enter and exit motion.
    bool animated = true;
    int entering = 0;
    int leaving = 0;
};

// More simultaneous insertions and removals than this swap the content at once.
inline constexpr int kKeyedAnimationLimit = 50;

// The diff of a keyed list: surviving rows keep their entry (the item replaced, the phase kept),
// new rows enter, vanished rows leave where they stood (see keepLeaving). The current entries
// must be settled (leaving ones dropped) before. Above the limit every row is settled at once.
template <class T, class KeyOf>
[[nodiscard]] KeyedUpdate<T> applyKeyedItems(const std::vector<KeyedEntry<T>>& current, const std::vector<T>& items,
                                             KeyOf keyOf, int limit = kKeyedAnimationLimit)
{
    KeyedUpdate<T> out;
    QHash<RowKey, int> byKey;
    byKey.reserve(static_cast<qsizetype>(current.size()));
    for (int i = 0; i < static_cast<int>(current.size()); ++i)
        byKey.insert(current[i].key, i);
    QSet<RowKey> fresh;
    fresh.reserve(static_cast<qsizetype>(items.size()));
    for (const T& item : items) {
        const RowKey k = keyOf(item);
        fresh.insert(k);
        if (!byKey.contains(k))
            ++out.entering;
    }
    for (const auto& e : current)
        if (!fresh.contains(e.key))
            ++out.leaving;
    if (out.entering + out.leaving > limit) {
        out.animated = false;
        out.entries.reserve(items.size());
        for (const T& item : items)
            out.entries.push_back({keyOf(item), item, EntryPhase::settled});
        return out;
    }
    std::vector<KeyedEntry<T>> next;
    next.reserve(items.size());
    for (const T& item : items) {
        const RowKey k = keyOf(item);
        if (auto it = byKey.constFind(k); it != byKey.constEnd())
            next.push_back({k, item, current[it.value()].phase});
        else
            next.push_back({k, item, EntryPhase::entering});
    }
    std::vector<KeyedEntry<T>> previous = current;
    for (auto& e : previous)
        if (!fresh.contains(e.key))
            e.phase = EntryPhase::leaving;
    out.entries = keepLeaving(previous, next, [](const KeyedEntry<T>& e) { return e.key; });
    return out;
}

} // namespace vantor_ui
