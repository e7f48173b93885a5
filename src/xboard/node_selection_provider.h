#pragma once

#include "xboard/node_selection.h"

#include "platform/reactive/providers.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"

namespace kolven::xboard {

// The panel's view of the node in use, recomputed when the groups, the current profile's
// selections or the outbound mode change.
inline const reactive::Provider<XBoardNodeSelection> xboardNodeSelectionProvider{
    "xboardNodeSelectionProvider", [](reactive::Ref& ref) {
        const models::GroupList groups = ref.watch(providers::groupsProvider);
        const auto selected = ref.watch(providers::currentProfileProvider.select([](const std::optional<models::Profile>& p) {
            std::map<QString, QString> map;
            if (p)
                for (const auto& [group, proxy] : p->selectedMap)
                    map[group] = proxy;
            return map;
        }));
        const models::Mode mode
            = ref.watch(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mode; }));
        return xboardNodeSelection(groups, mode, selected);
    }};

} // namespace kolven::xboard
