#pragma once

#include <QString>

namespace kolven::runtime {

// The dynamic loader's reason for the last dlopen or dlsym that failed on this thread.
[[nodiscard]] QString lastLoaderError();

} // namespace kolven::runtime
