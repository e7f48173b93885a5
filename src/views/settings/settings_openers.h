#pragma once

#include "platform/reactive/provider_container.h"

class QWidget;

namespace kolven::views::settings {

// The settings row "System settings" (gear glyph, chevron) that opens them as a page.
[[nodiscard]] QWidget* settingsGeneralItem(reactive::ProviderContainer& container);

} // namespace kolven::views::settings
