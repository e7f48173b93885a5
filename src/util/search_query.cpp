/*
 * Splits a query into lower-case terms and looks for each as a plain substring. matches()
 * lower-cases the values through textOf(), while matchesText() expects text already lower-cased.
 */
#include "util/search_query.h"

#include <QRegularExpression>

namespace kolven::util {

SearchQuery::SearchQuery(const QString& text)
{
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    // Whitespace at either end yields empty parts, which are skipped.
    for (const QString& part : text.toLower().split(ws))
        if (!part.isEmpty())
            m_terms.push_back(part);
}

bool SearchQuery::matchesText(const QString& text) const
{
    for (const QString& t : m_terms)
        if (!text.contains(t))
            return false;
    return true;
}

bool SearchQuery::matches(const std::vector<std::optional<QString>>& values) const
{
    if (m_terms.isEmpty())
        return true;
    return matchesText(textOf(values));
}

QString SearchQuery::textOf(const std::vector<std::optional<QString>>& values)
{
    QStringList present;
    for (const auto& v : values)
        if (v)
            present.push_back(*v);
    // Terms hold no whitespace, so none can match across two joined values.
    return present.join(QLatin1Char('\n')).toLower();
}

} // namespace kolven::util
