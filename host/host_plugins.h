#pragma once

namespace kolven::host {

// What the process sets before the application object exists (the web engine reads it then).
void prepareProcess();

// Registers the host's native plug-ins on the channel registry, in the host's fixed order.
void registerHostPlugins();

} // namespace kolven::host
