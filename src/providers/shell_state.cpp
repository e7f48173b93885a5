/*
 * Derives what the window shell shows from settings and runtime state; the functions are the
 * bodies of the providers declared in the header. Navigation is a chain: the installed items are
 * filtered by layout, the requested page is checked against that filtered list, and
 * navigationState joins both with the view mode and locale. The installed list is plain static
 * data that no provider watches, so it must be set before the first read.
 */
#include "providers/shell_state.h"

#include "providers/runtime_state.h"
#include "providers/settings_state.h"

#include <algorithm>
#include <cmath>

namespace kolven::providers {

namespace {

std::vector<NavigationItem>& installedItems()
{
    // A local static is built on first use and so does not depend on the initialisation order of
    // other files.
    static std::vector<NavigationItem> items;
    return items;
}

} // namespace

void installNavigationItems(std::vector<NavigationItem> items)
{
    installedItems() = std::move(items);
}

l10n::PageLabel shownPageLabelOf(l10n::PageLabel requested, const std::vector<NavigationItem>& items)
{
    // Has to come first, because front() on an empty list is undefined.
    if (items.empty())
        return requested;
    const bool offered =
        std::any_of(items.begin(), items.end(), [&](const NavigationItem& i) { return i.label == requested; });
    return offered ? requested : items.front().label;
}

NavigationItemsState navigationItemsState(reactive::Ref&)
{
    return NavigationItemsState{installedItems()};
}

NavigationItemsState currentNavigationItemsState(reactive::Ref& ref)
{
    // The selector yields the mode, not the width, so resizing from 700 to 900 gives the same
    // value.
    const NavigationItemMode mode = ref.watch(viewWidthProvider.select([](double width) {
        return !std::isnan(width) && width <= 600 ? NavigationItemMode::mobile : NavigationItemMode::desktop;
    }));
    NavigationItemsState current;
    // Items keep their installed order; one that lists no matching mode is left out.
    for (const NavigationItem& item : ref.watch(navigationItemsStateProvider).value)
        if (std::find(item.modes.begin(), item.modes.end(), mode) != item.modes.end())
            current.value.push_back(item);
    return current;
}

NavigationState navigationState(reactive::Ref& ref)
{
    return NavigationState(
        ref.watch(shownPageLabelProvider), ref.watch(currentNavigationItemsStateProvider).value,
        ref.watch(viewModeProvider),
        ref.watch(appSettingProvider.select([](const models::AppSettingProps& a) { return a.locale; })));
}

models::TrayTitleState trayTitleState(reactive::Ref& ref)
{
    models::TrayTitleState state;
    state.showTrayTitle =
        ref.watch(appSettingProvider.select([](const models::AppSettingProps& a) { return a.showTrayTitle; }));
    state.traffic = ref.watch(trafficsProvider.select([](const Traffics::List& ring) {
        // The newest sample is last. An empty ring gives a default Traffic, since size() - 1 would
        // be no valid index.
        return ring.empty() ? models::Traffic{} : ring[ring.size() - 1];
    }));
    return state;
}

util::Brightness currentBrightness(reactive::Ref& ref)
{
    switch (ref.watch(themeSettingProvider.select([](const models::ThemeProps& t) { return t.themeMode; }))) {
    case models::ThemeMode::light:
        return util::Brightness::light;
    case models::ThemeMode::dark:
        return util::Brightness::dark;
    case models::ThemeMode::system:
        break;
    }
    // Reached only in system mode; with a fixed theme the platform brightness is not watched.
    return ref.watch(systemBrightnessProvider);
}

double overlayTopOffset(reactive::Ref& ref)
{
    // The window header takes 28 more in the compact layout of newer systems.
    const bool header = ref.watch(versionProvider) > 10 && ref.watch(isMobileViewProvider);
    // Gives 59 or, with the header, 87.
    return 59.0 + (header ? 28.0 : 0.0);
}

} // namespace kolven::providers
