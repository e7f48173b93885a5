/*
 * Gives filter patterns a readable title and works out which saved filters can still add something
 * to a field, comparing part by part with what ui::filterParts finds there.
 */
#include "views/custom/filter_members.h"

#include "ui/forms/filter_parts.h"

namespace kolven::views::custom {

namespace {

const std::optional<QString>& fieldOf(const FilterFields& o, FilterKind kind)
{
    return kind == FilterKind::filter ? o.filter : o.excludeFilter;
}

} // namespace

QString filterMemberTitle(const QString& pattern, const std::vector<models::Filter>& saved)
{
    // Searched from the back, so that among saved filters with the same regex the last one gives
    // the label.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        if (it->regex == pattern)
            return it->label;
    return pattern;
}

std::vector<FilterOffer> filterOffers(const FilterFields& origin, const std::vector<models::Filter>& saved)
{
    std::vector<FilterOffer> out;
    for (const FilterKind k : {FilterKind::filter, FilterKind::excludeFilter}) {
        const QStringList present = ui::filterParts(fieldOf(origin, k));
        for (const models::Filter& f : saved) {
            const QStringList parts = ui::filterParts(f.regex);
            // The emptiness test keeps a regex without parts on offer, as all_of is true for an
            // empty list.
            const bool allThere = !parts.isEmpty()
                                  && std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return present.contains(p); });
            if (!allThere)
                out.push_back({k, f});
        }
    }
    return out;
}

} // namespace kolven::views::custom
