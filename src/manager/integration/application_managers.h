#pragma once

#include "manager/integration/connectivity_monitor.h"
#include "manager/desktop/desktop_actions.h"
#include "manager/integration/manager_stack.h"
#include "platform/reactive/provider_container.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kolven::manager::integration {

// Points the system actions at the application's window service, status-bar menu and core
// service. Once, before the first action runs.
void installDesktopSystemServices(reactive::ProviderContainer& container);

// The manager stack of the running application around the page content, with the window and
// status-bar managers of the desktop library and SIGTERM followed as an orderly exit; the shell
// above hands in its icon precache.
[[nodiscard]] QWidget* buildApplicationManagers(reactive::ProviderContainer& container, QWidget* content,
                                                std::function<void(const std::vector<ConnectivityKind>&)> onConnectivityChanged,
                                                std::function<void(const QStringList&)> precacheIcons = {});

// What the window and status-bar managers call: each entry reaches the action it is named after.
[[nodiscard]] std::unique_ptr<manager::desktop::DesktopActions> makeDesktopActions(reactive::ProviderContainer& container);

} // namespace kolven::manager::integration
