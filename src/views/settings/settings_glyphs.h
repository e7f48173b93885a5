#pragma once

#include "vantor_ui/runtime/glyph.h"

namespace kolven::views::settings {

// The Wi-Fi fan of the on-demand page and its empty state.
[[nodiscard]] const vantor_ui::Glyph& wifiGlyph();
// A question mark in a circle: the way to a page's help.
[[nodiscard]] const vantor_ui::Glyph& helpGlyph();

} // namespace kolven::views::settings
