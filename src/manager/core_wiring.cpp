/*
 * Plugs the configuration layer's group computation into the core controller, passing the state on
 * by move.
 */
#include "manager/core_wiring.h"

#include "config/proxy_groups.h"
#include "core/core_controller.h"

namespace kolven::manager {

void wireCoreController()
{
    core::CoreController::setGroupsBuilder([](models::ComputeGroupsState state) { return config::toGroupsTask(std::move(state)); });
}

} // namespace kolven::manager
