#pragma once

#include "l10n/l10n_labels.h"
#include "models/view_states.h"
#include "platform/reactive/providers.h"
#include "providers/navigation_state.h"
#include "providers/runtime_state.h"
#include "util/brightness.h"

#include <vector>

namespace kolven::providers {

// The pages the shell offers; start-up installs them before the container exists. Without them
// the navigation is empty.
void installNavigationItems(std::vector<NavigationItem> items);

// The page actually shown for a requested one: the requested page when an item offers it (or
// there are no items), else the first item's page.
[[nodiscard]] l10n::PageLabel shownPageLabelOf(l10n::PageLabel requested, const std::vector<NavigationItem>& items);

[[nodiscard]] NavigationItemsState navigationItemsState(reactive::Ref& ref);
[[nodiscard]] NavigationItemsState currentNavigationItemsState(reactive::Ref& ref);
[[nodiscard]] NavigationState navigationState(reactive::Ref& ref);
[[nodiscard]] models::TrayTitleState trayTitleState(reactive::Ref& ref);
[[nodiscard]] util::Brightness currentBrightness(reactive::Ref& ref);
[[nodiscard]] double overlayTopOffset(reactive::Ref& ref);

inline const reactive::Provider<NavigationItemsState> navigationItemsStateProvider{"navigationItemsStateProvider",
                                                                                   navigationItemsState};
// The items of the current layout: mobile up to a width of 600, desktop above (and for no width).
inline const reactive::Provider<NavigationItemsState> currentNavigationItemsStateProvider{
    "currentNavigationItemsStateProvider", currentNavigationItemsState};
inline const reactive::Provider<l10n::PageLabel> shownPageLabelProvider{
    "shownPageLabelProvider", [](reactive::Ref& ref) {
        return shownPageLabelOf(ref.watch(currentPageLabelProvider),
                                ref.watch(currentNavigationItemsStateProvider).value);
    }};
inline const reactive::Provider<NavigationState> navigationStateProvider{"navigationStateProvider",
                                                                         navigationState};
// Only the title's inputs: traffic samples reach the title, never the tray menu.
inline const reactive::Provider<models::TrayTitleState> trayTitleStateProvider{"trayTitleStateProvider",
                                                                               trayTitleState};
// The brightness the theme mode chooses; "system" follows the platform.
inline const reactive::Provider<util::Brightness> currentBrightnessProvider{"currentBrightnessProvider",
                                                                                 currentBrightness};
inline const reactive::Provider<double> overlayTopOffsetProvider{"overlayTopOffsetProvider", overlayTopOffset};

} // namespace kolven::providers
