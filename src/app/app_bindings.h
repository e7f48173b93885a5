#pragma once

#include "platform/reactive/provider_container.h"

#include <vector>

namespace kolven::app {

// The container's bindings to the layers above the state: the panel client's seams over the
// application's preferences and data directory, and the update's panel check, request layer,
// private folder and shell.
[[nodiscard]] std::vector<reactive::Override> applicationOverrides();

} // namespace kolven::app
