/*
 * Defines the built-in glyphs as tables of shapes on the 24-unit design box. The fixed ones are
 * function-local statics, built on first call and returned by reference, so their addresses are
 * stable and can serve as identity. The sidebar depends on a value and is built anew on each call.
 * A shape's role decides how it reacts to fill: bodies fill in, details fade and then become
 * cut-outs, and lines only thicken.
 */
#include "vantor_ui/glyphs/glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

#include <numbers>

namespace vantor_ui::Glyphs {

namespace {
using V = GlyphVertex;

// The detail counterpart of line(): open and unfilled, so it is stroked.
std::shared_ptr<const GlyphShape> detail(std::vector<GlyphVertex> vertices)
{
    return std::make_shared<GlyphPolyline>(GlyphRole::detail, std::move(vertices));
}
} // namespace

const Glyph& chevronRight()
{
    static const Glyph g(QStringLiteral("chevronRight"), {line({V{8.75, 5.5}, V{15.25, 12, 0.4}, V{8.75, 18.5}})},
                         true);
    return g;
}

const Glyph& chevronDown()
{
    static const Glyph g(QStringLiteral("chevronDown"), {line({V{5.5, 8.75}, V{12, 15.25, 0.4}, V{18.5, 8.75}})});
    return g;
}

const Glyph& check()
{
    static const Glyph g(QStringLiteral("check"), {line({V{4.8, 12.5}, V{9.6, 17.3}, V{19.4, 6.7}})});
    return g;
}

const Glyph& cross()
{
    static const Glyph g(QStringLiteral("cross"), {line({V{6, 6}, V{18, 18}}), line({V{18, 6}, V{6, 18}})});
    return g;
}

const Glyph& search()
{
    // The handle starts on the lens rim: (15.18, 15.18) is 4.88 from the centre on each axis,
    // about 6.9 along the diagonal, which equals the radius. Move or resize one and the other must
    // follow.
    static const Glyph g(QStringLiteral("search"), {std::make_shared<GlyphCircle>(GlyphRole::line, 10.3, 10.3, 6.9),
                                                    line({V{15.18, 15.18}, V{20.6, 20.6}})});
    return g;
}

const Glyph& copy()
{
    // The open line traces the sheet behind, offset from the front box by 4.5 units both left and
    // up.
    static const Glyph g(QStringLiteral("copy"), {std::make_shared<GlyphBox>(GlyphRole::body, 8.5, 7.5, 20.5, 21, 2.5),
                                                  line({V{4, 16.5}, V{4, 3, 2.5}, V{16, 3}})});
    return g;
}

const Glyph& cut()
{
    // Each blade points away from its ring's centre and starts about 4.6 from it, clear of the
    // radius of 3. The two halves mirror each other about x = 12.
    static const Glyph g(QStringLiteral("cut"), {std::make_shared<GlyphCircle>(GlyphRole::body, 7, 17.5, 3),
                                                 std::make_shared<GlyphCircle>(GlyphRole::body, 17, 17.5, 3),
                                                 line({V{9.64, 13.73}, V{16.8, 3.5}}),
                                                 line({V{14.36, 13.73}, V{7.2, 3.5}})});
    return g;
}

const Glyph& paste()
{
    // The body outline includes the clip's upper half as a raised tab. The detail starts and ends
    // on the tab's two base corners and draws the lower half, so it turns into a cut-out once the
    // body is more than half full.
    static const Glyph g(
        QStringLiteral("paste"),
        {std::make_shared<GlyphPolyline>(GlyphRole::body,
                                         std::vector<GlyphVertex>{V{4.5, 5.2, 2.5}, V{8.5, 5.2}, V{8.5, 2.9, 1},
                                                                  V{15.5, 2.9, 1}, V{15.5, 5.2}, V{19.5, 5.2, 2.5},
                                                                  V{19.5, 21, 2.5}, V{4.5, 21, 2.5}},
                                         true),
         detail({V{8.5, 5.2}, V{8.5, 7.3, 1}, V{15.5, 7.3, 1}, V{15.5, 5.2}})});
    return g;
}

const Glyph& selectAll()
{
    // Four rounded corner brackets, a dash centred in each side with gaps of 3.6, and a tick
    // inside. All are lines, so fill never floods the frame.
    static const Glyph g(QStringLiteral("selectAll"),
                         {line({V{3.5, 7}, V{3.5, 3.5, 2.5}, V{7, 3.5}}), line({V{17, 3.5}, V{20.5, 3.5, 2.5}, V{20.5, 7}}),
                          line({V{20.5, 17}, V{20.5, 20.5, 2.5}, V{17, 20.5}}),
                          line({V{7, 20.5}, V{3.5, 20.5, 2.5}, V{3.5, 17}}), line({V{10.6, 3.5}, V{13.4, 3.5}}),
                          line({V{20.5, 10.6}, V{20.5, 13.4}}), line({V{10.6, 20.5}, V{13.4, 20.5}}),
                          line({V{3.5, 10.6}, V{3.5, 13.4}}), line({V{8, 12.3}, V{10.8, 15.1, 0.4}, V{16, 9.2}})});
    return g;
}

const Glyph& sortHandle()
{
    static const Glyph g(QStringLiteral("sortHandle"),
                         {line({V{4, 7}, V{20, 7}}), line({V{4, 12}, V{20, 12}}), line({V{4, 17}, V{20, 17}})});
    return g;
}

const Glyph& eye()
{
    // The lids are one closed body, and the iris is a detail that is cut out of it at high fill.
    static const Glyph g(
        QStringLiteral("eye"),
        {std::make_shared<GlyphPath>(GlyphRole::body,
                                     QStringLiteral("M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 "
                                                    "12.68A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32Z")),
         std::make_shared<GlyphCircle>(GlyphRole::detail, 12, 12, 2.8)});
    return g;
}

const Glyph& eyeOff()
{
    // The lids are open line pieces here, so this glyph has no body to fill. The lower piece and
    // the half-circle iris end on the slash's diagonal, while the upper piece is cut parallel to
    // it, leaving a gap on that side.
    static const Glyph g(
        QStringLiteral("eyeOff"),
        {linePath(QStringLiteral("M10.95 5.86A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 "
                                 "1 19.71 14.62")),
         linePath(QStringLiteral("M16.92 16.92A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32A10.08 10.08 0 0 1 "
                                 "7.08 7.08")),
         std::make_shared<GlyphArc>(GlyphRole::line, 12, 12, 2.8, std::numbers::pi / 4, std::numbers::pi),
         line({V{4, 4}, V{20, 20}})});
    return g;
}

const Glyph& expandTriangle()
{
    static const Glyph g(QStringLiteral("expandTriangle"),
                         {std::make_shared<GlyphPolyline>(
                             GlyphRole::body, std::vector<GlyphVertex>{V{5.2, 8}, V{18.8, 8}, V{12, 16}}, true)});
    return g;
}

// The divider moves from x = 8.5 to 11.5, and the three rows end 2.5 before it: value 0.5 puts it
// at 10 with rows from 5.5 to 7.5. The value is not clamped. GlyphPainter keeps a bare pointer, so
// the caller must hold the result while a painter uses it.
std::shared_ptr<const Glyph> sidebar(double value)
{
    const double x = 8.5 + (11.5 - 8.5) * value;
    GlyphShapes shapes{std::make_shared<GlyphBox>(GlyphRole::body, 3, 4.5, 21, 19.5, 3.5),
                       detail({V{x, 4.5}, V{x, 19.5}})};
    for (double y : {8.5, 11.0, 13.5})
        shapes.push_back(detail({V{5.5, y}, V{x - 2.5, y}}));
    return std::make_shared<const Glyph>(QStringLiteral("sidebar"), std::move(shapes), true);
}

} // namespace vantor_ui::Glyphs
