/*
 * Checks the sheet's motion model without widgets: where its stops lie, how drags and releases
 * move it, which spring a settle uses and which corner radii go with it. A fixture joins the model
 * to a fake route and a hand-driven frame clock, so a settle advances only when a test pumps.
 * Drags go in through fingerDown, dragBy and dragEnd, in that order; the model answers by changing
 * its height and activity, or by calling the route when the sheet is pulled below its lowest stop
 * or closed.
 */
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/sheets/sheet_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor_ui {
namespace {

// The route side of a sheet: a presentation value and what the model asked of it.
struct FakePresentation final : SheetPresentation {
    double p = 1.0;
    bool closing = false;
    int restores = 0;
    int closes = 0;
    double lastVelocity = 0.0;
    double presentationValue() const override { return p; }
    bool isClosing() const override { return closing; }
    double dragPresentation(double v) override { return p = v; }
    void restorePresentation(double v) override
    {
        ++restores;
        lastVelocity = v;
    }
    void closePresentation(double v) override
    {
        ++closes;
        lastVelocity = v;
    }
};

struct ModelFixture {
    // The route is declared before the model, so it exists when the model's constructor receives
    // its address and is destroyed after the model. The layout pass gives the model its viewport
    // before a test reads stops or height.
    explicit ModelFixture(SheetModel::Config config = {}, double h = 800, double w = 400, double k = 0)
        : model(std::move(config), &route)
    {
        model.beginLayout(h, w, k);
    }
    ~ModelFixture() { FrameClock::instance().resetForTesting(); }
    // Frames until the settle ends.
    void settle()
    {
        // Bounded, so that a spring that never comes to rest fails the checks after it instead of
        // hanging the run.
        for (int i = 0; i < 600 && model.isSettling(); ++i)
            driver.pump();
    }
    ManualFrameDriver driver;
    FakePresentation route;
    SheetModel model;
};

// In an 800 high viewport the detents give 0.5625 x 800 = 450 and 0.9 x 800 = 720, and the
// expected figures put the upper limit at 790, which leaves 70 of room. The keyboard rows fit a
// lift of k - k * k / (4 * 70): for k = 100 that is 64.2857, so the top is 784.2857 and the stop
// above the keyboard 684.2857. From k = 140 on the whole 70 is used up, as in the row for 200.
TEST(SheetModelTest, StopsTopAndRubberBandFollowTheViewportKeyboardAndContent)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> detents;
        double h, k, cap;
        std::vector<double> stops;
        double top, stretch;
    };
    const Case cases[] = {
        {"two detents, no keyboard", {0.5625, 0.9}, 800, 0, inf, {450, 720}, 720, 70},
        {"top detent above the top limit", {0.5, 1.0}, 800, 0, inf, {400, 790}, 790, 0},
        // The keyboard lifts the top by a quadratic blend; the stops are measured above it.
        {"keyboard of 100", {0.5625, 0.9}, 800, 100, inf, {450, 684.2857142857}, 784.2857142857, 5.7142857143},
        {"keyboard of 200 uses the room up", {0.5625, 0.9}, 800, 200, inf, {450, 590}, 790, 0},
        // Content shorter than the lowest detent: every stop stays at the lowest detent ...
        {"short content", {0.5625, 0.9}, 800, 0, 300, {450, 450}, 720, 100},
        // ... and a keyboard first eats the empty space below it.
        {"short content, small keyboard", {0.5625, 0.9}, 800, 60, 300, {390, 390}, 767.1428571429, 100},
        {"content between the detents", {0.5625, 0.9}, 800, 0, 600, {450, 600}, 720, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f({c.detents}, c.h, 400, c.k);
        if (std::isfinite(c.cap))
            f.model.measured(c.cap, 10'000);
        const auto stops = f.model.stops();
        ASSERT_EQ(stops.size(), c.stops.size());
        for (std::size_t i = 0; i < stops.size(); ++i)
            EXPECT_NEAR(stops[i], c.stops[i], 1e-6) << i;
        EXPECT_NEAR(f.model.top(), c.top, 1e-6);
        // The expected stretch is the room left below 790, but at most 100: with the stop at 600
        // there are 190 free, and 100 is granted.
        EXPECT_NEAR(f.model.stretchExtent(stops.back()), c.stretch, 1e-6);
    }
}

// The default configuration starts at the lower of two stops. Reach runs from 0 there to 1 at the
// top stop, and the float degree runs the other way. With one detent the lowest stop is also the
// top one, hence reach 1 at once.
TEST(SheetModelTest, ReachAndFloatDegree)
{
    ModelFixture f;
    EXPECT_EQ(f.model.reach(), 0.0);
    EXPECT_EQ(f.model.floatDegree(), 1.0);
    EXPECT_NEAR(f.model.currentDragScale(), 0.96, 1e-12);
    f.model.settleTo(1, 0);
    f.settle();
    EXPECT_EQ(f.model.reach(), 1.0);
    EXPECT_EQ(f.model.floatDegree(), 0.0);
    EXPECT_TRUE(f.model.isOpen());

    // One detent: at rest there the sheet does not float.
    ModelFixture single({{0.7}});
    EXPECT_EQ(single.model.reach(), 1.0);
    EXPECT_EQ(single.model.floatDegree(), 0.0);
    // A keyboard of 120 or more ends floating whatever the reach.
    ModelFixture typing({}, 800, 400, 150);
    EXPECT_EQ(typing.model.reach(), 0.0);
    EXPECT_EQ(typing.model.floatDegree(), 0.0);
}

// The launch depends on r = velocity / (omega x distance). At r = 0.15 the damping is 0.9; at r =
// 5 it is down to 0.8 and the start velocity is held at 0.75 x omega x distance. Distance and
// velocity must share a sign, otherwise the settle starts from standstill with damping 1.
TEST(SheetModelTest, LaunchTable)
{
    const double w = sheetSpringOmega();
    struct Case {
        const char* what;
        bool bounce;
        double distance, velocity;
        double damping, startVelocity;
    };
    const Case cases[] = {
        {"flick away from the target", true, 100, -500, 1.0, 0.0},
        {"no distance", true, 0, 500, 1.0, 0.0},
        {"no velocity", true, 100, 0, 1.0, 0.0},
        // r = 0.15: half way to the bounce limit.
        {"slow flick towards it", true, 100, 0.15 * w * 100, 0.9, 0.15 * w * 100},
        {"fast flick towards it", true, 100, 5 * w * 100, 0.8, 0.75 * w * 100},
        {"fast flick downwards", true, -100, -5 * w * 100, 0.8, -0.75 * w * 100},
        {"no bounce: capped at omega x distance", false, 0.5, 100, 1.0, w * 0.5},
        {"no bounce: slow", false, 1.0, 2.0, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [damping, v] = sheetLaunch(c.bounce, c.distance, c.velocity);
        EXPECT_NEAR(damping, c.damping, 1e-12);
        EXPECT_NEAR(v, c.startVelocity, 1e-9);
    }
}

TEST(SheetModelTest, SpringVelocityIsTheDerivativeOfItsDisplacement)
{
    for (double damping : {1.0, 0.8, 0.95}) {
        const SheetSpring s(0, damping, -270, 1500, Tolerance{0.5, 0.001, 10});
        for (double t : {0.0, 0.05, 0.2}) {
            const double h = 1e-6;
            EXPECT_NEAR(s.velocity(t), (s.displacement(t + h) - s.displacement(t - h)) / (2 * h), 1e-3);
        }
        EXPECT_TRUE(s.isDone(3.0));
        // Exact equality: a finished spring reports its target itself, not a value within the
        // tolerance of it.
        EXPECT_EQ(s.x(3.0), 0.0);
    }
}

// The middle between the stops is 585. A pull of 150 finger px raises the sheet by 150 x 0.96 =
// 144 to 594, past the middle, so the release goes up even at no velocity. Downwards the pull
// lowers the presentation instead: 100 sheet units leave it at 1 - 100 / 450 = 0.78.
TEST(SheetModelTest, ReleaseTable)
{
    // Detents [0.5625, 0.9] at 800 x 400: stops 450 and 720, lowest position B = 450.
    enum class Outcome { closes, settlesLow, settlesHigh, restsLow, restoresLow };
    struct Case {
        const char* what;
        double presentation;
        double pull;     // drag before the release, upwards positive, sheet units (scale 0.96)
        double velocity; // upwards positive
        Outcome outcome;
    };
    const Case cases[] = {
        {"no velocity at the lowest stop rests there at once", 1, 0, 0, Outcome::restsLow},
        {"upward flick projects past the middle", 1, 0, 2000, Outcome::settlesHigh},
        {"gentle upward flick stays low", 1, 0, 500, Outcome::settlesLow},
        {"pulled more than half way up", 1, 150, 0, Outcome::settlesHigh},
        {"downward flick closes", 1, 0, -2400, Outcome::closes},
        // Exactly half way between closed (0) and the lowest position: ties favour closing.
        {"release half way down closes", 1, -225 / 0.96, 0, Outcome::closes},
        {"partly dismissed, flicked back up", 1, -100 / 0.96, 1500, Outcome::restoresLow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f;
        f.route.p = c.presentation;
        f.model.fingerDown();
        f.model.dragBy(c.pull, true);
        f.model.dragEnd(c.velocity);
        switch (c.outcome) {
        case Outcome::closes:
            EXPECT_EQ(f.route.closes, 1);
            break;
        case Outcome::settlesLow:
        case Outcome::settlesHigh: {
            ASSERT_TRUE(f.model.isSettling() || std::holds_alternative<SheetRest>(f.model.activity()));
            f.settle();
            const auto* rest = std::get_if<SheetRest>(&f.model.activity());
            ASSERT_NE(rest, nullptr);
            EXPECT_EQ(rest->index, c.outcome == Outcome::settlesHigh ? 1 : 0);
            EXPECT_EQ(f.route.closes, 0);
            break;
        }
        case Outcome::restsLow:
            EXPECT_EQ(f.model.activity(), SheetActivity(SheetRest{0}));
            EXPECT_FALSE(f.model.moving());
            break;
        case Outcome::restoresLow:
            EXPECT_EQ(f.model.activity(), SheetActivity(SheetRest{0}));
            EXPECT_EQ(f.route.restores, 1);
            // The route works in fractions of the lowest position, so the finger speed is scaled
            // to sheet units and divided by 450: 1500 x 0.96 / 450 = 3.2 per second.
            EXPECT_NEAR(f.route.lastVelocity, 1500 * 0.96 / 450, 1e-9);
            break;
        }
    }
}

TEST(SheetModelTest, DragsBelowTheLowestStopHandOverToThePresentation)
{
    ModelFixture f;
    f.model.fingerDown();
    // 96 px down in sheet units = 100 finger px at scale 0.96.
    const double consumed = f.model.dragBy(-100, true);
    EXPECT_NEAR(consumed, -100, 1e-9);
    EXPECT_NEAR(f.route.p, 1 - 96.0 / 450, 1e-9);
    EXPECT_TRUE(f.model.pulledBelow());
    f.model.syncLift();
    EXPECT_NEAR(f.model.lift(), 96, 1e-9);
    // Back up: the presentation is restored first, then the sheet grows.
    f.model.dragBy(150, true);
    // The 150 finger px are 144 sheet units: 96 bring the presentation back to exactly 1, and the
    // other 48 raise the height above 450.
    EXPECT_EQ(f.route.p, 1.0);
    EXPECT_GT(f.model.height(), 450);
}

TEST(SheetModelTest, RubberBandAboveTheTopStopAndHoldWithoutAJump)
{
    ModelFixture f({{0.5625, 0.9}, false, false, true});
    ASSERT_EQ(f.model.height(), 720);
    f.model.fingerDown();
    // Through the surface the band stretches, never beyond the 70 px of room.
    f.model.dragBy(1000, true);
    const double stretched = f.model.height();
    EXPECT_GT(stretched, 760);
    EXPECT_LT(stretched, 790);
    f.model.dragEnd(0);
    EXPECT_TRUE(f.model.isSettling());
    // Frozen mid-settle, the height stays where it was.
    f.driver.pump();
    const double before = f.model.height();
    f.model.stop();
    EXPECT_NEAR(f.model.height(), before, 1e-9);
    // Content drags hand over without the band.
    ModelFixture g({{0.5625, 0.9}, false, false, true});
    g.model.fingerDown();
    // Returning 0 leaves the whole distance to the caller, which can scroll the content with it.
    EXPECT_EQ(g.model.dragBy(50), 0.0);
    EXPECT_EQ(g.model.height(), 720);
}

TEST(SheetModelTest, WheelStepsMoveOneStopAndNeverClose)
{
    ModelFixture f;
    f.model.settleTowards(-1); // down at the lowest stop
    EXPECT_EQ(f.model.activity(), SheetActivity(SheetRest{0}));
    f.model.settleTowards(1);
    ASSERT_TRUE(f.model.isSettling());
    EXPECT_TRUE(f.model.moving());
    EXPECT_TRUE(f.model.isOpen()); // the target counts
    f.settle();
    EXPECT_EQ(f.model.activity(), SheetActivity(SheetRest{1}));
    EXPECT_FALSE(f.model.moving());
    f.model.settleTowards(1); // up at the top stop
    EXPECT_EQ(f.model.activity(), SheetActivity(SheetRest{1}));
    EXPECT_EQ(f.route.closes, 0);
}

TEST(SheetModelTest, WhileClosingDragsAreSwallowedAndReleaseOnlyFreezes)
{
    ModelFixture f;
    f.route.closing = true;
    f.model.fingerDown();
    // The whole 80 is reported as consumed although nothing moves, so no remainder is left for the
    // content to scroll by.
    EXPECT_EQ(f.model.dragBy(80, true), 80);
    EXPECT_EQ(f.model.height(), 450);
    EXPECT_EQ(f.model.activity(), SheetActivity(SheetRest{0}));
    f.route.closing = false;
    f.model.dragBy(10, true);
    f.route.closing = true;
    f.model.dragEnd(3000);
    const auto* hold = std::get_if<SheetHold>(&f.model.activity());
    ASSERT_NE(hold, nullptr);
    EXPECT_FALSE(hold->dragging);
    EXPECT_EQ(f.route.closes, 0);
}

TEST(SheetModelTest, FittingContentMeasuresBeforeMovingAndKeepsSettlingTowardsTheMovedStop)
{
    ModelFixture f({{0.5625, 0.9}, true});
    // Laid out at the lowest detent and filling it: its true height is unknown.
    f.model.setContentHeight(450);
    f.model.settleTowards(1);
    ASSERT_TRUE(f.model.hasPendingMeasure());
    // The height to lay the content out at is the top stop, 0.9 x 800; measured() gets it back
    // together with the result.
    EXPECT_EQ(*f.model.takePendingMeasure(), 720);
    // Measured 600 tall: the top stop moves down to 600 and the settle heads there.
    f.model.measured(600, 720);
    EXPECT_EQ(f.model.stops()[1], 600);
    f.settle();
    EXPECT_EQ(f.model.height(), 600);
}

// The top corners take the smaller of the display's radius and 38. The bottom ones run from that
// value to 38 as t goes from 0 to 1: for a display of 20 at t = 0.5 that is (20 + 38) / 2 = 29.
// Without a display radius 28 is used, and the bottom corners start at 0.
TEST(SheetCornersTest, FloatingRadiusTable)
{
    struct Case {
        std::optional<double> display;
        double t;
        SheetCorners expected;
    };
    const Case cases[] = {
        {std::nullopt, 0, {28, 28, 0, 0}},
        {std::nullopt, 1, {28, 28, 28, 28}},
        {55, 0, SheetCorners::all(38)},
        {55, 0.5, SheetCorners::all(38)},
        {20, 0, {20, 20, 20, 20}},
        {20, 1, {20, 20, 38, 38}},
        {20, 0.5, {20, 20, 29, 29}},
    };
    for (const Case& c : cases) {
        const auto display = c.display ? std::optional(SheetCorners::all(*c.display)) : std::nullopt;
        EXPECT_EQ(floatingSheetRadius(display, c.t), c.expected) << c.display.value_or(0) << " at " << c.t;
    }
}

} // namespace
} // namespace vantor_ui
