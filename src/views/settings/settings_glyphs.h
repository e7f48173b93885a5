#pragma once

#include "vantor_ui/runtime/glyph.h"

// The glyphs of the appearance, language and about screens.
namespace kolven::views::SettingsGlyphs {

[[nodiscard]] const vantor_ui::Glyph& brush();
[[nodiscard]] const vantor_ui::Glyph& themeMode();
[[nodiscard]] const vantor_ui::Glyph& pureBlack();
[[nodiscard]] const vantor_ui::Glyph& palette();
[[nodiscard]] const vantor_ui::Glyph& bottomBar();
[[nodiscard]] const vantor_ui::Glyph& tabAnimation();
[[nodiscard]] const vantor_ui::Glyph& glass();
[[nodiscard]] const vantor_ui::Glyph& dotGrid();
[[nodiscard]] const vantor_ui::Glyph& fontFamily();
[[nodiscard]] const vantor_ui::Glyph& textScale();
[[nodiscard]] const vantor_ui::Glyph& eyedropper();
[[nodiscard]] const vantor_ui::Glyph& circularArrows();
[[nodiscard]] const vantor_ui::Glyph& language();
[[nodiscard]] const vantor_ui::Glyph& info();
[[nodiscard]] const vantor_ui::Glyph& gear();

} // namespace kolven::views::SettingsGlyphs

namespace kolven::views::settings {

// The Wi-Fi fan of the on-demand page and its empty state.
[[nodiscard]] const vantor_ui::Glyph& wifiGlyph();
// A question mark in a circle: the way to a page's help.
[[nodiscard]] const vantor_ui::Glyph& helpGlyph();

} // namespace kolven::views::settings
