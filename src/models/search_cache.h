#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace kolven::models {

// Search texts of one list instance, remembered without keeping the list alive. Lists of the
// state are never changed in place, so the texts stay valid while the list lives.
template<typename T>
class SearchTextCache {
public:
    template<typename TextOf>
    std::shared_ptr<const std::vector<QString>> textsOf(const std::shared_ptr<const std::vector<T>>& list, TextOf textOf)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [](const Entry& e) { return e.list.expired(); });
        for (const auto& e : m_entries)
            if (e.list.lock() == list)
                return e.texts;
        auto texts = std::make_shared<std::vector<QString>>();
        texts->reserve(list->size());
        for (const auto& item : *list)
            texts->push_back(textOf(item));
        if (m_entries.size() >= kMaxEntries)
            m_entries.erase(m_entries.begin());
        m_entries.push_back({list, texts});
        return texts;
    }

private:
    static constexpr std::size_t kMaxEntries = 8;
    struct Entry {
        std::weak_ptr<const std::vector<T>> list;
        std::shared_ptr<const std::vector<QString>> texts;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace kolven::models
