#include "host_plugins.h"

namespace kolven::host {

void registerHostPlugins()
{
}

} // namespace kolven::host
