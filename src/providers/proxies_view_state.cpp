/*
 * Derives the state of the proxy views from the raw groups, the current profile and the settings.
 * Groups pass from groupsProvider through the mode filter and the search filter into the list and
 * tab states. For large lists the group refresh prepares the mode-filtered groups ahead and leaves
 * them in a memo, where currentGroupsStateOf finds them as long as source and mode still match.
 * The remaining functions answer narrower questions, such as a group's selected member or the
 * system proxy state.
 */
#include "providers/proxies_view_state.h"

#include "config/proxy_groups.h"
#include "providers/busy_state.h"
#include "providers/core_config_state.h"
#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "util/search_query.h"

#include <unordered_map>

namespace kolven::providers {

// Without a profile the map is empty, so lookups behave as if nothing had been stored.
models::SelectedMap selectedMapOfProfile(const std::optional<models::Profile>& profile)
{
    models::SelectedMap map;
    if (profile)
        for (const auto& [group, proxy] : profile->selectedMap)
            map[group] = proxy;
    return map;
}

models::SelectedMap selectedMapOf(reactive::Ref& ref)
{
    return selectedMapOfProfile(ref.watch(currentProfileProvider));
}

models::SelectedProxyState realSelectedProxyStateOf(reactive::Ref& ref, const QString& name)
{
    const models::GroupList groups = ref.watch(groupsProvider);
    // Watched before the early return, so the dependency on the selection exists even while there
    // are no groups.
    const models::SelectedMap selected = ref.watch(selectedMapProvider);
    if (!groups)
        return models::SelectedProxyState{name, false, std::nullopt};
    return config::computeRealSelectedProxyState(name, groups, selected);
}

// Builds the groups a mode shows: none for direct, those not hidden for rule, and all of them
// otherwise. Current choices are blanked, so two lists that differ only in them compare equal,
// which shownGroupsFor relies on.
std::vector<models::Group> currentGroupsFor(models::Mode mode, const std::vector<models::Group>& groups)
{
    std::vector<models::Group> out;
    if (mode == models::Mode::direct)
        return out;
    out.reserve(groups.size());
    for (const models::Group& g : groups) {
        // A group that does not say whether it is hidden counts as hidden.
        if (mode == models::Mode::rule && g.hidden.value_or(true))
            continue;
        models::Group kept = g;
        // A present choice becomes an empty string and a missing one stays missing, so the two
        // cases remain distinct.
        if (kept.now)
            kept.now = QString();
        // A read-only pass comes first, so the members are opened for writing only if one has a
        // choice to blank.
        bool memberChoices = false;
        for (const models::Proxy& p : kept.all)
            memberChoices = memberChoices || (p.now && !p.now->isEmpty());
        if (memberChoices)
            for (models::Proxy& p : kept.all)
                if (p.now && !p.now->isEmpty())
                    p.now = QString();
        out.push_back(std::move(kept));
    }
    return out;
}

std::vector<models::Group> filterGroupsBy(const std::vector<models::Group>& groups, const QString& search)
{
    const util::SearchQuery query(search);
    if (!query.isNotEmpty())
        return groups;
    // One answer per distinct member: the same node usually sits in many groups.
    std::unordered_map<QString, bool> matches;
    auto matchOf = [&](const models::Proxy& p) {
        // The line break keeps name and type from running together into a false match: Tokyo of
        // type Relay becomes tokyo, a line break, then relay.
        const QString text = (p.name + QLatin1Char('\n') + p.type).toLower();
        auto [it, fresh] = matches.try_emplace(text, false);
        if (fresh)
            it->second = query.matchesText(text);
        return it->second;
    };
    std::vector<models::Group> out;
    for (const models::Group& g : groups) {
        models::Group kept = g;
        kept.all.clear();
        for (const models::Proxy& p : g.all)
            if (matchOf(p))
                kept.all.push_back(p);
        // A group left with no matching member is dropped, even if its own name matches the
        // search.
        if (!kept.all.empty())
            out.push_back(std::move(kept));
    }
    return out;
}

std::set<QString> unfoldSetOfProfile(const std::optional<models::Profile>& profile)
{
    std::set<QString> out;
    if (profile)
        for (const QString& name : profile->unfoldSet)
            out.insert(name);
    return out;
}

std::set<QString> unfoldSetOf(reactive::Ref& ref)
{
    return ref.watch(currentProfileProvider.select(
        [](const std::optional<models::Profile>& p) { return unfoldSetOfProfile(p); }));
}

namespace {

// UI thread only: written by the group refresh before it publishes, read by the provider.
struct ShownGroupsMemo {
    // Held weakly, so the memo does not keep a replaced source list alive or delay its release on
    // the worker.
    std::weak_ptr<const std::vector<models::Group>> source;
    models::Mode mode = models::Mode::rule;
    models::GroupList shown;
};

ShownGroupsMemo& shownGroupsMemo()
{
    static ShownGroupsMemo memo;
    return memo;
}

} // namespace

// Works from its arguments alone and leaves the memo untouched, so the group refresh can run it on
// a worker.
ShownGroups shownGroupsFor(models::GroupList groups, models::Mode mode, models::GroupList previousShown)
{
    ShownGroups out{std::move(groups), mode, nullptr};
    auto shown = std::make_shared<const std::vector<models::Group>>(
        out.source ? currentGroupsFor(mode, *out.source) : std::vector<models::Group>{});
    // When nothing visible changed, the earlier object is handed on and the new copy is freed
    // here. A group whose choice moved from A to B is such a case, as currentGroupsFor blanks
    // both.
    out.shown = previousShown && *previousShown == *shown ? std::move(previousShown) : std::move(shown);
    return out;
}

models::GroupList rememberShownGroups(ShownGroups shown)
{
    ShownGroupsMemo& memo = shownGroupsMemo();
    // Taken out before the memo is overwritten, so the caller chooses the thread on which the old
    // list is freed. If the same list was reused, this is just one more reference to it.
    models::GroupList replaced = std::move(memo.shown);
    memo = ShownGroupsMemo{shown.source, shown.mode, std::move(shown.shown)};
    return replaced;
}

models::GroupList rememberedShownGroups(const models::GroupList& source, models::Mode mode)
{
    const ShownGroupsMemo& memo = shownGroupsMemo();
    // The null check matters: an expired source locks to null and would otherwise equal a null
    // argument. Comparing pointers ties the memo to one exact list, not to equal content.
    if (!source || memo.mode != mode || memo.source.lock() != source)
        return nullptr;
    return memo.shown;
}

models::GroupsState currentGroupsStateOf(reactive::Ref& ref)
{
    const models::Mode mode =
        ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mode; }));
    const models::GroupList groups = ref.watch(groupsProvider);
    if (!groups)
        return {};
    // Without a match, for example after a switch from rule to global, the groups are built on the
    // spot.
    if (models::GroupList shown = rememberedShownGroups(groups, mode))
        return models::GroupsState{std::move(shown)};
    return models::GroupsState{std::make_shared<const std::vector<models::Group>>(currentGroupsFor(mode, *groups))};
}

models::GroupsState filterGroupsStateOf(reactive::Ref& ref, const QString& search)
{
    models::GroupsState current = ref.watch(currentGroupsStateProvider);
    if (!util::SearchQuery(search).isNotEmpty())
        return current; // the same groups, shared
    return models::GroupsState{std::make_shared<const std::vector<models::Group>>(filterGroupsBy(*current.value, search))};
}

namespace {

QString proxiesSearchOf(reactive::Ref& ref)
{
    return ref.watch(queryProvider(QueryTag::proxies));
}

models::ProxyCardType proxyCardTypeOf(reactive::Ref& ref)
{
    return ref.watch(proxiesStyleSettingProvider.select([](const models::ProxiesStyleProps& s) { return s.cardType; }));
}

} // namespace

models::ProxiesListState proxiesListStateOf(reactive::Ref& ref)
{
    models::ProxiesListState state;
    state.groups = ref.watch(filterGroupsStateProvider(proxiesSearchOf(ref))).value;
    state.currentUnfoldSet = ref.watch(unfoldSetProvider);
    state.proxyCardType = proxyCardTypeOf(ref);
    return state;
}

models::ProxiesTabState proxiesTabStateOf(reactive::Ref& ref)
{
    models::ProxiesTabState state;
    state.groups = ref.watch(filterGroupsStateProvider(proxiesSearchOf(ref))).value;
    state.currentGroupName = ref.watch(currentProfileProvider.select(
        [](const std::optional<models::Profile>& p) { return p ? p->currentGroupName : std::nullopt; }));
    state.proxyCardType = proxyCardTypeOf(ref);
    return state;
}

models::ProxiesTabControllerState proxiesTabControllerStateOf(reactive::Ref& ref)
{
    // Reduced to the names and the current group, so a change of members or card type gives an
    // equal result.
    return ref.watch(proxiesTabStateProvider.select([](const models::ProxiesTabState& s) {
        models::ProxiesTabControllerState out;
        for (const models::Group& g : *s.groups)
            out.groupNames.push_back(g.name);
        out.currentGroupName = s.currentGroupName;
        return out;
    }));
}

std::optional<QString> proxyNameOf(reactive::Ref& ref, const QString& groupName)
{
    return ref.watch(selectedMapProvider.select([groupName](const models::SelectedMap& m) {
        auto it = m.find(groupName);
        return it == m.end() ? std::nullopt : std::optional<QString>(it->second);
    }));
}

std::optional<QString> selectedProxyNameOf(reactive::Ref& ref, const QString& groupName)
{
    const std::optional<QString> stored = ref.watch(proxyNameProvider(groupName));
    // The group is copied out because the pointer from getGroup belongs to the list.
    const std::optional<models::Group> group = ref.watch(groupsProvider.select([groupName](const models::GroupList& l) {
        const models::Group* g = models::getGroup(l, groupName);
        return g ? std::optional<models::Group>(*g) : std::nullopt;
    }));
    // A stored name is not returned when its group is absent.
    if (!group)
        return std::nullopt;
    return group->getCurrentSelectedName(stored.value_or(QString()));
}

NeedUpdateGroups needUpdateGroupsOf(reactive::Ref& ref)
{
    NeedUpdateGroups record;
    record.isProxies = ref.watch(currentPageLabelProvider) == l10n::PageLabel::proxies;
    record.sortNum = ref.watch(sortNumProvider);
    record.sortType =
        ref.watch(proxiesStyleSettingProvider.select([](const models::ProxiesStyleProps& s) { return s.sortType; }));
    return record;
}

models::ProxyState proxyStateOf(reactive::Ref& ref)
{
    models::ProxyState state;
    // Without a run time suspendProvider is not even watched; it is picked up when a run time
    // appears and this is evaluated again.
    state.isStart = ref.watch(runTimeProvider).has_value() && !ref.watch(suspendProvider);
    const bool tun =
        ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.tun.enable; }));
    const qint64 port =
        ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mixedPort; }));
    const models::SystemProxySelectorState network =
        ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) {
            return models::SystemProxySelectorState{n.systemProxy, n.bypassDomain};
        }));
    // Under unified control the user's own switch is ignored: tun on gives false, tun off gives
    // true. Safe mode is applied afterwards and overrides either result.
    state.systemProxy = ref.watch(unifiedProxyControlProvider) ? !tun : network.systemProxy;
    if (ref.watch(safeModeProvider))
        state.systemProxy = false;
    state.bassDomain = network.bypassDomain;
    state.port = port;
    return state;
}

} // namespace kolven::providers
