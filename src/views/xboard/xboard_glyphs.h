/*
 * Hands out shared glyphs by reference: each is built on its first call and lives until the
 * program ends, so a caller may keep the reference and never owns the glyph.
 */
#pragma once

#include "vantor_ui/runtime/glyph.h"

// The leading glyphs of the account page and its details.
namespace kolven::views::xboard::XBoardGlyphs {

[[nodiscard]] const vantor_ui::Glyph& person();
[[nodiscard]] const vantor_ui::Glyph& receipt();
[[nodiscard]] const vantor_ui::Glyph& gift();
[[nodiscard]] const vantor_ui::Glyph& paperPlane();
[[nodiscard]] const vantor_ui::Glyph& signOut();
[[nodiscard]] const vantor_ui::Glyph& plan();
[[nodiscard]] const vantor_ui::Glyph& padlock();
[[nodiscard]] const vantor_ui::Glyph& traffic();
[[nodiscard]] const vantor_ui::Glyph& calendar();
[[nodiscard]] const vantor_ui::Glyph& hourglass();

} // namespace kolven::views::xboard::XBoardGlyphs
