#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kolven::models {

// Proxy group types, shared by the core's reported groups and the custom-profile groups.
enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };

// Lower-cases text and returns the type accepting it ("select"/"selector", "url-test"/"urltest",
// "fallback", "load-balance"/"loadbalance", "relay"); anything else throws a FormatError.
[[nodiscard]] GroupType groupTypeParse(const QString& text);
// The core configuration's type text: "select", "url-test", "fallback", "load-balance", "relay".
[[nodiscard]] QString groupTypeStored(GroupType type);
// The member's own name as the core reports it: "Selector", "URLTest", ...
[[nodiscard]] QString groupTypeName(GroupType type);
// "GroupType.Selector", ...
[[nodiscard]] QString groupTypeText(GroupType type);
// The types the custom group editor offers (never Relay).
[[nodiscard]] const std::vector<GroupType>& groupTypeSelectableValues();
// The five reported names in declaration order.
[[nodiscard]] const QStringList& groupTypeValueList();
// URLTest and Fallback: the core computes their current member itself.
[[nodiscard]] bool groupTypeIsComputedSelected(GroupType type);

// URL-test and fallback groups: the core chooses their current member itself.
[[nodiscard]] inline bool isComputedSelected(GroupType type)
{
    return type == GroupType::URLTest || type == GroupType::Fallback;
}

} // namespace kolven::models
