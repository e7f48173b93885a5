#pragma once

#include "platform/reactive/provider_container.h"

class QWidget;

namespace kolven::views::settings {

// Opens "System settings" beside context: a side sheet on the desktop, a page on a narrow window.
void openGeneralSettings(QWidget* context, reactive::ProviderContainer& container);

// The settings row "System settings" (gear glyph, chevron) that opens them so.
[[nodiscard]] QWidget* settingsGeneralItem(reactive::ProviderContainer& container);

} // namespace kolven::views::settings
