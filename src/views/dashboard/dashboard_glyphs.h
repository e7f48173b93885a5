/*
 * Declares the accessors through which the dashboard's widgets get their icons. Each returns a
 * reference to a glyph owned elsewhere, so callers neither free it nor need a copy. Names and
 * order carry no meaning for the drawing; the shapes are set where the accessors are defined.
 */
#pragma once

namespace vantor_ui {
// A forward declaration is enough for passing the references on, which keeps the kit's glyph
// header out of the files that include this one. Code that uses a glyph's members must include
// that header itself.
class Glyph;
}

namespace kolven::views::dashboard {

// The dashboard's own icons, drawn in the kit's 24 x 24 design box.
namespace DashboardGlyphs {
[[nodiscard]] const vantor_ui::Glyph& status();
[[nodiscard]] const vantor_ui::Glyph& gauge();
[[nodiscard]] const vantor_ui::Glyph& mode();
[[nodiscard]] const vantor_ui::Glyph& rule();
[[nodiscard]] const vantor_ui::Glyph& globe();
[[nodiscard]] const vantor_ui::Glyph& direct();
[[nodiscard]] const vantor_ui::Glyph& help();
[[nodiscard]] const vantor_ui::Glyph& shield();
[[nodiscard]] const vantor_ui::Glyph& takeover();
[[nodiscard]] const vantor_ui::Glyph& lan();
[[nodiscard]] const vantor_ui::Glyph& copy();
[[nodiscard]] const vantor_ui::Glyph& memory();
[[nodiscard]] const vantor_ui::Glyph& profile();
[[nodiscard]] const vantor_ui::Glyph& groups();
[[nodiscard]] const vantor_ui::Glyph& stats();
[[nodiscard]] const vantor_ui::Glyph& switchProfile();
[[nodiscard]] const vantor_ui::Glyph& refresh();
[[nodiscard]] const vantor_ui::Glyph& chevron();
[[nodiscard]] const vantor_ui::Glyph& plus();
[[nodiscard]] const vantor_ui::Glyph& minus();
[[nodiscard]] const vantor_ui::Glyph& arrowUp();
[[nodiscard]] const vantor_ui::Glyph& arrowDown();
[[nodiscard]] const vantor_ui::Glyph& broom();
[[nodiscard]] const vantor_ui::Glyph& bolt();
[[nodiscard]] const vantor_ui::Glyph& sliders();
[[nodiscard]] const vantor_ui::Glyph& suspended();
[[nodiscard]] const vantor_ui::Glyph& edit();
[[nodiscard]] const vantor_ui::Glyph& back();
} // namespace DashboardGlyphs

} // namespace kolven::views::dashboard
