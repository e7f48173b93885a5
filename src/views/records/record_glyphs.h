#pragma once

namespace vantor_ui {
class Glyph;
}

namespace kolven::views::records {

// The glyphs of the record screens' menus and bars.
[[nodiscard]] const vantor_ui::Glyph& recordFilterGlyph();
[[nodiscard]] const vantor_ui::Glyph& recordGroupGlyph();
[[nodiscard]] const vantor_ui::Glyph& recordBinGlyph();
[[nodiscard]] const vantor_ui::Glyph& recordCloseCircleGlyph();
[[nodiscard]] const vantor_ui::Glyph& recordPlusGlyph();
[[nodiscard]] const vantor_ui::Glyph& recordBroomGlyph();
[[nodiscard]] const vantor_ui::Glyph& recordExportGlyph();

} // namespace kolven::views::records
