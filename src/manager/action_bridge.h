#pragma once

#include "manager/core_manager_actions.h"
#include "platform/reactive/provider_container.h"

#include <functional>
#include <memory>

namespace kolven::manager {

// The parts of the core container's calls whose actions are built elsewhere; each left empty
// does nothing.
struct ActionBridgeHooks {
    std::function<void()> mitmAutoUpdate;
    std::function<void(const QString& type, bool updating, bool skipped, const std::optional<QString>& error)>
        handleGeoCoreUpdate;
    std::function<void(const models::RouteSnapshot&)> applyRouteSnapshot;
    // Whether the application is in the foreground; by default whether the window is visible.
    std::function<bool()> isForeground;
};

// The real actions behind the core container: the setup and proxies actions of the container's
// state and the shell's error banner of the process-wide services. Lives as long as the
// container; UI thread only.
[[nodiscard]] std::unique_ptr<CoreManagerActions> makeCoreManagerActions(reactive::ProviderContainer& container,
                                                                        ActionBridgeHooks hooks = {});

} // namespace kolven::manager
