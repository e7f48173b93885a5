#pragma once

#include "vantor_ui/runtime/glyph.h"

namespace kolven::views::custom {

// The glyphs of the custom profile editor the other catalogues lack.
[[nodiscard]] const vantor_ui::Glyph& rulesGlyph();
[[nodiscard]] const vantor_ui::Glyph& importGlyph();
[[nodiscard]] const vantor_ui::Glyph& renameGlyph();
[[nodiscard]] const vantor_ui::Glyph& previewGlyph();
[[nodiscard]] const vantor_ui::Glyph& groupGlyph();
[[nodiscard]] const vantor_ui::Glyph& moreGlyph();
// External resources: stacked boxes; DNS: two servers; TUN: a shield.
[[nodiscard]] const vantor_ui::Glyph& boxesGlyph();
[[nodiscard]] const vantor_ui::Glyph& serversGlyph();
[[nodiscard]] const vantor_ui::Glyph& shieldGlyph();

} // namespace kolven::views::custom
