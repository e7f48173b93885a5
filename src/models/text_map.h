#pragma once

// Collections of the core configuration records: insertion order kept for writing, content
// equality for comparing.

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kolven::models {

// A map that keeps insertion order for writing and compares by key and value, whatever the order.
template<typename V>
class TextMap {
public:
    using Entry = std::pair<QString, V>;
    TextMap() = default;
    TextMap(std::initializer_list<Entry> entries)
    {
        for (const auto& e : entries)
            insert(e.first, e.second);
    }

    // Replaces the value of a present key in place; a new key goes to the end.
    void insert(const QString& key, V value)
    {
        for (auto& e : m_entries) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        m_entries.emplace_back(key, std::move(value));
    }
    void remove(const QString& key)
    {
        std::erase_if(m_entries, [&](const Entry& e) { return e.first == key; });
    }
    [[nodiscard]] const V* find(const QString& key) const
    {
        for (const auto& e : m_entries) {
            if (e.first == key)
                return &e.second;
        }
        return nullptr;
    }
    [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    [[nodiscard]] auto begin() const { return m_entries.begin(); }
    [[nodiscard]] auto end() const { return m_entries.end(); }
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }

    friend bool operator==(const TextMap& a, const TextMap& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& e : a.m_entries) {
            const V* other = b.find(e.first);
            if (!other || !(*other == e.second))
                return false;
        }
        return true;
    }

private:
    std::vector<Entry> m_entries;
};

// A set that remembers first insertion order and compares by content.
template<typename T>
class OrderedSet {
public:
    using value_type = T;

    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items)
    {
        for (const auto& i : items)
            insert(i);
    }
    // Items known to be distinct, in order: no per-item search (large sets built with a hash).
    [[nodiscard]] static OrderedSet fromDistinct(std::vector<T> items)
    {
        OrderedSet out;
        out.m_items = std::move(items);
        return out;
    }
    bool insert(const T& item)
    {
        if (contains(item))
            return false;
        m_items.push_back(item);
        return true;
    }
    void remove(const T& item) { std::erase(m_items, item); }
    [[nodiscard]] bool contains(const T& item) const
    {
        return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
    }
    [[nodiscard]] std::size_t size() const { return m_items.size(); }
    [[nodiscard]] bool empty() const { return m_items.empty(); }
    [[nodiscard]] auto begin() const { return m_items.begin(); }
    [[nodiscard]] auto end() const { return m_items.end(); }
    [[nodiscard]] const std::vector<T>& items() const { return m_items; }

    friend bool operator==(const OrderedSet& a, const OrderedSet& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& i : a.m_items) {
            if (!b.contains(i))
                return false;
        }
        return true;
    }

private:
    std::vector<T> m_items;
};

using StringMap = TextMap<QString>;
using StringSet = OrderedSet<QString>;

} // namespace kolven::models
