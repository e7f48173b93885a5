#pragma once

#include "util/indexing.h"

#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::database {

// Moves the record at from to to; false, changing nothing, when either position is outside the list.
template<typename T>
bool moveWithin(std::vector<T>& list, int from, int to)
{
    if (from < 0 || from >= int(list.size()) || to < 0 || to >= int(list.size()))
        return false;
    auto item = list[std::size_t(from)];
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(item));
    return true;
}

// Gives the record at position an order key between its neighbours' keys; returns that record.
template<typename T>
const T& keyBetweenNeighbours(std::vector<T>& list, std::size_t position)
{
    const std::optional<QString> before = position > 0 ? list[position - 1].order : std::nullopt;
    const std::optional<QString> after = position + 1 < list.size() ? list[position + 1].order : std::nullopt;
    list[position].order = util::indexing().generateKeyBetween(before, after);
    return list[position];
}

template<typename T>
struct InsertedAfter {
    std::vector<T> list;     // the whole list with the inserts in place
    std::vector<T> inserted; // the inserts with their keys, in list order
};

// Puts each insert right after the record whose id it is filed under, keyed between that record
// and the one that followed it.
template<typename T>
InsertedAfter<T> insertAfterEachOf(const std::vector<T>& list, const std::map<qint64, T>& inserts)
{
    InsertedAfter<T> out;
    for (std::size_t k = 0; k < list.size(); ++k) {
        out.list.push_back(list[k]);
        const auto found = inserts.find(list[k].id);
        if (found == inserts.end())
            continue;
        const std::optional<QString> after = k + 1 < list.size() ? list[k + 1].order : std::nullopt;
        auto item = found->second;
        item.order = util::indexing().generateKeyBetween(list[k].order, after);
        out.list.push_back(item);
        out.inserted.push_back(std::move(item));
    }
    return out;
}

} // namespace kolven::database
