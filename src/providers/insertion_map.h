#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace kolven::providers {

// A small map that keeps keys in the order they were first stored; equality ignores the order.
// Lookups are linear: it holds the few keys a screen shows at once.
template<typename K, typename V>
class InsertionMap {
public:
    using Item = std::pair<K, V>;

    [[nodiscard]] const V* find(const K& key) const
    {
        for (const auto& item : m_items)
            if (item.first == key)
                return &item.second;
        return nullptr;
    }
    [[nodiscard]] V* find(const K& key) { return const_cast<V*>(std::as_const(*this).find(key)); }
    [[nodiscard]] bool contains(const K& key) const { return find(key) != nullptr; }
    void set(const K& key, V value)
    {
        if (V* v = find(key))
            *v = std::move(value);
        else
            m_items.emplace_back(key, std::move(value));
    }
    V& operator[](const K& key)
    {
        if (V* v = find(key))
            return *v;
        return m_items.emplace_back(key, V{}).second;
    }
    bool erase(const K& key)
    {
        auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.first == key; });
        if (it == m_items.end())
            return false;
        m_items.erase(it);
        return true;
    }
    void clear() { m_items.clear(); }
    [[nodiscard]] std::size_t size() const { return m_items.size(); }
    [[nodiscard]] bool empty() const { return m_items.empty(); }
    [[nodiscard]] auto begin() const { return m_items.begin(); }
    [[nodiscard]] auto end() const { return m_items.end(); }
    [[nodiscard]] std::vector<K> keys() const
    {
        std::vector<K> out;
        out.reserve(m_items.size());
        for (const auto& item : m_items)
            out.push_back(item.first);
        return out;
    }

    friend bool operator==(const InsertionMap& a, const InsertionMap& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& [k, v] : a.m_items) {
            const V* other = b.find(k);
            if (!other || !(*other == v))
                return false;
        }
        return true;
    }

private:
    std::vector<Item> m_items;
};

} // namespace kolven::providers
