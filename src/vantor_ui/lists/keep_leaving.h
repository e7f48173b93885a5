#pragma once

#include <QHash>
#include <QSet>

#include <vector>

namespace vantor_ui {

// current with the items of previous whose keys are gone put back where they stood: each run
// of vanished items stays just above the item that followed it before (wherever that item has
// moved), and vanished items after the last surviving one stay at the end.
template <class T, class KeyOf>
[[nodiscard]] std::vector<T> keepLeaving(const std::vector<T>& previous, const std::vector<T>& current, KeyOf keyOf)
{
    using Key = decltype(keyOf(current.front()));
    QSet<Key> keys;
    keys.reserve(static_cast<qsizetype>(current.size()));
    for (const T& item : current)
        keys.insert(keyOf(item));
    QHash<Key, std::vector<T>> anchored;
    std::vector<T> run;
    for (const T& item : previous) {
        const Key k = keyOf(item);
        if (!keys.contains(k)) {
            run.push_back(item);
        } else if (!run.empty()) {
            anchored.insert(k, std::move(run));
            run.clear();
        }
    }
    if (anchored.isEmpty() && run.empty())
        return current;
    std::vector<T> out;
    out.reserve(current.size() + run.size());
    for (const T& item : current) {
        if (auto it = anchored.find(keyOf(item)); it != anchored.end())
            out.insert(out.end(), it->begin(), it->end());
        out.push_back(item);
    }
    out.insert(out.end(), run.begin(), run.end());
    return out;
}

} // namespace vantor_ui
