#pragma once

// The filter and exclude-filter patterns of a proxy group or a proxy provider's options as one
// list, in the order a member layout keeps, and the saved name filters the picker offers for them.

#include "models/app_setting_props.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <vector>

namespace kolven::views::custom {

enum class FilterKind { filter, excludeFilter };

struct FilterMember {
    FilterKind kind;
    QString pattern;
    friend bool operator==(const FilterMember&, const FilterMember&) = default;
};

// The two fields a group and a provider's options keep their patterns in.
struct FilterFields {
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    friend bool operator==(const FilterFields&, const FilterFields&) = default;
};
template<typename Record>
[[nodiscard]] FilterFields filterFieldsOf(const Record& r)
{
    return {r.filter, r.excludeFilter};
}
template<typename Record>
[[nodiscard]] Record withFilterFields(Record r, const FilterFields& f)
{
    r.filter = f.filter;
    r.excludeFilter = f.excludeFilter;
    return r;
}

// The run name a member layout keeps a kind under ("filter", "excludeFilter").
[[nodiscard]] QString filterRunName(FilterKind kind);
// Filters first unless the layout puts exclude filters ahead; each pattern split into its parts.
[[nodiscard]] std::vector<FilterMember> filterMembersOf(const FilterFields& fields,
                                                        const std::optional<QStringList>& memberLayout = std::nullopt);
// Without the n-th part of the member's kind; a kind left without parts is stored as none.
[[nodiscard]] FilterFields withoutFilterMember(FilterFields fields, FilterKind kind, qsizetype indexInKind);
// A member's title: the label of the last saved filter with exactly this pattern, else the pattern.
[[nodiscard]] QString filterMemberTitle(const QString& pattern, const std::vector<models::Filter>& saved);

// A saved filter offered for one kind.
struct FilterOffer {
    FilterKind kind;
    models::Filter filter;
    friend bool operator==(const FilterOffer&, const FilterOffer&) = default;
};
// Saved filters for filters, then for exclude filters; one whose parts are all there already is
// not offered.
[[nodiscard]] std::vector<FilterOffer> filterOffers(const FilterFields& origin, const std::vector<models::Filter>& saved);
// The origin with the picked filters' parts appended to their kinds, parts already there skipped.
[[nodiscard]] FilterFields withPickedFilters(FilterFields origin, const std::vector<FilterOffer>& picked);

} // namespace kolven::views::custom
