#include "host_plugins.h"

#include "config_key_store.h"
#include "dynamic_color_plugin.h"

#include "platform/engine/channel_registry.h"

namespace kolven::host {

void registerHostPlugins()
{
    engine::ChannelRegistry& registry = engine::ChannelRegistry::instance();
    registerDynamicColorPlugin(registry);
    // The configuration-key channel comes after every plug-in.
    ConfigKey::registerOn(registry);
}

} // namespace kolven::host
