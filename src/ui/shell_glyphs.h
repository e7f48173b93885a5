#pragma once

#include <memory>

namespace vantor_ui {
class Glyph;
class Illustration;
} // namespace vantor_ui

namespace kolven::ui {

// The glyphs of the shell's own navigation items.
[[nodiscard]] const vantor_ui::Glyph& dashboardGlyph();
[[nodiscard]] const vantor_ui::Glyph& proxiesGlyph();
[[nodiscard]] const vantor_ui::Glyph& shopGlyph();
[[nodiscard]] const vantor_ui::Glyph& accountGlyph();
// The sidebar's support entry: a headset with its two ear cups and the microphone.
[[nodiscard]] const vantor_ui::Glyph& supportGlyph();
// The list editor's bar: add (a plus in a circle), delete (a bin), reset (an arrow turning back)
// and its empty state (an archive box).
[[nodiscard]] const vantor_ui::Glyph& addCircleGlyph();
[[nodiscard]] const vantor_ui::Glyph& deleteGlyph();
[[nodiscard]] const vantor_ui::Glyph& resetGlyph();
[[nodiscard]] const vantor_ui::Glyph& dataGlyph();
// The empty state of a list of data (the archive box).
[[nodiscard]] const vantor_ui::Illustration& dataIllustration();
// The start and stop glyph: a play triangle at 0 that splits, flattens and turns a quarter into
// a pause sign at 1.
[[nodiscard]] std::shared_ptr<const vantor_ui::Glyph> playPause(double progress);

} // namespace kolven::ui
