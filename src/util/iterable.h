#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace kolven::util {

// Removes items from the front until the list holds capacity items; capacity 0 keeps all.
template<typename T>
void truncate(std::vector<T>& list, std::size_t capacity)
{
    if (capacity != 0 && list.size() > capacity)
        list.erase(list.begin(), list.begin() + (list.size() - capacity));
}

// A copy in which the first item passing test is replaced by item; without one, item goes first.
template<typename T, typename Pred>
std::vector<T> copyAndPut(const std::vector<T>& list, Pred test, const T& item)
{
    std::vector<T> out = list;
    auto it = std::find_if(out.begin(), out.end(), test);
    if (it != out.end())
        *it = item;
    else
        out.insert(out.begin(), item);
    return out;
}

// A copy with the item at from moved to to (counted after the removal).
template<typename T>
std::vector<T> copyAndReorder(const std::vector<T>& list, std::size_t from, std::size_t to)
{
    std::vector<T> out = list;
    if (from >= out.size())
        return out;
    T item = std::move(out[from]);
    out.erase(out.begin() + from);
    to = std::min(to, out.size());
    out.insert(out.begin() + to, std::move(item));
    return out;
}

template<typename T>
T safeLast(const std::vector<T>& list, T fallback)
{
    return list.empty() ? fallback : list.back();
}

// Consecutive runs of up to size items; a size below 1 gives runs of one.
template<typename T>
std::vector<std::vector<T>> chunks(const std::vector<T>& items, int size)
{
    const std::size_t n = size < 1 ? 1 : std::size_t(size);
    std::vector<std::vector<T>> out;
    for (std::size_t i = 0; i < items.size(); i += n)
        out.emplace_back(items.begin() + i, items.begin() + std::min(items.size(), i + n));
    return out;
}

// The first count items, then filler(position) for every missing position.
template<typename T, typename Filler>
std::vector<T> fill(const std::vector<T>& items, std::size_t count, Filler filler)
{
    std::vector<T> out(items.begin(), items.begin() + std::min(count, items.size()));
    for (std::size_t i = out.size(); i < count; ++i)
        out.push_back(filler(i));
    return out;
}

template<typename K, typename V, typename F>
const V& updateCacheValue(std::map<K, V>& map, const K& key, F make)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.emplace(key, make()).first;
    return it->second;
}

template<typename T>
void addOrRemove(std::set<T>& set, const T& item)
{
    if (!set.erase(item))
        set.insert(item);
}

} // namespace kolven::util
