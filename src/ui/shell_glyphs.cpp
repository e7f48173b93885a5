/*
 * Draws the shell's glyphs as vector shapes laid out around the centre (12, 12). The fixed glyphs
 * are function-local statics: the first call builds one, and later calls return the same object,
 * so callers such as the navigation items may keep its address. The play/pause glyph is the
 * exception, since its outline depends on a progress value and a new glyph is made per call. Body
 * shapes carry the silhouette, and detail shapes the marks inside it.
 */
#include "ui/shell_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/surfaces/null_status.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kolven::ui {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;
using V = vantor_ui::GlyphVertex;

// Rows and columns are both 3 units apart: the columns end at 10.5 and resume at 13.5, the left
// pair breaks from 11.5 to 14.5 and the right pair from 9.5 to 12.5. Move facing edges together to
// keep the gaps even.
const Glyph& dashboardGlyph()
{
    // Four rounded tiles, two to a row, the left tall above and the right tall below.
    static const Glyph g(QStringLiteral("dashboard"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.5, 3.5, 10.5, 11.5, 2.0),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 13.5, 3.5, 20.5, 9.5, 2.0),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.5, 14.5, 10.5, 20.5, 2.0),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 13.5, 12.5, 20.5, 20.5, 2.0)});
    return g;
}

const Glyph& proxiesGlyph()
{
    // A globe: the oval touches the ring at top and bottom (12 - 8.8 = 3.2 and 12 + 8.8 = 20.8),
    // while the equator stops 0.4 short of it at both ends.
    static const Glyph g(QStringLiteral("proxies"),
                         {vantor_ui::ring(12.0, 12.0, 8.8),
                          std::make_shared<vantor_ui::GlyphOval>(GlyphRole::detail, 8.4, 3.2, 15.6, 20.8),
                          std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::detail,
                                                                     std::vector<V>{V{3.6, 12.0}, V{20.4, 12.0}})});
    return g;
}

const Glyph& shopGlyph()
{
    // A shopping cart: the handle, the basket and two wheels.
    static const Glyph g(QStringLiteral("shop"),
                         {vantor_ui::linePath(QStringLiteral("M2.5 4 H5 L7.4 15 H18 L20.2 7.5 H6")),
                          vantor_ui::ring(9.0, 19.0, 1.6),
                          vantor_ui::ring(16.5, 19.0, 1.6)});
    return g;
}

namespace {

// The outline of a gear of twelve teeth around (12, 12) as path data.
QString gearPath()
{
    constexpr int kTeeth = 12;
    constexpr double kOuter = 9.0;
    constexpr double kInner = 7.0;
    QString d;
    for (int i = 0; i < kTeeth; ++i) {
        // Each tooth is a flat top over a third of its pitch, with a root between teeth.
        const double pitch = 2 * std::numbers::pi / kTeeth;
        // Angles start at -90 degrees, which is straight up because y grows downward, so the first
        // tooth points to the top.
        const double a = i * pitch - std::numbers::pi / 2;
        // With a pitch of 30 degrees the top spans 10.2 degrees (0.34 of the pitch) and the root
        // to the next tooth 12 degrees (0.40); the rest is the two slanted flanks. The corners
        // must stay in rising angle order or the outline crosses itself.
        const double corners[][2] = {{a - pitch * 0.30, kInner}, {a - pitch * 0.17, kOuter},
                                     {a + pitch * 0.17, kOuter}, {a + pitch * 0.30, kInner}};
        for (int k = 0; k < 4; ++k) {
            const double x = 12.0 + corners[k][1] * std::cos(corners[k][0]);
            const double y = 12.0 + corners[k][1] * std::sin(corners[k][0]);
            // Only the very first corner moves the pen; the others draw lines to it. That corner
            // lies at -99 degrees on the inner radius and gives "M10.905 5.086 ". Formatting
            // through arg() keeps a decimal point in every locale, as path data needs.
            d += QString::fromLatin1(i == 0 && k == 0 ? "M%1 %2 " : "L%1 %2 ").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3);
        }
    }
    return d + QStringLiteral("Z");
}

} // namespace

const Glyph& accountGlyph()
{
    // A gear with a ring at its hub; the path text is computed once, when the static is built.
    static const Glyph g(QStringLiteral("account"),
                         {vantor_ui::bodyPath(gearPath()),
                          vantor_ui::ring(12.0, 12.0, 3.0, GlyphRole::detail)});
    return g;
}

const Glyph& supportGlyph()
{
    // The band starts inside the left ear cup, arcs over to x = 20, runs down through the right
    // cup and bends back to (14, 20), which lies inside the microphone's box, so the parts join
    // without a gap.
    static const Glyph g(QStringLiteral("support"),
                         {vantor_ui::linePath(QStringLiteral("M4 14V11a8 8 0 0 1 16 0v5a4 4 0 0 1-4 4h-2")),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.0, 11.0, 7.0, 17.0, 1.5, true),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 17.0, 11.0, 21.0, 17.0, 1.5, true),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 10.0, 18.5, 15.0, 21.5, 1.5, true)});
    return g;
}

const Glyph& addCircleGlyph()
{
    static const Glyph g(QStringLiteral("add-circle"),
                         {vantor_ui::ring(12.0, 12.0, 8.8),
                          // A detail, so a filled circle shows the plus cut out of it.
                          vantor_ui::detailPath(QStringLiteral("M12 8 V16 M8 12 H16"))});
    return g;
}

const Glyph& deleteGlyph()
{
    // The bin tapers from 13 units wide at the rim to 10.8 at the foot, symmetric about x = 12;
    // the lid line overhangs the rim by 2 units on both sides.
    static const Glyph g(QStringLiteral("delete"),
                         {std::make_shared<vantor_ui::GlyphPath>(
                              GlyphRole::body, QStringLiteral("M5.5 7 H18.5 L17.4 19.2 A1.8 1.8 0 0 1 15.6 20.8 H8.4 "
                                                              "A1.8 1.8 0 0 1 6.6 19.2 Z")),
                          vantor_ui::linePath(QStringLiteral("M3.5 7 H20.5 M9.2 7 V4.6 H14.8 V7"))});
    return g;
}

// Both arc flags are 1, so the arc goes the long way round, clockwise, from (5.6, 8.2) to (4.4,
// 12.8); clearing the first flag would leave a short stub.
const Glyph& resetGlyph()
{
    // Most of a circle, open at the top left, with the arrow head where it starts.
    static const Glyph g(QStringLiteral("reset"),
                         {vantor_ui::linePath(QStringLiteral("M5.6 8.2 A7.6 7.6 0 1 1 4.4 12.8")),
                          vantor_ui::linePath(QStringLiteral("M5.2 3.8 V8.6 H10"))});
    return g;
}

const Glyph& dataGlyph()
{
    // An archive box: the lid, the box under it and a short handle line.
    static const Glyph g(QStringLiteral("data"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.0, 4.0, 21.0, 8.5, 1.6),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 4.5, 8.5, 19.5, 20.0, 1.8),
                          std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::detail,
                                                                     std::vector<V>{V{9.8, 12.5}, V{14.2, 12.5}})});
    return g;
}

const vantor_ui::Illustration& dataIllustration()
{
    static const vantor_ui::GlyphIllustration illustration(dataGlyph());
    return illustration;
}

std::shared_ptr<const Glyph> playPause(double progress)
{
    // The shape uses the clamped value but the angle the raw one, so an overshooting animation
    // turns past its end without distorting the outline: 1.1 gives a finished pause sign at 99
    // degrees.
    const double t = std::clamp(progress, 0.0, 1.0);
    const double angle = progress * std::numbers::pi / 2;
    auto turned = [angle](double x, double y) {
        const double dx = x - 12;
        const double dy = y - 12;
        return V{12 + dx * std::cos(angle) - dy * std::sin(angle), 12 + dx * std::sin(angle) + dy * std::cos(angle), 1.2};
    };
    // Blends two outlines corner by corner, then turns the result. Both lists need the same number
    // of corners, as the loop counts by the second. At 0.5 the corner from (8.3, 5.6) to (5.9,
    // 6.9) is (7.1, 6.25) before the turn.
    auto shape = [&](std::initializer_list<QPointF> from, std::initializer_list<QPointF> to) {
        std::vector<V> vertices;
        auto f = from.begin();
        for (auto p = to.begin(); p != to.end(); ++p, ++f)
            vertices.push_back(turned(f->x() + (p->x() - f->x()) * t, f->y() + (p->y() - f->y()) * t));
        return std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::body, std::move(vertices), true);
    };
    vantor_ui::GlyphShapes shapes;
    // At rest the triangle is one shape, so no seam shows along y = 12 where the two halves would
    // meet.
    if (t <= 0) {
        shapes.push_back(std::make_shared<vantor_ui::GlyphPolyline>(
            GlyphRole::body, std::vector<V>{turned(8.3, 5.6), turned(18.8, 12.0), turned(8.3, 18.4)}, true));
    } else {
        // The upper half of the triangle names its tip twice to have four corners like the bar it
        // becomes. The bars lie flat here; the quarter turn stands them upright, this one on the
        // right.
        shapes.push_back(shape({{8.3, 5.6}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 12.0}},
                               {{5.9, 6.9}, {18.1, 6.9}, {18.1, 9.1}, {5.9, 9.1}}));
        shapes.push_back(shape({{8.3, 12.0}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 18.4}},
                               {{5.9, 14.9}, {18.1, 14.9}, {18.1, 17.1}, {5.9, 17.1}}));
    }
    return std::make_shared<const Glyph>(QStringLiteral("playPause"), std::move(shapes));
}

} // namespace kolven::ui
