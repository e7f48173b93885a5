#include "views/custom/group_options.h"

#include "l10n/app_localizations.h"
#include "models/proxy_provider_options.h"

namespace kolven::views::custom {

using models::GroupType;
using models::LoadBalanceStrategy;
using models::ProxyGroup;

namespace {

const QString kCompatible = QStringLiteral("COMPATIBLE");

} // namespace

const std::vector<GroupOption>& allGroupOptions()
{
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
    default: return l10n.other();
    }
}

bool groupOptionAppliesTo(GroupOption option, GroupType type, std::optional<LoadBalanceStrategy> strategy)
{
    switch (option) {
    case GroupOption::tolerance: return type == GroupType::URLTest;
    case GroupOption::defaultSelected: return type == GroupType::Selector;
    case GroupOption::strategy: return type == GroupType::LoadBalance;
    case GroupOption::hashKey: return type == GroupType::LoadBalance && strategy != LoadBalanceStrategy::roundRobin;
    default: return true;
    }
}

bool groupOptionIsSet(const ProxyGroup& g, GroupOption option)
{
    switch (option) {
    case GroupOption::emptyFallback: return g.emptyFallback.has_value();
    case GroupOption::url: return g.url.has_value();
    case GroupOption::interval: return g.interval.has_value();
    case GroupOption::timeout: return g.timeout.has_value();
    case GroupOption::maxFailedTimes: return g.maxFailedTimes.has_value();
    case GroupOption::lazy: return g.lazy.has_value();
    case GroupOption::expectedStatus: return g.expectedStatus.has_value();
    case GroupOption::tolerance: return g.tolerance.has_value();
    case GroupOption::defaultSelected: return g.defaultSelected.has_value();
    case GroupOption::strategy: return g.strategy.has_value();
    case GroupOption::hashKey: return g.hashKey.has_value();
    case GroupOption::hidden: return g.hidden.has_value();
    case GroupOption::disableUDP: return g.disableUDP.has_value();
    }
    return false;
}

ProxyGroup resetGroupOption(ProxyGroup g, GroupOption option)
{
    switch (option) {
    case GroupOption::emptyFallback: g.emptyFallback = kCompatible; break;
    case GroupOption::url: g.url = QString::fromLatin1(models::kDefaultTestUrl); break;
    case GroupOption::interval: g.interval = 300; break;
    case GroupOption::timeout: g.timeout = 5000; break;
    case GroupOption::maxFailedTimes: g.maxFailedTimes = 5; break;
    case GroupOption::lazy: g.lazy = true; break;
    case GroupOption::expectedStatus: g.expectedStatus = QString(); break;
    case GroupOption::tolerance: g.tolerance = 0; break;
    case GroupOption::defaultSelected: g.defaultSelected = QString(); break;
    case GroupOption::strategy: g.strategy = LoadBalanceStrategy::consistentHashing; break;
    case GroupOption::hashKey: g.hashKey = QString(); break;
    case GroupOption::hidden: g.hidden = false; break;
    case GroupOption::disableUDP: g.disableUDP = false; break;
    }
    return g;
}

ProxyGroup clearGroupOption(ProxyGroup g, GroupOption option)
{
    switch (option) {
    case GroupOption::emptyFallback: g.emptyFallback.reset(); break;
    case GroupOption::url: g.url.reset(); break;
    case GroupOption::interval: g.interval.reset(); break;
    case GroupOption::timeout: g.timeout.reset(); break;
    case GroupOption::maxFailedTimes: g.maxFailedTimes.reset(); break;
    case GroupOption::lazy: g.lazy.reset(); break;
    case GroupOption::expectedStatus: g.expectedStatus.reset(); break;
    case GroupOption::tolerance: g.tolerance.reset(); break;
    case GroupOption::defaultSelected: g.defaultSelected.reset(); break;
    case GroupOption::strategy: g.strategy.reset(); break;
    case GroupOption::hashKey: g.hashKey.reset(); break;
    case GroupOption::hidden: g.hidden.reset(); break;
    case GroupOption::disableUDP: g.disableUDP.reset(); break;
    }
    return g;
}

std::vector<GroupOption> shownGroupOptions(const ProxyGroup& group)
{
    std::vector<GroupOption> out;
    for (const GroupOption o : allGroupOptions())
        if (groupOptionIsSet(group, o))
            out.push_back(o);
    return out;
}

QString emptyFallbackOf(const ProxyGroup& group)
{
    return group.emptyFallback && !group.emptyFallback->isEmpty() ? *group.emptyFallback : kCompatible;
}

} // namespace kolven::views::custom
