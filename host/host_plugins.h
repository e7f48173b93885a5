#pragma once

namespace kolven::host {

// Registers the host's native plug-ins on the channel registry, in the host's fixed order.
void registerHostPlugins();

} // namespace kolven::host
