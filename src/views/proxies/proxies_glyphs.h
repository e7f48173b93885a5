/*
 * Declares the accessors for the marks of the proxies screen. Each returns a reference to a shared
 * constant glyph that the caller does not own: a button may hold its address, but nobody frees it.
 */
#pragma once

#include "vantor_ui/runtime/glyph.h"

namespace kolven::views::proxies {

// The marks of the proxies screen, on the kit's 24-unit grid.
[[nodiscard]] const vantor_ui::Glyph& boltGlyph();
[[nodiscard]] const vantor_ui::Glyph& crosshairGlyph();
[[nodiscard]] const vantor_ui::Glyph& pinGlyph();
[[nodiscard]] const vantor_ui::Glyph& clockGlyph();
[[nodiscard]] const vantor_ui::Glyph& checkCircleGlyph();
// Comes from the kit's shared set, as eyeGlyph does; the other marks are drawn for this screen.
[[nodiscard]] const vantor_ui::Glyph& checkMarkGlyph();
[[nodiscard]] const vantor_ui::Glyph& pencilGlyph();
[[nodiscard]] const vantor_ui::Glyph& eyeGlyph();
[[nodiscard]] const vantor_ui::Glyph& uploadGlyph();
[[nodiscard]] const vantor_ui::Glyph& syncGlyph();
[[nodiscard]] const vantor_ui::Glyph& pieGlyph();
[[nodiscard]] const vantor_ui::Glyph& styleGlyph();
[[nodiscard]] const vantor_ui::Glyph& sortGlyph();
[[nodiscard]] const vantor_ui::Glyph& layoutGlyph();
[[nodiscard]] const vantor_ui::Glyph& sizeGlyph();
[[nodiscard]] const vantor_ui::Glyph& iconStyleGlyph();

} // namespace kolven::views::proxies
