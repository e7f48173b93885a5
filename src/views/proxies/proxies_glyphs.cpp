/*
 * Draws the marks of the proxies screen as small vector shapes. Apart from the two functions that
 * hand back the kit's own glyphs, each builds its mark once, in a function-local static on the
 * first call, and returns a reference to it. The object then lives until the process exits, so
 * callers may keep its address, as the bar buttons do with &boltGlyph().
 */
#include "views/proxies/proxies_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"

namespace kolven::views::proxies {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;

using vantor_ui::bodyPath;
using vantor_ui::linePath;

const Glyph& boltGlyph()
{
    static const Glyph g(QStringLiteral("bolt"), {bodyPath("M13.2 2.8 L5.2 13.4 H11.4 L10.4 21.2 L18.6 10.4 H12.4 Z")});
    return g;
}

const Glyph& crosshairGlyph()
{
    // The ring's top edge is at 12 - 7.2 = 4.8, so the top tick, running from 2.2 to 5.6, crosses
    // the ring line; the other three do the same on their sides.
    static const Glyph g(QStringLiteral("crosshair"),
                         {vantor_ui::ring(12, 12, 7.2),
                          vantor_ui::dot(12, 12, 2.2, GlyphRole::detail),
                          linePath("M12 2.2 V5.6 M12 18.4 V21.8 M2.2 12 H5.6 M18.4 12 H21.8")});
    return g;
}

const Glyph& pinGlyph()
{
    static const Glyph g(QStringLiteral("pin"),
                         {bodyPath("M9 3.5 H15 L14.2 9.6 L17.6 13.4 H6.4 L9.8 9.6 Z"), linePath("M12 13.4 V20.6")});
    return g;
}

const Glyph& clockGlyph()
{
    static const Glyph g(QStringLiteral("clock"), {vantor_ui::ring(12, 12, 8.6),
                                                  linePath("M12 7.2 V12.2 L15.2 14.2")});
    return g;
}

const Glyph& checkCircleGlyph()
{
    static const Glyph g(QStringLiteral("checkCircle"),
                         {vantor_ui::ring(12, 12, 8.6),
                          vantor_ui::detailPath(QStringLiteral("M8.2 12.2 L10.9 14.9 L16 9.4"))});
    return g;
}

const Glyph& checkMarkGlyph()
{
    // Hands back the kit's shared object, so a change to the kit's check mark shows here too.
    return vantor_ui::Glyphs::check();
}

const Glyph& pencilGlyph()
{
    static const Glyph g(QStringLiteral("pencil"),
                         {bodyPath("M15.6 4.4 L19.6 8.4 L9 19 L4.4 19.6 L5 15 Z"), linePath("M13.4 6.6 L17.4 10.6")});
    return g;
}

const Glyph& eyeGlyph()
{
    return vantor_ui::Glyphs::eye();
}

const Glyph& uploadGlyph()
{
    static const Glyph g(QStringLiteral("upload"),
                         {bodyPath("M3.6 13.6 H8.2 L9.4 15.8 H14.6 L15.8 13.6 H20.4 V19.4 A1.6 1.6 0 0 1 18.8 21 H5.2 "
                                      "A1.6 1.6 0 0 1 3.6 19.4 Z"),
                          linePath("M12 11.6 V3.4 M8.6 6.6 L12 3.2 L15.4 6.6")});
    return g;
}

const Glyph& syncGlyph()
{
    // The second arc and arrowhead are the first ones turned by half a circle about 12, 12: a
    // point x, y becomes 24 - x, 24 - y, as 19.4, 10.4 becomes 4.6, 13.6. Change both halves
    // together or the mark loses its symmetry.
    static const Glyph g(QStringLiteral("sync"),
                         {linePath("M19.4 10.4 A7.6 7.6 0 0 0 5.6 8 M4.6 13.6 A7.6 7.6 0 0 0 18.4 16"),
                          linePath("M5.2 3.6 V8.4 H10 M18.8 20.4 V15.6 H14")});
    return g;
}

const Glyph& pieGlyph()
{
    // The small slice has its corner at 13.4, 10.6 and the large piece at 11, 13, so the slice
    // stands off by 2.4 to the right and 2.4 up.
    static const Glyph g(QStringLiteral("pie"),
                         {bodyPath("M11 4.2 A8 8 0 1 0 19.8 13 H11 Z"), bodyPath("M13.4 2.4 A8 8 0 0 1 21.6 10.6 H13.4 Z")});
    return g;
}

const Glyph& styleGlyph()
{
    static const Glyph g(QStringLiteral("style"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.6, 4, 20.4, 9.6, 2),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.6, 13, 20.4, 20, 2)});
    return g;
}

const Glyph& sortGlyph()
{
    // The three bars share the centre x = 12 and shrink from 16 to 10.8 to 5.2 units.
    static const Glyph g(QStringLiteral("sort"), {linePath("M4 6.4 H20 M6.6 12 H17.4 M9.4 17.6 H14.6")});
    return g;
}

const Glyph& layoutGlyph()
{
    // The boxes are given by their edges, not by sizes. Each is 7.2 square, and across the grid
    // they add up as 3.6 + 7.2 + 2.4 + 7.2 + 3.6 = 24.
    static const Glyph g(QStringLiteral("layout"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.6, 3.6, 10.8, 10.8, 2),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 13.2, 3.6, 20.4, 10.8, 2),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.6, 13.2, 10.8, 20.4, 2),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 13.2, 13.2, 20.4, 20.4, 2)});
    return g;
}

const Glyph& sizeGlyph()
{
    static const Glyph g(QStringLiteral("size"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.6, 5.6, 20.4, 18.4, 3),
                          linePath("M7.4 12 H16.6")});
    return g;
}

const Glyph& iconStyleGlyph()
{
    static const Glyph g(QStringLiteral("iconStyle"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.6, 3.6, 20.4, 20.4, 5),
                          vantor_ui::ring(12, 12, 3.6, GlyphRole::detail)});
    return g;
}

} // namespace kolven::views::proxies
