/*
 * Checks the navigation dock in two layers. The geometry tests pass plain numbers to DockGeometry
 * and need no window. The widget tests build a NavigationDock in a window, send it mouse events
 * and step a fake clock, because the lens, its lift, the glow and the caption bubble all change
 * over time. A press lifts the lens and sends it to the pressed slot, a drag carries it along, and
 * the release reports a slot to the callback, after which the host can still send the lens
 * elsewhere with setSelectedIndex.
 */
#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/navigation_dock.h"
#include "vantor_ui/glass/glass_host.h"
#include "vantor_ui/glass/glass_pane.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/tooltip.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

// A mouse event at x on the centre line of the dock's bar.
void sendOnBar(NavigationDock* dock, const QRectF& bar, QEvent::Type t, double x)
{
    const QPointF at(x, bar.center().y());
    // In Qt the first button is the one that caused the event and the second the set still held
    // after it: a move is caused by none with the left one held, a release the other way round.
    QMouseEvent e(t, at, dock->mapToGlobal(at), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dock, &e);
}

using testing::ControlsWindow;
using testing::FakeTime;

TEST(DockGeometryTest, SlotLayoutTable)
{
    struct Case {
        double innerWidth;
        int count;
        DockLayout expect;
    };
    // In the rows with room, lensWidth is step + 2 * inset. At 352 the inset is 4, the step (352 -
    // 8) / 4 = 86 and the lens 94. At 200 the lens keeps 84 and the slots close up so that it
    // still ends at the inner edge on the last one: step (200 - 84) / 3 = 38.67, inset (84 -
    // 38.67) / 2 = 22.67.
    const Case cases[] = {
        {352, 4, {4, 94, 86}},       // 4 × 86 + 16 wide bar: slots share the width, lens 8 wider
        {300, 1, {4, 300, 292}},     // one slot: the lens spans the inner width
        {200, 4, {22.666666666666668, 84, 38.666666666666664}}, // narrow: an 84 lens touching the inner edges
        {60, 3, {30, 60, 0}},        // narrower than the lens: the lens is the bar
        {0, 3, {0, 0, 0}},           // no room: zero sizes
        {-10, 0, {4, 0, 0}},
        {std::nan(""), 4, {0, 0, 0}}, // NaN never reaches the layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.innerWidth);
        const DockLayout l = DockGeometry::layoutOf(c.innerWidth, c.count);
        EXPECT_NEAR(l.inset, c.expect.inset, 1e-9);
        EXPECT_NEAR(l.lensWidth, c.expect.lensWidth, 1e-9);
        EXPECT_NEAR(l.step, c.expect.step, 1e-9);
        EXPECT_TRUE(std::isfinite(l.inset) && std::isfinite(l.lensWidth) && std::isfinite(l.step));
    }
}

TEST(DockGeometryTest, LensRectangleTable)
{
    struct Case {
        double height, lift, step, position, jelly, lensWidth;
        QRectF expect;
    };
    // The left edge at rest is position * step less half of what the lens is wider than a slot: 2
    // * 86 - (94 - 86) / 2 = 168 on the third slot. A full lift adds 8 on all four sides, so 94 by
    // 54 becomes 110 by 70.
    const Case cases[] = {
        {54, 0, 86, 0, 0, 94, {-4, 0, 94, 54}},        // at rest: centred on the slot, full height
        {54, 1, 86, 0, 0, 94, {-12, -8, 110, 70}},     // lifted: 16 wider and taller
        {54, 0, 86, 2, 0, 94, {168, 0, 94, 54}},       // on the third slot
        {54, 0, 86, 0.5, 0, 94, {39, 0, 94, 54}},      // between two slots
        {54, 0, 86, 0, 0.2, 94, {-13.4, 11.34, 112.8, 38.88 - 7.56}},
    };
    for (const Case& c : cases) {
        const QRectF r = DockGeometry::lensRect(c.height, c.lift, c.step, c.position, c.jelly, c.lensWidth);
        EXPECT_NEAR(r.left(), c.expect.left(), 1e-9);
        EXPECT_NEAR(r.width(), c.expect.width(), 1e-9);
        EXPECT_NEAR(r.center().y(), c.height / 2, 1e-9);
        // Jelly trades height for width around a fixed centre: 0.2 widens 94 by a fifth to 112.8,
        // which moves the left edge from -4 to -13.4, and takes 1.4 * 0.2 = 28% off the height of
        // 54, leaving 38.88.
        if (c.jelly == 0)
            EXPECT_NEAR(r.height(), c.expect.height(), 1e-9);
        else
            EXPECT_NEAR(r.height(), 54 * (1 - 1.4 * 0.2), 1e-9);
    }
}

TEST(DockGeometryTest, InsideMagnificationTable)
{
    struct Case {
        double lift, lens;
        int index;
        double expect;
    };
    // The values follow 1 + 0.16 * lift * (1 - distance), with the lift capped at 1 and the
    // distance from lens to slot counted up to 1. A lens at 2.5 is half a slot from slot 2, so 1 +
    // 0.16 * 0.5 = 1.08. NaN in either input gives the plain size.
    const Case cases[] = {
        {1, 2, 2, 1.16},   // the slot under a lifted lens
        {0.5, 2, 2, 1.08}, // half lifted
        {0, 2, 2, 1.0},    // at rest
        {1, 2, 1, 1.0},    // a neighbour the lens edge crosses stays as it is outside
        {1, 2, 3, 1.0},
        {1, 2.5, 2, 1.08}, // between two slots each is half magnified
        {1, 2.5, 3, 1.08},
        {2, 2, 2, 1.16},   // a lift past 1 on the spring's overshoot
        {std::nan(""), 2, 2, 1.0},
        {1, std::nan(""), 2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lift << " " << c.lens << " " << c.index);
        EXPECT_NEAR(DockGeometry::insideScale(c.lift, c.lens, c.index), c.expect, 1e-9);
    }
}

TEST(DockGeometryTest, SizesHitSlopAndRubberBand)
{
    EXPECT_EQ(DockGeometry::heightOf(1.0), 62);
    // 83 is the height of 62 plus 21, and 96 is 62 plus the 34 passed in: the larger value takes
    // the place of the 21 and is not added to it.
    EXPECT_EQ(DockGeometry::insetOf(1.0, 0), 83);
    EXPECT_EQ(DockGeometry::insetOf(1.0, 34), 96);
    // Four slots of 86 plus 16 make 360; with five slots there is no maximum, so the result tests
    // false.
    EXPECT_EQ(DockGeometry::maxBarWidth(4), 360);
    EXPECT_FALSE(DockGeometry::maxBarWidth(5));
    // 8 beyond the left end lands on the spine at mid-height; 9 beyond misses.
    EXPECT_EQ(DockGeometry::hitSlop({360, 62}, {-8, 10}), QPointF(31, 31));
    EXPECT_FALSE(DockGeometry::hitSlop({360, 62}, {-9, 10}));
    EXPECT_FALSE(DockGeometry::hitSlop({0, 0}, {0, 0}));
    // Small overshoots pass at about 0.55 of their size, and large ones approach the limit of 0.35
    // without reaching it.
    EXPECT_EQ(DockGeometry::rubberBand(0, 0.35), 0);
    EXPECT_LT(DockGeometry::rubberBand(100, 0.35), 0.35);
    EXPECT_NEAR(DockGeometry::rubberBand(0.001, 0.35), 0.00055, 1e-6);
    const DockLayout l = DockGeometry::layoutOf(352, 4);
    // 4 for the bar's edge, 4 for the inset and 43 for half a slot give the centre of the first
    // slot. Read right to left, the same point belongs to the last slot, 3.
    EXPECT_NEAR(DockGeometry::positionAt(4 + 4 + 43, 360, l, 3, false), 0, 1e-9);
    EXPECT_NEAR(DockGeometry::positionAt(4 + 4 + 43, 360, l, 3, true), 3, 1e-9);
    EXPECT_LT(DockGeometry::positionAt(-500, 360, l, 3, false), 0);
    EXPECT_GT(DockGeometry::positionAt(-500, 360, l, 3, false), -0.35);
    // A position may lie between slots or past the ends, so it is rounded and kept in range before
    // it names a slot.
    EXPECT_EQ(DockGeometry::indexAt(2.6, 3), 3);
    EXPECT_EQ(DockGeometry::indexAt(-0.3, 3), 0);
}

TEST(DockGeometryTest, FlingTargetAndGlowTable)
{
    struct Case {
        const char* name;
        double lensTarget;
        int target;
        double velocity;
        double step;
        int last;
        bool rtl;
        int expected;
    };
    // Speed decides whether to go on, not how far: 2000 is about 23 steps of 86, yet the target
    // moves by one, while 300, about 3.5 steps, moves nothing. A step of 0 gives no slots to
    // measure the speed by, so the target is kept.
    const Case cases[] = {
        {"no speed: the slot under the lens", 1.2, 1, 0, 86, 3, false, 1},
        {"a quick flick: one slot further, never two", 1.2, 1, 2000, 86, 3, false, 2},
        {"a flick the other way", 1.2, 1, -2000, 86, 3, false, 0},
        {"right to left mirrors the flick", 1.2, 1, 2000, 86, 3, true, 0},
        {"never past the last slot", 3.0, 3, 2000, 86, 3, false, 3},
        {"a slow drift stays", 1.0, 1, 300, 86, 3, false, 1},
        {"no width: the target stays", 1.0, 1, 2000, 0, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DockGeometry::flingTarget(c.lensTarget, c.target, c.velocity, c.step, c.last, c.rtl), c.expected);
    }
    const LiquidGlassGlow pressed = DockGeometry::glowOf(QPointF(40, 20), 1.0, 0.0);
    EXPECT_EQ(pressed.center, QPointF(40, 20));
    EXPECT_DOUBLE_EQ(pressed.radius, 28);
    EXPECT_DOUBLE_EQ(pressed.strength, 0.06);
    EXPECT_DOUBLE_EQ(pressed.sheen, 0.7);
    // From the first call to this one the radius grows fourfold, 28 to 112, while the strength
    // falls to a quarter, 0.06 to 0.015: the glow spreads as it fades.
    const LiquidGlassGlow fading = DockGeometry::glowOf(QPointF(40, 20), 0.5, 1.0);
    EXPECT_DOUBLE_EQ(fading.radius, 112);
    EXPECT_DOUBLE_EQ(fading.strength, 0.015);
}

TEST(NavigationDockTest, WithGlassTheLensTurnsToGlassTheBarGlowsAndAFlingGoesOneSlotFurther)
{
    // Declared first, so the fake clock is in place before the window and its widgets exist and is
    // destroyed after them.
    FakeTime time;
    ControlsWindow w;
    LiquidGlassScope::install(&w.root, LiquidGlassQuality::standard);
    std::vector<int> picked;
    auto* dock = new NavigationDock({{&Glyphs::search(), "Home"}, {&Glyphs::copy(), "Proxies"}, {&Glyphs::paste(), "Profiles"},
                                     {&Glyphs::selectAll(), "Settings"}},
                                    0, [&](int i) { picked.push_back(i); }, &w.root);
    dock->resize(402, 91);
    w.root.show();
    dock->show();
    ASSERT_NE(dock->surfacePane(), nullptr);
    ASSERT_NE(dock->lensPane(), nullptr);
    EXPECT_FALSE(dock->lensPane()->isVisible());
    const QRectF bar = dock->barRect();
    auto send = [&](QEvent::Type t, double x, ulong ms) {
        const QPointF at(x, bar.center().y());
        QMouseEvent e(t, at, dock->mapToGlobal(at), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // A QMouseEvent built by hand carries timestamp 0. The fling depends on speed, so the
        // events need their own times; stepping the fake clock does not stamp them.
        e.setTimestamp(ms);
        QApplication::sendEvent(dock, &e);
    };
    const double slot0 = bar.left() + 8 + 43;
    send(QEvent::MouseButtonPress, slot0, 1000);
    time.advance(200);
    EXPECT_TRUE(dock->lensPane()->isVisible());
    EXPECT_NEAR(dock->glow().strength, 0.06, 0.002);
    EXPECT_EQ(dock->surfacePane()->currentGlow().center, dock->glow().center);
    // A quick drag to the second slot, released moving fast: the third slot is picked.
    send(QEvent::MouseMove, slot0 + 40, 1200);
    send(QEvent::MouseMove, slot0 + 86, 1230);
    // The release is 96 / 86 = 1.12 slots along, nearest to slot 1. The last 56 pixels took 40 ms,
    // about 1400 pixels a second, and that speed carries the pick on to slot 2.
    send(QEvent::MouseButtonRelease, slot0 + 96, 1240);
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(picked.back(), 2);
    time.advance(1500);
    EXPECT_NEAR(dock->glow().strength, 0.0, 1e-4);
    EXPECT_FALSE(dock->lensPane()->isVisible());
}

TEST(NavigationDockTest, TheAccentInsideALiftedGlassLensIsBrightenedInTheDark)
{
    // The first component keeps its value and the other three are multiplied, each capped at 1:
    // 0.9 * 1.33 would be 1.197. A factor of 1 changes nothing.
    EXPECT_EQ(DockGeometry::brightenedTint(Color{0.5, 0.6, 0.3, 0.9}, 1.33), (Color{0.5, 0.6 * 1.33, 0.3 * 1.33, 1.0}));
    EXPECT_EQ(DockGeometry::brightenedTint(Color{1, 0.6, 0.3, 0.9}, 1.0), (Color{1, 0.6, 0.3, 0.9}));

    struct Case {
        const char* name;
        Brightness brightness;
        bool glass;
        bool boosted;
    };
    const Case cases[] = {
        {"dark glass", Brightness::dark, true, true},
        {"light glass", Brightness::light, true, false},
        {"dark without glass", Brightness::dark, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and window for each case, so that neither a lifted lens nor an installed
        // glass scope carries over.
        FakeTime time;
        ControlsWindow w(c.brightness);
        if (c.glass)
            LiquidGlassScope::install(&w.root, LiquidGlassQuality::standard);
        auto* dock = new NavigationDock({{&Glyphs::search(), "Home"}, {&Glyphs::copy(), "Proxies"}}, 0, [](int) {}, &w.root);
        dock->resize(300, 91);
        w.root.show();
        dock->show();
        const Color primary = Theme::of(&w.root)->colorScheme().primary;
        // At rest the lens is not split from the slots: the plain accent.
        EXPECT_EQ(dock->insideTint(), primary);
        // A point in the first slot, which is already selected: the press lifts the lens without
        // sending it to another slot, so only the lift can change the tint.
        const QPointF at(dock->barRect().left() + 40, dock->barRect().center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, dock->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dock, &press);
        time.advance(100);
        EXPECT_EQ(dock->insideTint(), c.boosted ? DockGeometry::brightenedTint(primary, 1.33) : primary);
    }
}

TEST(NavigationDockTest, TapSendsTheLensThereAndDragPicksTheNearestSlot)
{
    FakeTime time;
    ControlsWindow w;
    std::vector<int> picked;
    auto* dock = new NavigationDock({{&Glyphs::search(), "Home"}, {&Glyphs::copy(), "Proxies"}, {&Glyphs::paste(), "Profiles"},
                                     {&Glyphs::selectAll(), "Settings"}},
                                    0, [&](int i) { picked.push_back(i); }, &w.root);
    dock->resize(402, 91);
    EXPECT_EQ(dock->barRect().width(), 360);
    const QRectF bar = dock->barRect();
    auto send = [&](QEvent::Type t, double x) { sendOnBar(dock, bar, t, x); };
    // 8 + 86 * 2.5 = 223 from the bar's left end, the centre of the third slot.
    const double slot2 = bar.left() + 8 + 86 * 2.5;
    send(QEvent::MouseButtonPress, slot2);
    time.advance(300);
    EXPECT_GT(dock->liftValue(), 0.9);
    EXPECT_NEAR(dock->lensValue(), 2, 0.05);
    send(QEvent::MouseButtonRelease, slot2);
    // One report for the whole tap, although the lens had already reached slot 2 while the button
    // was down.
    EXPECT_EQ(picked, std::vector<int>{2});
    time.advance(1500);
    EXPECT_NEAR(dock->liftValue(), 0, 1e-3);
    // The host keeps its selection: the lens travels back once told.
    dock->setSelectedIndex(0);
    time.advance(1500);
    EXPECT_NEAR(dock->lensValue(), 0, 1e-3);
    // A drag from the first slot to past the last: the lens rubber-bands, the last slot is picked.
    send(QEvent::MouseButtonPress, bar.left() + 8 + 43);
    send(QEvent::MouseMove, bar.left() + 100);
    // Unbounded, this would be position (360 + 200 - 51) / 86 = 5.9. The overshoot past slot 3 is
    // squeezed below 0.35, hence the range checked next.
    send(QEvent::MouseMove, bar.right() + 200);
    time.advance(500);
    EXPECT_GT(dock->lensValue(), 3);
    EXPECT_LT(dock->lensValue(), 3.35);
    send(QEvent::MouseButtonRelease, bar.right() + 200);
    EXPECT_EQ(picked.back(), 3);
}

TEST(NavigationDockTest, ALongPressOnACutCaptionShowsItInFullNearItsSlot)
{
    FakeTime time;
    ControlsWindow w;
    const QString longLabel = QStringLiteral("Subscriptions and profiles");
    std::vector<int> picked;
    auto* dock = new NavigationDock({{&Glyphs::search(), "Home"}, {&Glyphs::copy(), longLabel}, {&Glyphs::paste(), "Profiles"},
                                     {&Glyphs::selectAll(), "Settings"}},
                                    0, [&](int i) { picked.push_back(i); }, &w.root);
    dock->resize(402, 91);
    w.root.show();
    dock->show();
    // The rest depends on this: a caption that fitted whole would never show a bubble.
    ASSERT_NE(dock->drawnCaption(1).text, longLabel); // the caption is cut
    ASSERT_EQ(dock->drawnCaption(0).text, "Home");
    const QRectF bar = dock->barRect();
    auto send = [&](QEvent::Type t, double x) { sendOnBar(dock, bar, t, x); };
    const auto slotX = [&](int i) { return bar.left() + 8 + 86 * (i + 0.5); };

    // Held on the cut slot: after the long-press delay the full label shows near the slot.
    send(QEvent::MouseButtonPress, slotX(1));
    // The two steps bracket the long-press delay between 450 and 550 ms.
    time.advance(450);
    EXPECT_FALSE(dock->captionTooltipShown());
    time.advance(100);
    ASSERT_TRUE(dock->captionTooltipShown());
    TooltipBox* tip = dock->captionTooltip();
    EXPECT_EQ(tip->accessibleName(), longLabel);
    const QRectF placed(tip->geometry());
    // The bubble's geometry is compared in the root's coordinates, so the slot centre is mapped
    // there first; rounding it to whole pixels is why the checks allow 1.
    const QPointF slotCentre = dock->mapTo(&w.root, QPointF(slotX(1), bar.center().y()).toPoint());
    EXPECT_NEAR(placed.center().x(), slotCentre.x(), 1.0);
    EXPECT_NEAR(placed.top(), slotCentre.y() + 24, 1.0); // below, as there is room
    // Lifting the finger still picks the slot; the bubble stays for the hold, then goes.
    send(QEvent::MouseButtonRelease, slotX(1));
    EXPECT_EQ(picked, std::vector<int>{1});
    // Counted from the release, the bubble outlasts 1400 ms and is gone by 1700.
    time.advance(1400);
    EXPECT_TRUE(dock->captionTooltipShown());
    time.advance(300);
    EXPECT_FALSE(dock->captionTooltipShown());

    // A whole caption shows nothing.
    send(QEvent::MouseButtonPress, slotX(0));
    time.advance(800);
    EXPECT_FALSE(dock->captionTooltipShown());
    send(QEvent::MouseButtonRelease, slotX(0));
    // Lets the lens and its lift settle, so the next press starts from rest.
    time.advance(1500);

    // A press that turns into a drag shows nothing, and a drag away from a shown bubble hides it.
    send(QEvent::MouseButtonPress, slotX(1));
    time.advance(100);
    send(QEvent::MouseMove, slotX(1) + 40);
    // The drag began before the delay ran out, and this wait goes well past it: the move has to
    // cancel the pending bubble, not just postpone it.
    time.advance(800);
    EXPECT_FALSE(dock->captionTooltipShown());
    send(QEvent::MouseButtonRelease, slotX(1) + 40);
    time.advance(1500);
    send(QEvent::MouseButtonPress, slotX(1));
    time.advance(600);
    ASSERT_TRUE(dock->captionTooltipShown());
    send(QEvent::MouseMove, slotX(1) + 40);
    // Far shorter than the hold of more than 1400 ms, so it is the drag that hides the bubble and
    // not its timeout.
    time.advance(100);
    EXPECT_FALSE(dock->captionTooltipShown());
    send(QEvent::MouseButtonRelease, slotX(1) + 40);
}

} // namespace
} // namespace vantor_ui
