#pragma once

#include "l10n/app_localizations.h"

namespace kolven::ui {

// The messages of the loaded locale for shell code without a localisation scope; English
// before the first load (tests, the gallery).
[[nodiscard]] l10n::AppLocalizations shellL10n();

} // namespace kolven::ui
