#pragma once

namespace kolven::manager {

// Hands the core layer the pieces it needs from the layers above it: the configuration
// layer's group builder. Called once by the start sequence, before the first group reload.
void wireCoreController();

} // namespace kolven::manager
