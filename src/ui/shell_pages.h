#pragma once

#include "providers/navigation_state.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace kolven::ui {

// The pages the navigation offers, in order: dashboard, node list, shop and account, each in the mobile and the
// desktop layout, none with a path. Pages whose screens come later show their empty frame.
[[nodiscard]] std::vector<providers::NavigationItem> shellNavigationItems();

// Gives the page of a label its screen; pages without one show their empty frame. The screens
// live above the shell, so the application registers them before it installs the items.
void setShellPageContent(l10n::PageLabel label, std::function<QWidget*(QWidget* parent)> build);
// The screen given to a label, none when the application gave it none.
[[nodiscard]] std::function<QWidget*(QWidget* parent)> shellPageContent(l10n::PageLabel label);

// Installs them for the navigation state; start-up calls it before the container exists.
void installShellNavigationItems();

} // namespace kolven::ui
