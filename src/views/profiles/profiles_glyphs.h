#pragma once

#include "vantor_ui/runtime/glyph.h"

namespace kolven::views::profiles {

// The glyphs of the add menu and the profile screens the other catalogues lack.
[[nodiscard]] const vantor_ui::Glyph& qrCodeGlyph();
[[nodiscard]] const vantor_ui::Glyph& fileUploadGlyph();
[[nodiscard]] const vantor_ui::Glyph& cloudDownloadGlyph();
[[nodiscard]] const vantor_ui::Glyph& gridPlusGlyph();
[[nodiscard]] const vantor_ui::Glyph& linkGlyph();
[[nodiscard]] const vantor_ui::Glyph& moreGlyph();
// Extend: a puzzle piece.
[[nodiscard]] const vantor_ui::Glyph& puzzleGlyph();

} // namespace kolven::views::profiles
