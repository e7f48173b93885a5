#pragma once

#include "vantor_ui/runtime/glyph.h"

namespace kolven::views::editor {

// The glyphs of the editor page's own controls.
[[nodiscard]] const vantor_ui::Glyph& chevronUpGlyph();
[[nodiscard]] const vantor_ui::Glyph& replaceGlyph();
[[nodiscard]] const vantor_ui::Glyph& matchCaseGlyph();
[[nodiscard]] const vantor_ui::Glyph& regexGlyph();

} // namespace kolven::views::editor
