/*
 * Draws the icons of the custom profile editor from path texts, as lines, filled bodies or both.
 * Each function builds its glyph in a local static on the first call and returns that same object
 * afterwards, so its address stays good for buttons that keep a pointer. The coordinates run from
 * 2.5 to 21.5.
 */
#include "views/custom/custom_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

namespace kolven::views::custom {

using vantor_ui::bodyPath;
using vantor_ui::Glyph;
using vantor_ui::linePath;

const Glyph& rulesGlyph()
{
    // The squares are 2 units high and centred on their lines: the one from 5 to 7 belongs to the
    // line at 6.
    static const Glyph g(QStringLiteral("custom-rules"),
                         {linePath("M9 6 H20 M9 12 H20 M9 18 H20"), bodyPath("M4 5 H6 V7 H4 Z M4 11 H6 V13 H4 Z M4 17 H6 V19 H4 Z")});
    return g;
}

const Glyph& importGlyph()
{
    static const Glyph g(QStringLiteral("custom-import"), {linePath("M12 4 V15 M7.5 10.5 L12 15 L16.5 10.5 M5 19.5 H19")});
    return g;
}

const Glyph& renameGlyph()
{
    static const Glyph g(QStringLiteral("custom-rename"), {linePath("M4 7 H20 M4 12 H14 M4 17 H11")});
    return g;
}

const Glyph& previewGlyph()
{
    // The pupil is a circle of radius 3 made of two half arcs, since an arc that ends where it
    // starts draws nothing.
    static const Glyph g(QStringLiteral("custom-preview"),
                         {linePath("M2.5 12 C5 7 8.5 5 12 5 C15.5 5 19 7 21.5 12 C19 17 15.5 19 12 19 C8.5 19 5 17 2.5 12 Z"),
                          bodyPath("M9 12 A3 3 0 1 0 15 12 A3 3 0 1 0 9 12 Z")});
    return g;
}

const Glyph& groupGlyph()
{
    static const Glyph g(QStringLiteral("custom-group"),
                         {bodyPath("M4 4 H10 V10 H4 Z M14 4 H20 V10 H14 Z M4 14 H10 V20 H4 Z M14 14 H20 V20 H14 Z")});
    return g;
}

const Glyph& moreGlyph()
{
    static const Glyph g(QStringLiteral("custom-sliders"),
                         {linePath("M4 7 H20 M4 17 H20"), bodyPath("M7 5 H11 V9 H7 Z M13 15 H17 V19 H13 Z")});
    return g;
}

const Glyph& boxesGlyph()
{
    static const Glyph g(QStringLiteral("custom-boxes"), {bodyPath("M5 13 H11 V19 H5 Z M13 13 H19 V19 H13 Z M9 5 H15 V11 H9 Z")});
    return g;
}

const Glyph& serversGlyph()
{
    static const Glyph g(QStringLiteral("custom-servers"),
                         {bodyPath("M4 4.5 H20 V10.5 H4 Z M4 13.5 H20 V19.5 H4 Z"), linePath("M7 7.5 H9 M7 16.5 H9")});
    return g;
}

const Glyph& shieldGlyph()
{
    static const Glyph g(QStringLiteral("custom-shield"), {bodyPath("M12 3 L19.5 6 V11.5 C19.5 16 16.5 19.5 12 21 C7.5 19.5 4.5 16 4.5 11.5 V6 Z")});
    return g;
}

} // namespace kolven::views::custom
