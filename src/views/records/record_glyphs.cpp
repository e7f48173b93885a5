/*
 * Builds the icons of the record screens from vector shapes. Each function makes its glyph on the
 * first call and returns the same object from then on, so menus may keep its address. The
 * coordinates lie between 3.2 and 20.8 on both axes, centred near 12; a new glyph should keep to
 * that range to match the others in size.
 */
#include "views/records/record_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

namespace kolven::views::records {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;
using RecordV = vantor_ui::GlyphVertex;

// A funnel: the rim runs from x 3.5 to 20.5 and narrows to a neck 4 wide, from 10 to 14, whose
// foot is cut at a slant.
const Glyph& recordFilterGlyph()
{
    static const Glyph g(QStringLiteral("record-filter"),
                         {std::make_shared<vantor_ui::GlyphPath>(
                             GlyphRole::body, QStringLiteral("M3.5 5 H20.5 L14 12.6 V19 L10 20.5 V12.6 Z"))});
    return g;
}

const Glyph& recordGroupGlyph()
{
    static const Glyph g(QStringLiteral("record-group"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.5, 4.0, 20.5, 10.0, 2.0),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.5, 14.0, 20.5, 20.0, 2.0)});
    return g;
}

// The lid line at y 7 reaches 2 beyond the rim of the body on either side.
const Glyph& recordBinGlyph()
{
    static const Glyph g(QStringLiteral("record-bin"),
                         {std::make_shared<vantor_ui::GlyphPath>(
                              GlyphRole::body, QStringLiteral("M5.5 7 H18.5 L17.4 19.2 A1.8 1.8 0 0 1 15.6 20.8 H8.4 "
                                                              "A1.8 1.8 0 0 1 6.6 19.2 Z")),
                          std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::line,
                                                                     std::vector<RecordV>{RecordV{3.5, 7.0}, RecordV{20.5, 7.0}}),
                          vantor_ui::linePath(QStringLiteral("M9.2 7 V4.6 H14.8 V7"))});
    return g;
}

// The slash ends about 8.5 from the centre, just inside the circle's radius of 8.8.
const Glyph& recordCloseCircleGlyph()
{
    static const Glyph g(QStringLiteral("record-close-circle"),
                         {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12.0, 12.0, 8.8),
                          std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::detail,
                                                                     std::vector<RecordV>{RecordV{6.0, 18.0}, RecordV{18.0, 6.0}})});
    return g;
}

const Glyph& recordPlusGlyph()
{
    static const Glyph g(QStringLiteral("record-plus"),
                         {vantor_ui::linePath(QStringLiteral("M12 4.5 V19.5 M4.5 12 H19.5"))});
    return g;
}

const Glyph& recordBroomGlyph()
{
    static const Glyph g(QStringLiteral("record-broom"),
                         {vantor_ui::linePath(QStringLiteral("M16.5 3.5 L12.2 11")),
                          std::make_shared<vantor_ui::GlyphPath>(
                              GlyphRole::body, QStringLiteral("M8.2 10.2 L15.8 13.6 L13.2 20.5 H5 L4.6 15.8 Z"))});
    return g;
}

// An arrow rising out of an open tray; its stem stops at 14.5, clear of the tray's floor at 20.5.
const Glyph& recordExportGlyph()
{
    static const Glyph g(QStringLiteral("record-export"),
                         {vantor_ui::linePath(QStringLiteral("M12 3.8 V14.5 M7.8 8 L12 3.8 L16.2 8")),
                          vantor_ui::linePath(QStringLiteral("M4.5 13.5 V19 A1.5 1.5 0 0 0 6 20.5 H18 A1.5 1.5 0 0 0 19.5 19 V13.5"))});
    return g;
}

} // namespace kolven::views::records
