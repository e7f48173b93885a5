#pragma once

#include "manager/integration/connectivity_monitor.h"
#include "manager/integration/manager_stack.h"
#include "platform/reactive/provider_container.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace kolven::integration {

// Points the system actions at the application's window service, status-bar menu and core
// service. Once, before the first action runs.
void installDesktopSystemServices(reactive::ProviderContainer& container);

// The manager stack of the running application around the page content, with the window and
// status-bar managers of the desktop library and SIGTERM followed as an orderly exit.
[[nodiscard]] QWidget* buildApplicationManagers(reactive::ProviderContainer& container, QWidget* content,
                                                std::function<void(const std::vector<ConnectivityKind>&)> onConnectivityChanged);

} // namespace kolven::integration
