#pragma once

#include <QString>

namespace kolven::core {

// The connection to the core, as the state and the core manager see it.
enum class CoreStatus { connecting, connected, disconnected };

// "CoreStatus." + member name, as logs and family members show it.
[[nodiscard]] inline QString toString(CoreStatus status)
{
    switch (status) {
    case CoreStatus::connecting:
        return QStringLiteral("CoreStatus.connecting");
    case CoreStatus::connected:
        return QStringLiteral("CoreStatus.connected");
    case CoreStatus::disconnected:
        return QStringLiteral("CoreStatus.disconnected");
    }
    return QStringLiteral("CoreStatus.disconnected");
}

} // namespace kolven::core
