/*
 * Draws the glyphs as vector shapes, each built on the first call of its function and kept in a
 * local static, so later calls return the same object. A glyph joins closed shapes, made by body
 * or as circles and boxes, with open lines made by stroke. The coordinates lie between 3.5 and
 * 20.5 around the centre 12, which keeps the glyphs alike in size and weight; a new one should
 * stay within the same bounds.
 */
#include "views/xboard/xboard_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

namespace kolven::views::xboard::XBoardGlyphs {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;

// Path data of the design box: drawn filled-outline (body) or as a line.
std::shared_ptr<const vantor_ui::GlyphShape> body(const char* data)
{
    // The path data must be plain Latin-1 text, as all the literals below are.
    return vantor_ui::bodyPath(QString::fromLatin1(data));
}
std::shared_ptr<const vantor_ui::GlyphShape> stroke(const char* data)
{
    return vantor_ui::linePath(QString::fromLatin1(data));
}

// The shoulders are half an ellipse: the ends lie 15.6 apart, twice the radius 7.8, and the top
// reaches 20.2 - 6.6 = 13.6, just under the head, which ends at 8 + 4.2 = 12.2.
const Glyph& person()
{
    static const Glyph g(QStringLiteral("xboard.person"),
                         {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12.0, 8.0, 4.2),
                          body("M4.2 20.2 A7.8 6.6 0 0 1 19.8 20.2 Z")});
    return g;
}

const Glyph& receipt()
{
    // A slip with a torn foot and three lines of items.
    static const Glyph g(QStringLiteral("xboard.receipt"),
                         {body("M5.5 3.5 H18.5 V20.5 L16.3 19 L14.2 20.5 L12 19 L9.8 20.5 L7.7 19 L5.5 20.5 Z"),
                          stroke("M8.8 8 H15.2"), stroke("M8.8 11.5 H15.2"), stroke("M8.8 15 H12.5")});
    return g;
}

const Glyph& gift()
{
    static const Glyph g(QStringLiteral("xboard.gift"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 4.5, 11.0, 19.5, 20.5, 1.6),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.5, 7.5, 20.5, 11.0, 1.4),
                          stroke("M12 7.5 V20.5"),
                          stroke("M12 7.5 C10.5 4 7 3.8 7.2 6 C7.4 7.3 9.5 7.5 12 7.5 C14.5 7.5 16.6 7.3 16.8 6 C17 3.8 "
                                 "13.5 4 12 7.5")});
    return g;
}

// The fold runs between two corners of the outline, 8.4 13.6 and 20.5 4, so moving either corner
// means moving the line too.
const Glyph& paperPlane()
{
    static const Glyph g(QStringLiteral("xboard.paperPlane"),
                         {body("M3.5 11.2 L20.5 4 L16.8 20 L11.2 15.2 L8.6 18.6 L8.4 13.6 Z"), stroke("M8.4 13.6 L20.5 4")});
    return g;
}

const Glyph& signOut()
{
    // A door frame open on the right, an arrow leaving through it.
    static const Glyph g(QStringLiteral("xboard.signOut"),
                         {stroke("M13.5 4 H6.5 A2 2 0 0 0 4.5 6 V18 A2 2 0 0 0 6.5 20 H13.5"), stroke("M10 12 H20"),
                          stroke("M16.5 8.5 L20 12 L16.5 15.5")});
    return g;
}

const Glyph& plan()
{
    // A page with a folded corner and two lines.
    static const Glyph g(QStringLiteral("xboard.plan"),
                         {body("M6.5 3.5 H14 L18.5 8 V18.5 A2 2 0 0 1 16.5 20.5 H6.5 A2 2 0 0 1 4.5 18.5 V5.5 A2 2 0 0 1 6.5 3.5 Z"),
                          stroke("M14 3.5 V8 H18.5"), stroke("M8 12.5 H15"), stroke("M8 16 H13")});
    return g;
}

// The shackle's legs end at y 10.5, the top edge of the box; its arc of radius 4 spans x 8 to 16.
const Glyph& padlock()
{
    static const Glyph g(QStringLiteral("xboard.padlock"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 5.0, 10.5, 19.0, 20.5, 2.2),
                          stroke("M8 10.5 V7.5 A4 4 0 0 1 16 7.5 V10.5"), stroke("M12 14.2 V16.8")});
    return g;
}

// The second arrow is the first turned by half around 12 12: its tip at 8 4.5 becomes 16 19.5.
const Glyph& traffic()
{
    // One arrow up, one down: traffic both ways.
    static const Glyph g(QStringLiteral("xboard.traffic"),
                         {stroke("M8 19.5 V4.5"), stroke("M4.5 8 L8 4.5 L11.5 8"), stroke("M16 4.5 V19.5"),
                          stroke("M12.5 16 L16 19.5 L19.5 16")});
    return g;
}

// The two pegs run from 3.5 to 7 and so cross the top edge at 5.5.
const Glyph& calendar()
{
    static const Glyph g(QStringLiteral("xboard.calendar"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 4.0, 5.5, 20.0, 20.5, 2.2),
                          stroke("M4 10 H20"), stroke("M8.5 3.5 V7"), stroke("M15.5 3.5 V7")});
    return g;
}

// The outline passes the waist at 12 12 twice, once down each side, so both halves form one closed
// path.
const Glyph& hourglass()
{
    static const Glyph g(QStringLiteral("xboard.hourglass"),
                         {stroke("M6.5 3.5 H17.5"), stroke("M6.5 20.5 H17.5"),
                          body("M7.5 3.5 C7.5 8 12 9.5 12 12 C12 14.5 7.5 16 7.5 20.5 H16.5 C16.5 16 12 14.5 12 12 C12 "
                               "9.5 16.5 8 16.5 3.5 Z")});
    return g;
}

} // namespace kolven::views::xboard::XBoardGlyphs
