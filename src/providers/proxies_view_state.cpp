#include "providers/proxies_view_state.h"

#include "config/proxy_groups.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"

namespace kolven::providers {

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
    const models::SelectedMap selected = ref.watch(selectedMapProvider);
    if (!groups)
        return models::SelectedProxyState{name, false, std::nullopt};
    return common::computeRealSelectedProxyState(name, groups, selected);
}

} // namespace kolven::providers
