#pragma once

#include "models/profile.h"
#include "models/view_states.h"
#include "platform/reactive/providers.h"

#include <QSet>
#include <QString>

#include <optional>
#include <set>

namespace kolven::providers {

// The profile's stored choice of every group; empty without a profile.
[[nodiscard]] models::SelectedMap selectedMapOfProfile(const std::optional<models::Profile>& profile);
// The same for the current profile.
[[nodiscard]] models::SelectedMap selectedMapOf(reactive::Ref& ref);

inline const reactive::Provider<models::SelectedMap> selectedMapProvider{"selectedMapProvider", selectedMapOf};

// What a proxy or group name resolves to through the nested selections. Reads the full groups,
// hidden ones included, so a hidden group still resolves the choices of others.
[[nodiscard]] models::SelectedProxyState realSelectedProxyStateOf(reactive::Ref& ref, const QString& name);

inline const reactive::ProviderFamily<models::SelectedProxyState, QString> realSelectedProxyStateProvider{
    "realSelectedProxyStateProvider", realSelectedProxyStateOf};

// The groups a mode shows, with every current choice blanked: none in direct mode, all in global
// mode, the groups not marked hidden (an unmarked one counts as hidden) in rule mode. Without the
// choices the value stays equal while the core switches members, so only views of a choice rebuild.
[[nodiscard]] std::vector<models::Group> currentGroupsFor(models::Mode mode, const std::vector<models::Group>& groups);

// A groups list with what a mode shows of it, worked out before the list is published, so that
// currentGroupsStateProvider shares it instead of copying every member on the UI thread.
struct ShownGroups {
    models::GroupList source;
    models::Mode mode = models::Mode::rule;
    models::GroupList shown;
};
// Pure, for a worker: currentGroupsFor of the groups; when that equals previousShown the previous
// list is kept, so an unchanged refresh is told apart by identity instead of member by member.
[[nodiscard]] ShownGroups shownGroupsFor(models::GroupList groups, models::Mode mode, models::GroupList previousShown);
// Remembers the shown groups for their source list (one entry; UI thread). Returns the shown list
// it replaces, for the caller to let go of where freeing it does not stall the UI thread.
models::GroupList rememberShownGroups(ShownGroups shown);
// The remembered shown list of a source list in a mode, if any (UI thread).
[[nodiscard]] models::GroupList rememberedShownGroups(const models::GroupList& source, models::Mode mode);
// Each group keeps the members whose name and type hold every term; groups left empty go. A blank
// query keeps everything, empty groups too.
[[nodiscard]] std::vector<models::Group> filterGroupsBy(const std::vector<models::Group>& groups, const QString& search);
// The set of group names stored as unfolded in a profile.
[[nodiscard]] std::set<QString> unfoldSetOfProfile(const std::optional<models::Profile>& profile);

[[nodiscard]] models::GroupsState currentGroupsStateOf(reactive::Ref& ref);
[[nodiscard]] models::GroupsState filterGroupsStateOf(reactive::Ref& ref, const QString& search);
[[nodiscard]] models::ProxiesListState proxiesListStateOf(reactive::Ref& ref);
[[nodiscard]] models::ProxiesTabState proxiesTabStateOf(reactive::Ref& ref);
[[nodiscard]] models::ProxiesTabControllerState proxiesTabControllerStateOf(reactive::Ref& ref);
[[nodiscard]] std::optional<QString> proxyNameOf(reactive::Ref& ref, const QString& groupName);
[[nodiscard]] std::optional<QString> selectedProxyNameOf(reactive::Ref& ref, const QString& groupName);

inline const reactive::Provider<models::GroupsState> currentGroupsStateProvider{"currentGroupsStateProvider",
                                                                                currentGroupsStateOf};
inline const reactive::ProviderFamily<models::GroupsState, QString> filterGroupsStateProvider{
    "filterGroupsStateProvider", filterGroupsStateOf};
inline const reactive::Provider<models::ProxiesListState> proxiesListStateProvider{"proxiesListStateProvider",
                                                                                   proxiesListStateOf};
inline const reactive::Provider<models::ProxiesTabState> proxiesTabStateProvider{"proxiesTabStateProvider",
                                                                                 proxiesTabStateOf};
inline const reactive::Provider<models::ProxiesTabControllerState> proxiesTabControllerStateProvider{
    "proxiesTabControllerStateProvider", proxiesTabControllerStateOf};
// The member name stored for a group in the current profile.
inline const reactive::ProviderFamily<std::optional<QString>, QString> proxyNameProvider{"proxyNameProvider",
                                                                                         proxyNameOf};
// The member a group shows as selected; nothing when no group has that name.
inline const reactive::ProviderFamily<std::optional<QString>, QString> selectedProxyNameProvider{
    "selectedProxyNameProvider", selectedProxyNameOf};
[[nodiscard]] std::set<QString> unfoldSetOf(reactive::Ref& ref);
inline const reactive::Provider<std::set<QString>> unfoldSetProvider{"unfoldSetProvider", unfoldSetOf};

// When the proxy groups must be read again: entering or leaving the proxies page, a delay-test
// run or a new sort order.
struct NeedUpdateGroups {
    bool isProxies = false;
    int sortNum = 0;
    models::ProxiesSortType sortType = models::ProxiesSortType::none;
    bool operator==(const NeedUpdateGroups&) const = default;
};

[[nodiscard]] NeedUpdateGroups needUpdateGroupsOf(reactive::Ref& ref);
// What the system proxy follows: running and not suspended; the system-proxy setting, or under
// unified proxy control the opposite of TUN, never in safe mode; the bypass list; the mixed port.
[[nodiscard]] models::ProxyState proxyStateOf(reactive::Ref& ref);

inline const reactive::Provider<NeedUpdateGroups> needUpdateGroupsProvider{"needUpdateGroupsProvider",
                                                                           needUpdateGroupsOf};
inline const reactive::Provider<models::ProxyState> proxyStateProvider{"proxyStateProvider", proxyStateOf};

} // namespace kolven::providers
