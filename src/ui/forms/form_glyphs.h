#pragma once

namespace vantor_ui {
class Glyph;
} // namespace vantor_ui

namespace kolven::ui {

// The form toolkit's glyphs (the plus in a circle is the shell's addCircleGlyph).
[[nodiscard]] const vantor_ui::Glyph& removeCircleGlyph();
// A circle with an exclamation mark: the error banner's.
[[nodiscard]] const vantor_ui::Glyph& alertCircleGlyph();
// A circle with a dot over a short bar.
[[nodiscard]] const vantor_ui::Glyph& infoCircleGlyph();
// Three lines with a plus at the end: many at once.
[[nodiscard]] const vantor_ui::Glyph& listPlusGlyph();
// Two lines: one at a time.
[[nodiscard]] const vantor_ui::Glyph& twoLinesGlyph();

} // namespace kolven::ui
