#pragma once

#include "providers/navigation_state.h"

#include <vector>

namespace kolven::ui {

// The pages the navigation offers, in order: dashboard, node list, shop and account, each in
// the mobile and the desktop layout. Pages whose screens come later show their empty frame.
[[nodiscard]] std::vector<providers::NavigationItem> shellNavigationItems();

// Installs them for the navigation state; start-up calls it before the container exists.
void installShellNavigationItems();

} // namespace kolven::ui
