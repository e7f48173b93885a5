#pragma once

#include "models/enum_names.h"

#include <QString>

namespace kolven::core {

// The connection to the core, as the state and the core manager see it.
enum class CoreStatus { connecting, connected, disconnected };

inline constexpr models::EnumNames<CoreStatus, 3> kCoreStatusNames {{"connecting", "connected", "disconnected"}};

// "CoreStatus." + member name, as logs and family members show it.
[[nodiscard]] inline QString toString(CoreStatus status) { return models::enumText("CoreStatus", kCoreStatusNames, status); }

} // namespace kolven::core
