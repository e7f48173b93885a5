#pragma once

#include "providers/core_config_state.h"
#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

namespace kolven::manager::integration {

// The managers read the proxies view state's records under their own namespace.
using providers::NeedUpdateGroups;
using providers::needUpdateGroupsProvider;
using providers::proxyStateProvider;

} // namespace kolven::manager::integration
