#pragma once

// The filter and exclude-filter patterns of a proxy provider's options as one list, in the order
// the options' member layout keeps, and the saved name filters the picker offers for them.

#include "models/app_setting_props.h"
#include "models/proxy_provider_options.h"

#include <QString>

#include <vector>

namespace kolven::views::custom {

enum class FilterKind { filter, excludeFilter };

struct FilterMember {
    FilterKind kind;
    QString pattern;
    friend bool operator==(const FilterMember&, const FilterMember&) = default;
};

// The run name a member layout keeps a kind under ("filter", "excludeFilter").
[[nodiscard]] QString filterRunName(FilterKind kind);
// Filters first unless the layout puts exclude filters ahead; each pattern split into its parts.
[[nodiscard]] std::vector<FilterMember> providerFilterMembers(const models::ProxyProviderOptions& options);
// Without the n-th part of the member's kind; a kind left without parts is stored as none.
[[nodiscard]] models::ProxyProviderOptions withoutFilterMember(models::ProxyProviderOptions options, FilterKind kind,
                                                               qsizetype indexInKind);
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
[[nodiscard]] std::vector<FilterOffer> filterOffers(const models::ProxyProviderOptions& origin,
                                                    const std::vector<models::Filter>& saved);
// The origin with the picked filters' parts appended to their kinds, parts already there skipped.
[[nodiscard]] models::ProxyProviderOptions withPickedFilters(models::ProxyProviderOptions origin,
                                                             const std::vector<FilterOffer>& picked);

} // namespace kolven::views::custom
