/*
 * Checks the outlines that each kind of glyph shape produces, then the catalogue built from them.
 * Shapes are constructed directly and their paths examined by element sequence, by single points
 * or by bounding box. Coordinates are design units in a 24 by 24 box with y growing downwards. The
 * catalogue tests reach the same shapes through Glyphs, checking roles, mirroring and bounds.
 */
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/glyphs/path_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantor_ui {
namespace {

using V = GlyphVertex;

QString describe(const QPainterPath& p)
{
    // Each element as a letter: M move, L line, C curve (with its two data points folded in).
    QString s;
    for (int i = 0; i < p.elementCount(); ++i) {
        switch (p.elementAt(i).type) {
        case QPainterPath::MoveToElement: s += u'M'; break;
        case QPainterPath::LineToElement: s += u'L'; break;
        // Qt stores a cubic as three elements, so the two after the first are skipped and one
        // curve gives one letter.
        case QPainterPath::CurveToElement: s += u'C'; i += 2; break;
        default: break;
        }
    }
    return s;
}

void expectPoint(QPointF actual, QPointF expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

TEST(GlyphShapesTest, PolylineOutlines)
{
    EXPECT_EQ(describe(GlyphPolyline(GlyphRole::line, {V{1, 1}}).path()), QStringLiteral("M"));
    // The third vertex value is a corner radius. It has no effect at the ends of an open line,
    // which have no corner to round.
    const QPainterPath two = GlyphPolyline(GlyphRole::line, {V{1, 1, 3}, V{9, 1, 3}}).path();
    EXPECT_EQ(describe(two), QStringLiteral("ML"));
    expectPoint(two.elementAt(0), {1, 1}, "open start is the vertex itself");

    // Open: square ends, a rounded interior corner (a quadratic is stored as one cubic).
    const QPainterPath open = GlyphPolyline(GlyphRole::line, {V{0, 0}, V{10, 0, 2}, V{10, 10}}).path();
    EXPECT_EQ(describe(open), QStringLiteral("MLCL"));
    // Radius 2 cuts the corner at (10, 0) back to x 8 on the way in and y 2 on the way out. The
    // curve fills elements 2 to 4, so its end is element 4 and the closing line is element 5.
    expectPoint(open.elementAt(1), {8, 0}, "corner entry");
    expectPoint(open.elementAt(4), {10, 2}, "corner exit");
    expectPoint(open.elementAt(5), {10, 10}, "ends at the last vertex");

    const QPainterPath square =
        GlyphPolyline(GlyphRole::body, {V{0, 0, 2}, V{10, 0, 2}, V{10, 10, 2}, V{0, 10, 2}}, true).path();
    // A closed outline starts where corner 0 ends, so that this corner can be drawn last and
    // finish exactly on the start point.
    expectPoint(square.elementAt(0), {2, 0}, "closed start is corner 0's exit");
    EXPECT_EQ(describe(square), QStringLiteral("MLCLCLCLC")); // the last corner lands on the start
    expectPoint(square.elementAt(square.elementCount() - 1), {2, 0}, "closed end");
    EXPECT_EQ(square.boundingRect(), QRectF(0, 0, 10, 10));
}

TEST(GlyphShapesTest, CornerRadiusIsCutToHalfOfEachSideSeparately)
{
    // The radius of 5 is limited on each side by itself: min(5, 4 / 2) = 2 towards the first
    // vertex, min(5, 20 / 2) = 5 towards the last. The two cuts may therefore differ.
    const GlyphPolyline p(GlyphRole::line, {V{0, 0}, V{4, 0, 5}, V{4, 20}});
    const auto c = p.corner(1);
    expectPoint(c.entry, {2, 0}, "short side: half of 4");
    expectPoint(c.exit, {4, 5}, "long side: the full radius");
    const auto sharp = GlyphPolyline(GlyphRole::line, {V{0, 0}, V{4, 0}, V{4, 20}}).corner(1);
    expectPoint(sharp.entry, {4, 0}, "radius 0 entry");
    expectPoint(sharp.exit, {4, 0}, "radius 0 exit");
}

TEST(GlyphShapesTest, OtherShapeKinds)
{
    const QPainterPath link = GlyphLink(GlyphRole::line, {12, 5.2}, {5.2, 17.6}).path();
    // The link is pulled in by 4.2 at both ends along its own direction: of about 14.14 between
    // the two points, 5.74 remains.
    const double len = std::hypot(6.8, 12.4);
    expectPoint(link.elementAt(0), QPointF(12, 5.2) + QPointF(-6.8, 12.4) / len * 4.2, "link start");
    expectPoint(link.elementAt(1), QPointF(5.2, 17.6) - QPointF(-6.8, 12.4) / len * 4.2, "link end");

    // Angles turn clockwise on screen: from the lower right a half turn ends at the upper left.
    const QPainterPath arc = GlyphArc(GlyphRole::line, 12, 12, 2.8, std::numbers::pi / 4, std::numbers::pi).path();
    // At 45 degrees both offsets are 2.8 / sqrt(2), about 1.98, so the arc runs from (13.98,
    // 13.98) through (10.02, 13.98) to (10.02, 10.02).
    const double d = 2.8 / std::sqrt(2.0);
    EXPECT_NEAR(arc.pointAtPercent(0).x(), 12 + d, 1e-6);
    EXPECT_NEAR(arc.pointAtPercent(0).y(), 12 + d, 1e-6);
    EXPECT_NEAR(arc.pointAtPercent(0.5).x(), 12 - d, 1e-3); // by way of the bottom, not the top
    EXPECT_NEAR(arc.pointAtPercent(0.5).y(), 12 + d, 1e-3);
    EXPECT_NEAR(arc.pointAtPercent(1).x(), 12 - d, 1e-6);
    EXPECT_NEAR(arc.pointAtPercent(1).y(), 12 - d, 1e-6);

    EXPECT_EQ(GlyphCircle(GlyphRole::body, 7, 17.5, 3).path().boundingRect(), QRectF(4, 14.5, 6, 6));
    // Ovals and boxes take left, top, right and bottom edges, not a width and height: 2 to 22
    // gives a width of 20.
    EXPECT_EQ(GlyphOval(GlyphRole::body, 2, 4, 22, 20).path().boundingRect(), QRectF(2, 4, 20, 16));
    const QPainterPath box = GlyphBox(GlyphRole::body, 3, 4.5, 21, 19.5, 3.5).path();
    EXPECT_EQ(box.boundingRect(), QRectF(3, 4.5, 18, 15));
    // This point is 0.4 in from both edges and about 4.4 from the corner's centre at (6.5, 8),
    // outside the radius of 3.5.
    EXPECT_FALSE(box.contains(QPointF(3.4, 4.9))); // rounded corner
    EXPECT_TRUE(box.contains(QPointF(12, 12)));
}

TEST(GlyphShapesTest, PathTextIsReadOnceAndFaultsAtFirstUse)
{
    const GlyphPath ok(GlyphRole::body, QStringLiteral("M0 0L10 0L10 10Z"));
    EXPECT_EQ(ok.path().boundingRect(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(ok.path(), ok.path());
    EXPECT_TRUE(GlyphPath(GlyphRole::body, QString()).path().isEmpty());
    // Building the shape from incomplete text must not throw; the error comes when the path is
    // asked for.
    const GlyphPath bad(GlyphRole::body, QStringLiteral("M0 0L1"));
    EXPECT_THROW((void)bad.path(), PathDataError);
}

TEST(GlyphShapesTest, SidebarFollowsItsValue)
{
    // From 0 to 1 the divider moves 3 units to the right and the row ends move with it, staying
    // 2.5 units short of it.
    for (const auto& [value, divider, rowEnd] : {std::tuple{0.0, 8.5, 6.0}, std::tuple{1.0, 11.5, 9.0}}) {
        const auto g = Glyphs::sidebar(value);
        ASSERT_EQ(g->shapes().size(), 5u);
        EXPECT_TRUE(g->mirror());
        EXPECT_EQ(g->shapes()[0]->role(), GlyphRole::body);
        const QRectF div = g->shapes()[1]->path().boundingRect();
        EXPECT_DOUBLE_EQ(div.left(), divider);
        EXPECT_EQ(g->shapes()[1]->role(), GlyphRole::detail);
        // Shape order matters here: body first, divider second, then three rows that share their
        // left edge.
        for (std::size_t i = 2; i < 5; ++i) {
            const QRectF row = g->shapes()[i]->path().boundingRect();
            EXPECT_DOUBLE_EQ(row.left(), 5.5);
            EXPECT_DOUBLE_EQ(row.right(), rowEnd);
        }
    }
    // Each sidebar call makes a new glyph, whereas a fixed glyph is one shared object. Both
    // temporaries live until the comparison is done, so their addresses cannot coincide by reuse.
    EXPECT_NE(Glyphs::sidebar(0.5).get(), Glyphs::sidebar(0.5).get());
    EXPECT_EQ(&Glyphs::eye(), &Glyphs::eye());
}

TEST(GlyphShapesTest, EveryCatalogueGlyphHasPathsInsideTheDesignBox)
{
    // The list is written by hand, so a new catalogue glyph is covered only once it is added here.
    for (const Glyph* g : {&Glyphs::chevronRight(), &Glyphs::chevronDown(), &Glyphs::check(), &Glyphs::cross(),
                           &Glyphs::search(), &Glyphs::copy(), &Glyphs::cut(), &Glyphs::paste(), &Glyphs::selectAll(),
                           &Glyphs::sortHandle(), &Glyphs::eye(), &Glyphs::eyeOff(), &Glyphs::expandTriangle()}) {
        ASSERT_FALSE(g->shapes().empty()) << g->name().toStdString();
        for (const auto& s : g->shapes()) {
            const QRectF b = s->path().boundingRect();
            // Width and height are summed because a straight horizontal or vertical line has zero
            // extent in one of them.
            EXPECT_GT(b.width() + b.height(), 0) << g->name().toStdString();
            // The bounds are those of the bare paths, without the stroke width that painting adds
            // around them.
            EXPECT_TRUE(b.left() >= 0 && b.top() >= 0 && b.right() <= 24 && b.bottom() <= 24) << g->name().toStdString();
        }
    }
    EXPECT_TRUE(Glyphs::chevronRight().mirror());
    EXPECT_FALSE(Glyphs::chevronDown().mirror());
}

} // namespace
} // namespace vantor_ui
