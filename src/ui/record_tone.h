#pragma once

#include "models/view_states.h"
#include "vantor_ui/color/color_scheme.h"

#include <optional>

namespace kolven::ui {

// The accent of a record value's tone in the scheme: none for neutral, the warning role for
// warning, the scheme's error colour for error.
[[nodiscard]] std::optional<vantor_ui::Color> accentColor(models::RecordTone tone, const vantor_ui::ColorScheme& scheme);

} // namespace kolven::ui
