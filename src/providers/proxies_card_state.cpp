/*
 * Works out what a proxy card shows from a ProxiesSnapshot alone, without reading any provider.
 * cardStatusOf compares the proxy with its group's shown and stored members, then follows it
 * through nested groups and uses the member it reaches for delay, phase and description.
 */
#include "providers/proxies_card_state.h"

#include "config/proxy_groups.h"
#include "models/group_type.h"
#include "util/string_extension.h"

namespace kolven::providers {

std::optional<QString> storedNameIn(const ProxiesSnapshot& s, const QString& groupName)
{
    auto it = s.selected.find(groupName);
    return it == s.selected.end() ? std::nullopt : std::optional<QString>(it->second);
}

std::optional<QString> selectedNameIn(const ProxiesSnapshot& s, const QString& groupName)
{
    const models::Group* group = s.groups ? models::getGroup(s.groups, groupName) : nullptr;
    if (!group)
        return std::nullopt;
    return group->getCurrentSelectedName(storedNameIn(s, groupName).value_or(QString()));
}

bool isGroupTypeName(const QString& type)
{
    for (const char* name : {"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"})
        if (type == QLatin1String(name))
            return true;
    return false;
}

QString proxyDescriptionOf(const QString& type, const QString& name, const QString& resolved)
{
    // A proxy Auto of type URLTest that resolves to Node1 reads URLTest(Node1).
    if (resolved == name)
        return type;
    return type + QLatin1Char('(') + resolved + QLatin1Char(')');
}

CardStatus cardStatusOf(const ProxiesSnapshot& s, const QString& groupName, models::GroupType groupType,
                        const models::Proxy& proxy, const std::optional<QString>& groupTestUrl)
{
    CardStatus out;
    // Both sides are optionals, so a missing group does not match even a proxy with an empty name.
    out.selected = selectedNameIn(s, groupName) == std::optional<QString>(proxy.name);
    if (models::groupTypeIsComputedSelected(groupType))
        out.preferred = storedNameIn(s, groupName) == std::optional<QString>(proxy.name);
    const models::SelectedProxyState resolved =
        s.groups ? config::computeRealSelectedProxyState(proxy.name, s.groups, s.selected)
                 : models::SelectedProxyState{proxy.name, false, std::nullopt};
    const QString fallbackUrl = util::takeFirstValid(groupTestUrl, {s.settingsTestUrl});
    const QString url = util::takeFirstValid(resolved.testUrl, {fallbackUrl});
    // Delay and phase are looked up under the resolved member and URL, not the card's own name,
    // because resolveTargets keys the tests that way.
    out.delay = s.delays.valueOf(url, resolved.proxyName);
    if (auto it = s.phases.find(config::delayTestKey(url, resolved.proxyName)); it != s.phases.end())
        out.phase = it->second;
    out.description = isGroupTypeName(proxy.type) ? proxyDescriptionOf(proxy.type, proxy.name, resolved.proxyName)
                                                  : proxy.type;
    return out;
}

} // namespace kolven::providers
