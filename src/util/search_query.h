#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kolven::util {

// A search text lower-cased and split into terms; an item matches when every term occurs in
// its text. An empty query matches everything.
class SearchQuery {
public:
    SearchQuery() = default;
    explicit SearchQuery(const QString& text);

    [[nodiscard]] const QStringList& terms() const { return m_terms; }
    [[nodiscard]] bool isNotEmpty() const { return !m_terms.isEmpty(); }
    [[nodiscard]] bool matches(const std::vector<std::optional<QString>>& values) const;
    [[nodiscard]] bool matchesText(const QString& text) const;

    // The present texts joined with line feeds, lower-cased.
    [[nodiscard]] static QString textOf(const std::vector<std::optional<QString>>& values);

    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;

private:
    QStringList m_terms;
};

// The items of items that match; all of them when the query has no terms.
template<typename T, typename ValuesOf>
std::vector<T> whereMatches(const std::vector<T>& items, const SearchQuery& query, ValuesOf valuesOf)
{
    if (!query.isNotEmpty())
        return items;
    std::vector<T> out;
    for (const auto& item : items)
        if (query.matches(valuesOf(item)))
            out.push_back(item);
    return out;
}

} // namespace kolven::util
