#include "views/custom/filter_members.h"

#include "ui/forms/filter_parts.h"

namespace kolven::views::custom {

namespace {

std::optional<QString>& fieldOf(FilterFields& o, FilterKind kind)
{
    return kind == FilterKind::filter ? o.filter : o.excludeFilter;
}

const std::optional<QString>& fieldOf(const FilterFields& o, FilterKind kind)
{
    return kind == FilterKind::filter ? o.filter : o.excludeFilter;
}

} // namespace

QString filterRunName(FilterKind kind)
{
    return kind == FilterKind::filter ? QStringLiteral("filter") : QStringLiteral("excludeFilter");
}

std::vector<FilterMember> filterMembersOf(const FilterFields& options, const std::optional<QStringList>& memberLayout)
{
    std::vector<FilterKind> order;
    for (const QString& run : memberLayout.value_or(QStringList{}))
        for (const FilterKind k : {FilterKind::filter, FilterKind::excludeFilter})
            if (run == filterRunName(k) && std::find(order.begin(), order.end(), k) == order.end())
                order.push_back(k);
    for (const FilterKind k : {FilterKind::filter, FilterKind::excludeFilter})
        if (std::find(order.begin(), order.end(), k) == order.end())
            order.push_back(k);
    std::vector<FilterMember> out;
    for (const FilterKind k : order)
        for (const QString& part : ui::filterParts(fieldOf(options, k)))
            out.push_back({k, part});
    return out;
}

FilterFields withoutFilterMember(FilterFields options, FilterKind kind, qsizetype indexInKind)
{
    QStringList parts = ui::filterParts(fieldOf(options, kind));
    if (indexInKind >= 0 && indexInKind < parts.size())
        parts.removeAt(indexInKind);
    fieldOf(options, kind) = ui::joinFilterParts(parts);
    return options;
}

QString filterMemberTitle(const QString& pattern, const std::vector<models::Filter>& saved)
{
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
            const bool allThere = !parts.isEmpty()
                                  && std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return present.contains(p); });
            if (!allThere)
                out.push_back({k, f});
        }
    }
    return out;
}

FilterFields withPickedFilters(FilterFields origin, const std::vector<FilterOffer>& picked)
{
    for (const FilterKind k : {FilterKind::filter, FilterKind::excludeFilter}) {
        QStringList parts = ui::filterParts(fieldOf(origin, k));
        const qsizetype before = parts.size();
        for (const FilterOffer& o : picked)
            if (o.kind == k)
                for (const QString& p : ui::filterParts(o.filter.regex))
                    if (!parts.contains(p))
                        parts << p;
        if (parts.size() != before)
            fieldOf(origin, k) = ui::joinFilterParts(parts);
    }
    return origin;
}

} // namespace kolven::views::custom
