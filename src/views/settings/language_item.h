#pragma once

#include "platform/reactive/provider_container.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace kolven::views::settings {

// The row label of a language setting: "Default" for none, else the language's own label.
[[nodiscard]] QString languageLabelOf(const std::optional<QString>& setting);

// The settings row that chooses the interface language: "Default" and the seven languages; a
// choice is stored at once and the window follows it.
[[nodiscard]] QWidget* settingsLanguageItem(reactive::ProviderContainer& container);

} // namespace kolven::views::settings
