/*
 * Ties each value of an option enum to an optional field of a proxy group, so an editor can test,
 * fill or clear a setting by its enum value. One template switch picks the field and its starting
 * value and hands both to a visitor; the functions that test, reset and clear an option differ in
 * the visitor they pass. Groups are changed as copies, so a caller has to keep the returned
 * record.
 */
#include "views/custom/group_options.h"

#include "l10n/app_localizations.h"
#include "models/proxy_provider_options.h"

namespace kolven::views::custom {

using models::GroupType;
using models::LoadBalanceStrategy;
using models::ProxyGroup;

namespace {

// Serves both as the starting value of a reset fallback and as the text for an unset one, so the
// two read alike.
const QString kCompatible = QStringLiteral("COMPATIBLE");

// Calls visit with the group's field for option and the value the option starts from once shown.
template <class Group, class Visit>
void visitGroupOption(Group& g, GroupOption option, const Visit& visit)
{
    // The fields have different types, so a visitor has to be generic. With a const group the
    // field arrives const, which suits the is-set test. An option without a case would leave visit
    // uncalled.
    switch (option) {
    case GroupOption::emptyFallback: visit(g.emptyFallback, kCompatible); break;
    case GroupOption::url: visit(g.url, QString::fromLatin1(models::kDefaultTestUrl)); break;
    case GroupOption::interval: visit(g.interval, 300); break;
    case GroupOption::timeout: visit(g.timeout, 5000); break;
    case GroupOption::maxFailedTimes: visit(g.maxFailedTimes, 5); break;
    case GroupOption::lazy: visit(g.lazy, true); break;
    // An empty text here still fills the optional, so the option counts as set and its row
    // appears.
    case GroupOption::expectedStatus: visit(g.expectedStatus, QString()); break;
    case GroupOption::tolerance: visit(g.tolerance, 0); break;
    case GroupOption::defaultSelected: visit(g.defaultSelected, QString()); break;
    case GroupOption::strategy: visit(g.strategy, LoadBalanceStrategy::consistentHashing); break;
    case GroupOption::hashKey: visit(g.hashKey, QString()); break;
    case GroupOption::hidden: visit(g.hidden, false); break;
    case GroupOption::disableUDP: visit(g.disableUDP, false); break;
    }
}

} // namespace

const std::vector<GroupOption>& allGroupOptions()
{
    // Built on the first call and then shared. shownGroupOptions() walks this list, so its order
    // is the order of the rows.
    static const std::vector<GroupOption> all{
        GroupOption::emptyFallback, GroupOption::url,     GroupOption::interval,        GroupOption::timeout,
        GroupOption::maxFailedTimes, GroupOption::lazy,   GroupOption::expectedStatus,  GroupOption::tolerance,
        GroupOption::defaultSelected, GroupOption::strategy, GroupOption::hashKey,      GroupOption::hidden,
        GroupOption::disableUDP};
    return all;
}

QString groupOptionLabel(GroupOption option)
{
    const auto l10n = l10n::currentAppLocalizations();
    switch (option) {
    case GroupOption::emptyFallback: return l10n.emptyFallback();
    case GroupOption::url: return l10n.testUrl();
    case GroupOption::interval: return l10n.testInterval();
    case GroupOption::timeout: return l10n.timeout();
    case GroupOption::maxFailedTimes: return l10n.maxFailedTimes();
    case GroupOption::lazy: return l10n.testWhenUsed();
    case GroupOption::expectedStatus: return l10n.expectedStatus();
    case GroupOption::tolerance: return l10n.tolerance();
    case GroupOption::defaultSelected: return l10n.defaultSelected();
    case GroupOption::strategy: return l10n.strategy();
    case GroupOption::hashKey: return l10n.hashByInUser();
    case GroupOption::hidden: return l10n.hideFromList();
    case GroupOption::disableUDP: return l10n.disableUDP();
    }
    return {};
}

QString groupOptionSection(GroupOption option)
{
    const auto l10n = l10n::currentAppLocalizations();
    switch (option) {
    case GroupOption::url:
    case GroupOption::interval:
    case GroupOption::timeout:
    case GroupOption::maxFailedTimes:
    case GroupOption::lazy:
    case GroupOption::expectedStatus:
    case GroupOption::tolerance: return l10n.healthCheck();
    // An option not named above falls under this heading, so a new health check option needs its
    // own case.
    default: return l10n.other();
    }
}

bool groupOptionAppliesTo(GroupOption option, GroupType type, std::optional<LoadBalanceStrategy> strategy)
{
    switch (option) {
    case GroupOption::tolerance: return type == GroupType::URLTest;
    case GroupOption::defaultSelected: return type == GroupType::Selector;
    case GroupOption::strategy: return type == GroupType::LoadBalance;
    // An empty optional compares unequal to a value, so a LoadBalance group with no strategy
    // passes, while one with roundRobin does not.
    case GroupOption::hashKey: return type == GroupType::LoadBalance && strategy != LoadBalanceStrategy::roundRobin;
    default: return true;
    }
}

bool groupOptionIsSet(const ProxyGroup& g, GroupOption option)
{
    bool set = false;
    visitGroupOption(g, option, [&set](const auto& field, const auto&) { set = field.has_value(); });
    return set;
}

ProxyGroup resetGroupOption(ProxyGroup g, GroupOption option)
{
    // Replaces whatever was stored: a timeout of 800 becomes 5000.
    visitGroupOption(g, option, [](auto& field, const auto& start) { field = start; });
    return g;
}

ProxyGroup clearGroupOption(ProxyGroup g, GroupOption option)
{
    visitGroupOption(g, option, [](auto& field, const auto&) { field.reset(); });
    return g;
}

std::vector<GroupOption> shownGroupOptions(const ProxyGroup& group)
{
    std::vector<GroupOption> out;
    // Goes by stored values alone. A tolerance left on a Selector group is still listed, although
    // groupOptionAppliesTo() rejects it.
    for (const GroupOption o : allGroupOptions())
        if (groupOptionIsSet(group, o))
            out.push_back(o);
    return out;
}

QString emptyFallbackOf(const ProxyGroup& group)
{
    // None and an empty text both give COMPATIBLE, though groupOptionIsSet() counts the empty text
    // as set.
    return group.emptyFallback && !group.emptyFallback->isEmpty() ? *group.emptyFallback : kCompatible;
}

} // namespace kolven::views::custom
