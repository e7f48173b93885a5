/*
 * Defines the form glyphs as circles and line paths in shared coordinates centred on 12, 12. Each
 * is built on its first call and kept as a static, so the returned reference, or a pointer taken
 * from it, stays valid while the program runs.
 */
#include "ui/forms/form_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

namespace kolven::ui {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;

const Glyph& removeCircleGlyph()
{
    // The bar runs from 8 to 16, centred in a circle that spans 3.2 to 20.8.
    static const Glyph g(QStringLiteral("remove-circle"),
                         {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12.0, 12.0, 8.8),
                          vantor_ui::linePath(QStringLiteral("M8 12 H16"))});
    return g;
}

const Glyph& alertCircleGlyph()
{
    // The bar ends at 12.8 and the dot spans 15 to 17.4, which leaves a gap between them.
    static const Glyph g(QStringLiteral("alert-circle"),
                         {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12.0, 12.0, 8.8),
                          std::make_shared<vantor_ui::GlyphPath>(GlyphRole::detail, QStringLiteral("M12 7.4 V12.8")),
                          std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::detail, 12.0, 16.2, 1.2, true)});
    return g;
}

const Glyph& infoCircleGlyph()
{
    static const Glyph g(QStringLiteral("info-circle"),
                         {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12.0, 12.0, 8.8),
                          std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::detail, 12.0, 7.9, 1.2, true),
                          std::make_shared<vantor_ui::GlyphPath>(GlyphRole::detail, QStringLiteral("M12 11 V16.6"))});
    return g;
}

const Glyph& listPlusGlyph()
{
    // The last line stops at 11 instead of 15 to leave room for the plus, which starts at 14.5.
    static const Glyph g(QStringLiteral("list-plus"),
                         {vantor_ui::linePath(QStringLiteral("M4 6.5 H15 M4 11.5 H15 M4 16.5 H11")),
                          vantor_ui::linePath(QStringLiteral("M17.5 13.5 V19.5 M14.5 16.5 H20.5"))});
    return g;
}

const Glyph& twoLinesGlyph()
{
    static const Glyph g(QStringLiteral("two-lines"), {vantor_ui::linePath(QStringLiteral("M4 9 H20 M4 15 H20"))});
    return g;
}

} // namespace kolven::ui
