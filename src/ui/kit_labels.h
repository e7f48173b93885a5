#pragma once

#include "vantor_ui/theme/page_scopes.h"

namespace kolven::ui {

// The kit's own words (Back, Cancel, More, …) in the application's language, read at every
// call, so one object serves across changes of locale.
[[nodiscard]] vantor_ui::UiLocalizations::Ref kitLabels();

} // namespace kolven::ui
