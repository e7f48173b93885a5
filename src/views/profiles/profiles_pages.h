#pragma once

#include "platform/reactive/provider_container.h"

class QWidget;

namespace kolven::views::profiles {

// Gives the home's "Profiles" destination its screen and lets the dashboard's profiles card open
// the same screen in a sheet. Called before the navigation items are installed.
void installProfilesPages(reactive::ProviderContainer& container);

// The profiles screen in sheet mode, in a sheet over context.
void showProfilesViewSheet(reactive::ProviderContainer& container, QWidget* context);

} // namespace kolven::views::profiles
