#pragma once

namespace kolven::engine {
class ChannelRegistry;
} // namespace kolven::engine

namespace kolven::host {

// The host half of "io.material.plugins/dynamic_color": the accent colour is the desktop
// palette's highlight colour; the core palette is not available here.
void registerDynamicColorPlugin(engine::ChannelRegistry& registry);

} // namespace kolven::host
