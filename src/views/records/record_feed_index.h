#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace kolven::views::records {

// The index bookkeeping of a live feed list: a row keeps its stripe while records before it
// fall off the head, and a key's index is found from the rows built, then from the last head
// shift, and only then by one walk over the whole list. UI thread only.
template<typename Key>
class RecordFeedIndex final {
public:
    // A new list arrived: keyAt gives the key at an index of it, count its length; oldIndexOf
    // looks the new first key up in the previous list.
    void setList(int count, std::function<Key(int)> keyAt, const std::function<std::optional<int>(const Key&)>& oldIndexOf)
    {
        m_previous = std::move(m_built);
        m_built.clear();
        m_all.clear();
        m_allBuilt = false;
        m_shift = 0;
        m_count = count;
        m_keyAt = std::move(keyAt);
        if (count == 0) {
            m_parity = 0;
            return;
        }
        if (const auto a = oldIndexOf(m_keyAt(0))) {
            m_shift = *a;
            m_parity += *a;
        } else {
            m_parity = 0;
        }
    }

    // A row is built at index i: remembered, and whether it is striped.
    bool built(int index)
    {
        m_built.insert(m_keyAt(index), index);
        return ((m_parity + index) & 1) != 0;
    }
    [[nodiscard]] bool striped(int index) const { return ((m_parity + index) & 1) != 0; }

    [[nodiscard]] std::optional<int> indexOf(const Key& key)
    {
        if (const auto it = m_built.constFind(key); it != m_built.cend() && *it < m_count && m_keyAt(*it) == key)
            return *it;
        if (const auto it = m_previous.constFind(key); it != m_previous.cend()) {
            const int i = *it - m_shift;
            if (i < 0)
                return std::nullopt;
            if (i < m_count && m_keyAt(i) == key)
                return i;
        }
        if (!m_allBuilt) {
            for (int i = 0; i < m_count; ++i)
                m_all.insert(m_keyAt(i), i);
            m_allBuilt = true;
        }
        if (const auto it = m_all.constFind(key); it != m_all.cend())
            return *it;
        return std::nullopt;
    }

    [[nodiscard]] int shift() const { return m_shift; }
    [[nodiscard]] int parity() const { return m_parity; }

private:
    QHash<Key, int> m_built;
    QHash<Key, int> m_previous;
    QHash<Key, int> m_all;
    bool m_allBuilt = false;
    int m_shift = 0;
    int m_parity = 0;
    int m_count = 0;
    std::function<Key(int)> m_keyAt;
};

} // namespace kolven::views::records
