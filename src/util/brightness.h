#pragma once

namespace kolven::util {

// Light or dark: a value the state keeps (the system's, the shown theme's) and the kit paints by.
enum class Brightness { light, dark };

} // namespace kolven::util
