#pragma once

#include "models/proxy_group.h"

#include <QString>

#include <optional>
#include <vector>

namespace kolven::views::custom {

// The optional settings of a proxy group, in the order the editor lists and offers them. A field
// of none means the option is absent; an empty text or false still counts as set.
enum class GroupOption {
    emptyFallback,
    url,
    interval,
    timeout,
    maxFailedTimes,
    lazy,
    expectedStatus,
    tolerance,
    defaultSelected,
    strategy,
    hashKey,
    hidden,
    disableUDP,
};

[[nodiscard]] const std::vector<GroupOption>& allGroupOptions();
[[nodiscard]] QString groupOptionLabel(GroupOption option);
// "Health check" or "Other".
[[nodiscard]] QString groupOptionSection(GroupOption option);
// Tolerance only for URLTest, default selection only for Selector, strategy only for LoadBalance,
// hash by user only for a LoadBalance that does not round-robin (none counts as hashing).
[[nodiscard]] bool groupOptionAppliesTo(GroupOption option, models::GroupType type,
                                        std::optional<models::LoadBalanceStrategy> strategy);
[[nodiscard]] bool groupOptionIsSet(const models::ProxyGroup& group, GroupOption option);
// The field set to the option's starting value, or to none; nothing else changes.
[[nodiscard]] models::ProxyGroup resetGroupOption(models::ProxyGroup group, GroupOption option);
[[nodiscard]] models::ProxyGroup clearGroupOption(models::ProxyGroup group, GroupOption option);
// The options a group has when its editor opens, in order.
[[nodiscard]] std::vector<GroupOption> shownGroupOptions(const models::ProxyGroup& group);
// The empty fallback a row shows: the group's own unless none or empty, else "COMPATIBLE".
[[nodiscard]] QString emptyFallbackOf(const models::ProxyGroup& group);

} // namespace kolven::views::custom
