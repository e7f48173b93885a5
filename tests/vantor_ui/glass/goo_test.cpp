/*
 * Checks the joined-pill outline from the bottom up: first the distance field and line
 * simplification, then the neck between two pills, whole outlines and the ordering of records, and
 * last the widget that paints them. The geometry tests call free functions on plain rectangles.
 * The widget tests share GooScene, which puts two panes on a GooSurface inside a root widget and
 * renders the surface to an image. They render before reading the surface's records, build count
 * or glass layer.
 */
#include "vantor_ui/glass/goo_outline.h"
#include "vantor_ui/glass/goo_surface.h"
#include "vantor_ui/theme/theme_data.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui {
namespace {

TEST(GooField, SmoothMinimumAndDistances)
{
    // Inputs further apart than the blend give the plain minimum, while equal inputs dip below it
    // by a quarter of the blend: 1 - 8 / 4 = -1.
    EXPECT_DOUBLE_EQ(gooSmoothMin(0, 10, 8), 0.0);
    EXPECT_DOUBLE_EQ(gooSmoothMin(1, 1, 8), -1.0);
    const QRectF pill(0, 0, 40, 20);
    // Distances are negative inside: the pill is 20 high, so its centre lies 10 deep.
    EXPECT_DOUBLE_EQ(gooPillDistance(pill, QPointF(20, 10)), -10.0);
    EXPECT_DOUBLE_EQ(gooPillDistance(pill, QPointF(45, 10)), 5.0);
    EXPECT_NEAR(gooPillDistance(pill, QPointF(40 + 3, -4)), std::hypot(13, 14) - 10, 1e-12); // off the cap
    // The flowing band includes -8 but not 8: deep lies strictly below minus the blend, and clear
    // starts at the blend itself.
    EXPECT_EQ(gooReachOf(-9, 8), GooReach::deep);
    EXPECT_EQ(gooReachOf(-8, 8), GooReach::flowing);
    EXPECT_EQ(gooReachOf(8, 8), GooReach::clear);
}

TEST(GooField, DouglasPeuckerKeepsOnlyTheBends)
{
    const std::vector<QPointF> two{{0, 0}, {5, 5}};
    EXPECT_EQ(gooDouglasPeucker(two, 0.1), two);
    const std::vector<QPointF> line{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(gooDouglasPeucker(line, 0.1), (std::vector<QPointF>{{0, 0}, {3, 3}}));
    // The second point lies only about 0.007 off the chord from (0, 0) to (2, 2), under the
    // tolerance of 0.1, so it goes; (2, 2) lies 2 off the chord between the ends and stays.
    const std::vector<QPointF> bend{{0, 0}, {1, 1.01}, {2, 2}, {3, 0}};
    EXPECT_EQ(gooDouglasPeucker(bend, 0.1), (std::vector<QPointF>{{0, 0}, {2, 2}, {3, 0}}));
    // With both chord ends equal there is no direction to measure against, so the result is the
    // plain distance to that point.
    EXPECT_DOUBLE_EQ(gooOffChord(QPointF(0, 0), QPointF(0, 0), QPointF(3, 4)), 5.0);
}

TEST(GooNeck, GapDecidesBetweenOneNeckTwoBulgesAndNone)
{
    struct Case {
        double gap;
        double blend;
        int polygons; // closed subpaths of the neck
        bool joined;  // the point midway between the pills is filled
    };
    // Midway the field is gap / 2 - blend / 4: at gap 2 it is 1 - 2 = -1 and the point is filled,
    // at gap 6 it is 3 - 2 = 1 and the point stays open. A gap equal to the blend already gets no
    // neck.
    const Case cases[] = {{2, 8, 1, true}, {6, 8, 2, false}, {8, 8, 0, false}, {2, 0, 0, false}};
    for (const Case& c : cases) {
        const QRectF a(0, 0, 40, 20);
        const QRectF b(40 + c.gap, 0, 40, 20);
        const QPainterPath neck = gooNeck(a, b, c.blend);
        EXPECT_EQ(static_cast<int>(neck.toSubpathPolygons().size()), c.polygons) << c.gap << " " << c.blend;
        const QPainterPath outline = gooOutline({a, b}, {c.blend});
        EXPECT_EQ(outline.contains(QPointF(40 + c.gap / 2, 10)), c.joined) << c.gap;
        EXPECT_TRUE(outline.contains(QPointF(20, 10)));
        EXPECT_TRUE(outline.contains(QPointF(60 + c.gap, 10)));
    }
    // Cap centres that cross: the pills alone.
    EXPECT_TRUE(gooNeck(QRectF(0, 0, 40, 20), QRectF(15, 0, 40, 20), 8).isEmpty());
}

TEST(GooOutline, JoinsTwoAndThreePanesAtTheirBlends)
{
    // Midway across a gap g the field is g / 2 - k / 4: unpressed neighbours (blend 8) join
    // across 3 pixels, a fully pressed one (blend 16) across 6 as well.
    const QRectF a(0, 0, 60, 30);
    const QRectF b(63, 0, 60, 30);
    const QRectF c(129, 0, 60, 30);
    // One blend belongs to each gap, so three rects take two and a single rect takes an empty
    // list.
    const QPainterPath rest = gooOutline({a, b, c}, {8, 8});
    EXPECT_TRUE(rest.contains(QPointF(61.5, 15)));
    EXPECT_FALSE(rest.contains(QPointF(126, 15)));
    const QPainterPath pressed = gooOutline({a, b, c}, {8, 16});
    EXPECT_TRUE(pressed.contains(QPointF(61.5, 15)));
    EXPECT_TRUE(pressed.contains(QPointF(126, 15)));
    // The neck is narrower than the pills at its waist but closes the gap.
    EXPECT_FALSE(pressed.contains(QPointF(126, 2)));
    // A single rect is its pill.
    const QPainterPath single = gooOutline({a}, {});
    EXPECT_TRUE(single.contains(QPointF(30, 15)));
    // The left cap is centred on (15, 15) with radius 15, and (1, 1) is about 19.8 away from that
    // centre.
    EXPECT_FALSE(single.contains(QPointF(1, 1)));
}

TEST(GooPair, SwallowedShapesAndBridges)
{
    const QRectF big(0, 0, 200, 120);
    const QRectF small(60, 40, 40, 20);
    // The depth is positive for a shape well inside the big one and negative for one beyond its
    // edge.
    EXPECT_GT(gooPairDepth(big, small, 16, 8), 0);
    const QPainterPath swallowed = gooPairOutline(big, small, false, 16, 8);
    EXPECT_EQ(swallowed.boundingRect(), big);

    // A pill just below the rectangle: the bridge fills the gap between them.
    const QRectF below(80, 122, 40, 20);
    EXPECT_LT(gooPairDepth(big, below, 16, 8), 0);
    // Both settings of the flag must put these points on the same side of the edge. The last point
    // is below the rectangle and well left of the pill, so the bridge must not spread that far.
    for (bool coarse : {true, false}) {
        const QPainterPath joined = gooPairOutline(big, below, coarse, 16, 8);
        EXPECT_TRUE(joined.contains(QPointF(100, 121))) << coarse;
        EXPECT_TRUE(joined.contains(QPointF(100, 134)));
        EXPECT_FALSE(joined.contains(QPointF(20, 135)));
    }
}

TEST(GooRows, OrdersRowsAndBlendsNeighbours)
{
    // Input order is shuffled on purpose. The left record sits 2 pixels lower than its neighbours
    // and must still count as the same row, and the record without width must be dropped.
    const GooRecord right{0, QRectF(200, 0, 80, 30)};
    const GooRecord left{0, QRectF(0, 2, 80, 30)};
    const GooRecord middle{1, QRectF(100, 0, 80, 30)};
    const GooRecord below{0, QRectF(0, 40, 80, 30)};
    const GooRecord empty{0, QRectF(0, 0, 0, 30)};
    const auto ordered = gooRows({right, left, below, empty, middle});
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered[0], left);
    EXPECT_EQ(ordered[1], middle);
    EXPECT_EQ(ordered[2], right);
    EXPECT_EQ(ordered[3], below);
    // Each entry belongs to a record and its successor: a 1 on either side raises the blend from 8
    // to 16, and the step to the next row gets 0, so rows never join.
    EXPECT_EQ(gooBlends(ordered), (std::vector<double>{16, 16, 0}));
    EXPECT_EQ(gooBlends({left, {0, QRectF(100, 0, 80, 30)}}), (std::vector<double>{8}));
}

// A surface with two panes side by side and one below.
struct GooScene {
    // The panes span x 20 to 120 and 122 to 222, leaving a gap of 2 that joins at rest. Surface
    // and panes are created before root is shown, because Qt shows existing children along with
    // their parent but not ones added later.
    GooScene()
    {
        root.resize(300, 160);
        surface = new GooSurface(std::nullopt, Color::fromArgb32(0xFF3366CC), &root);
        surface->setGeometry(root.rect());
        a = new GooPane(nullptr, surface);
        a->setGeometry(20, 20, 100, 40);
        b = new GooPane(nullptr, surface);
        b->setGeometry(122, 20, 100, 40);
        root.show();
        QApplication::processEvents();
    }
    QImage render()
    {
        QImage img(root.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this fill the alpha checks on unpainted
        // areas would mean nothing.
        img.fill(Qt::transparent);
        surface->render(&img);
        return img;
    }
    QWidget root;
    GooSurface* surface;
    GooPane* a;
    GooPane* b;
};

TEST(GooSurfaceWidget, FillsTheJoinedOutlineAndCachesIt)
{
    GooScene s;
    const QImage flat = s.render();
    EXPECT_EQ(flat.pixel(121, 40), qRgb(0x33, 0x66, 0xCC)); // the neck between the panes
    EXPECT_EQ(qAlpha(flat.pixel(5, 5)), 0);
    // Later counts are compared with this one, so the test does not depend on how often showing
    // the scene built the outline. A new colour must reuse the outline; a new lift must rebuild it
    // exactly once.
    const int builds = s.surface->outlineBuilds();
    s.surface->setColor(Color::fromArgb32(0xFF000000));
    s.render();
    EXPECT_EQ(s.surface->outlineBuilds(), builds);
    s.b->setLift(1);
    s.render();
    EXPECT_EQ(s.surface->outlineBuilds(), builds + 1);
}

TEST(GooSurfaceWidget, GlassGlowFollowsThePointerInsideTheTopPane)
{
    GooScene s;
    s.surface->setGlass(LiquidGlassStyle::pill(*ThemeData::defaultScheme(Brightness::light)));
    s.b->setLift(0.5);
    s.render();
    // A fatal check, since the following lines dereference the layer.
    ASSERT_NE(s.surface->glass().layer(), nullptr);
    EXPECT_EQ(s.surface->glass().layer()->mode(), GlassShapeMode::goo);
    // The glow sits at the lifted pane's centre, in the bounds' coordinates (origin 20, 20).
    EXPECT_EQ(s.surface->glass().layer()->glow.center, QPointF(172 - 20, 40 - 20));
    EXPECT_DOUBLE_EQ(s.surface->glass().layer()->glow.strength, 0.08);
    // The position is local to the pane: (10, 10) in a pane at (122, 20) is (132, 30) on the
    // surface, then less the bounds' origin.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(s.b, &press);
    s.render();
    EXPECT_EQ(s.surface->glass().layer()->glow.center, QPointF(132 - 20, 30 - 20));
    // Back to a flat colour: the glass layer is released.
    s.surface->setGlass(std::nullopt);
    s.render();
    EXPECT_EQ(s.surface->glass().layer(), nullptr);
}

TEST(GooSurfaceWidget, NoPanesPaintsNothing)
{
    GooScene s;
    // Two ways for a pane to drop out: no width, and hidden. Neither may leave a record behind.
    s.a->resize(0, 40);
    s.b->hide();
    const QImage img = s.render();
    EXPECT_TRUE(s.surface->records().empty());
    EXPECT_EQ(qAlpha(img.pixel(60, 40)), 0);
    EXPECT_EQ(s.surface->glass().layer(), nullptr);
}

} // namespace
} // namespace vantor_ui
