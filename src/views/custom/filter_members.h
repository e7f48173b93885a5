#pragma once

// The filter and exclude-filter patterns of a proxy group or a proxy provider's options: how a
// pattern is titled, and the saved name filters the picker offers for them.

#include "models/app_setting_props.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <vector>

namespace kolven::views::custom {

enum class FilterKind { filter, excludeFilter };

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

} // namespace kolven::views::custom
