/*
 * Tests the indicators, skeletons, tooltips and line chart, largely through their plain drawing
 * rules: functions that turn a phase or a value into arcs, segments, positions and paths. The
 * widgets are then run on FakeTime to check that two of a kind stay in step and that they leave
 * the frame clock alone when hidden, idle or without animations. Chart data goes from raw values
 * into a LineSeries of fixed size, which smooths it, and from there into the paths to be drawn.
 */
#include "fake_time.h"

#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/line_chart.h"
#include "vantor_ui/surfaces/linear_progress.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::FakeTime;

// viewHeight reaches the widgets only through the media data; the root itself stays 400 x 300. The
// text scale goes into both the media data and the measure so that the two agree.
struct IndicatorStage {
    explicit IndicatorStage(double viewHeight = 700, double textScale = 1.0)
    {
        Theme::install(&root, ThemeData::create());
        MediaData media = MediaData::fromPlatform();
        media.size = QSizeF(400, viewHeight);
        media.textScale = textScale;
        MediaQuery::install(&root, media);
        MeasureScope::install(&root, std::make_shared<Measure>(&root, textScale));
        root.resize(400, 300);
        root.show();
    }
    QWidget root;
};

TEST(ActivityIndicatorTest, ArcGeometryAndStepAcrossIndicators)
{
    EXPECT_EQ(ActivityPaint::arcOf(10, 0).stroke, 1.5);
    EXPECT_EQ(ActivityPaint::arcOf(60, 0).stroke, 4.0);
    EXPECT_NEAR(ActivityPaint::arcOf(27, 0).stroke, 3.0, 1e-12);
    // The arc breathes between 0.1 and 0.62 of a turn twice per loop.
    EXPECT_NEAR(ActivityPaint::arcOf(24, 0).sweepTurns, 0.1, 1e-12);
    // Two breaths per loop make each one half a loop long, so the arc is widest a quarter of the
    // way in.
    EXPECT_NEAR(ActivityPaint::arcOf(24, 0.25).sweepTurns, 0.62, 1e-12);
    FakeTime time;
    IndicatorStage stage;
    ActivityIndicator first(std::nullopt, std::nullopt, false, &stage.root);
    first.show();
    // The second indicator starts 777 ms after the first. The two can only agree if the phase
    // comes from the shared clock and not from each one's own start.
    time.advance(777);
    ActivityIndicator second(std::nullopt, std::nullopt, false, &stage.root);
    second.show();
    time.advance(100);
    EXPECT_NEAR(first.progress(), second.progress(), 0.01);
    EXPECT_TRUE(first.ticking());
    // Hidden, it leaves the frame clock alone; shown again it is back in step.
    first.hide();
    EXPECT_FALSE(first.ticking());
    // Time goes on while first is hidden, so a phase that had merely paused would come back 500 ms
    // behind second.
    time.advance(500);
    first.show();
    time.frame();
    EXPECT_NEAR(first.progress(), second.progress(), 0.01);
}

TEST(ActivityIndicatorTest, LargeSizeRiseAndPresence)
{
    FakeTime time;
    // Both roots are equally large, so the different sides, 128 and 96, come from the view heights
    // of 600 and 500 alone.
    IndicatorStage tall(600), low(500);
    ActivityIndicator big(std::nullopt, std::nullopt, true, &tall.root);
    ActivityIndicator small(std::nullopt, std::nullopt, true, &low.root);
    EXPECT_EQ(big.side(), 128);
    EXPECT_EQ(small.side(), 96);
    big.show();
    // The rise begins with the first frame. It is still under 0.05 there, past half after 120 ms
    // and exactly 1 by 320 ms, so no remainder of the animation is left over.
    time.frame();
    EXPECT_LT(big.rise(), 0.05);
    time.advance(120);
    EXPECT_GT(big.rise(), 0.5);
    time.advance(200);
    EXPECT_EQ(big.rise(), 1.0);
    // The relay draws nothing at presence 0, and pulses still with animations off.
    QImage img(160, 160, QImage::Format_ARGB32);
    // On a transparent image a pixel value of 0 shows that nothing was painted at that point.
    img.fill(Qt::transparent);
    {
        // The painter has a block of its own so that it has finished before the image is read.
        QPainter p(&img);
        ActivityPaint::paintRelay(p, QRectF(0, 0, 160, 160), 0.3, 1.0, 0.0, Color::fromArgb32(0xFF0000FF), false);
    }
    EXPECT_EQ(img.pixel(80, 86), 0u);
    EXPECT_EQ(ActivityPaint::relayLift(0.0, 0), 0.0);
    // A hop reaches its height of 30 a quarter into the loop and is over by 0.6. Shape 1 therefore
    // peaks at 0.25 + 1/6, about 0.417.
    EXPECT_NEAR(ActivityPaint::relayLift(0.25, 0), 30.0, 1e-9);
    EXPECT_EQ(ActivityPaint::relayLift(0.6, 0), 0.0);
    // Shape 1 starts its hop 1/6 of a loop later.
    EXPECT_NEAR(ActivityPaint::relayLift(0.25 + 1.0 / 6, 1), 30.0, 1e-9);
}

TEST(LoadingBarTest, AppearsShrinksAndStopsItsLoop)
{
    FakeTime time;
    IndicatorStage stage;
    LoadingBar bar(false, &stage.root);
    bar.show();
    // An idle bar asks for no height, so it takes no room in a layout.
    EXPECT_EQ(bar.sizeHint().height(), 0);
    EXPECT_FALSE(bar.looping());
    bar.setLoading(true);
    time.frame();
    EXPECT_EQ(bar.height(), 3);
    EXPECT_TRUE(bar.looping());
    time.advance(240);
    EXPECT_EQ(bar.presence(), 1.0);
    bar.setLoading(false);
    time.frame();
    time.advance(100);
    // Turned back while disappearing: no gap.
    bar.setLoading(true);
    // 100 ms into disappearing, something of the bar is still to be seen. The loop has to run on
    // until presence reaches 0, or the segments would freeze in view and jump when loading
    // resumes.
    EXPECT_TRUE(bar.looping());
    EXPECT_GT(bar.presence(), 0.0);
    time.advance(300);
    bar.setLoading(false);
    time.frame();
    time.advance(200);
    // Only now, with presence exactly 0, may the loop stop and the height be given up.
    EXPECT_EQ(bar.presence(), 0.0);
    EXPECT_FALSE(bar.looping());
    EXPECT_EQ(bar.sizeHint().height(), 0);
    // The two segments run left to right.
    const auto [a, b] = ActivityPaint::loadingBarSegments(0.0);
    EXPECT_EQ(a.to, 0.0);
    // At the end of the loop both segments have left on the right, so neither is cut off when the
    // loop starts over.
    const auto [c, d] = ActivityPaint::loadingBarSegments(1.0);
    EXPECT_GT(c.from, 1.0 - 1e-9);
    EXPECT_GT(d.from, 1.0);
}

TEST(LinearProgressTest, BarsSpansAndSemantics)
{
    using namespace LinearProgressPaint;
    EXPECT_TRUE(barsOf(0.0, 0).empty());
    EXPECT_EQ(barsOf(1.5, 0).front().to, 1.0);
    EXPECT_TRUE(barsOf(-0.2, 0).empty());
    // NaN fails every ordered comparison, so a plain range check would let it through; it has to
    // end as no bar at all.
    EXPECT_TRUE(barsOf(std::nan(""), 0).empty());
    EXPECT_EQ(semanticsValueOf(0.374), "37%");
    // The bar stops at 1, but the value read out is not clamped.
    EXPECT_EQ(semanticsValueOf(1.5), "150%");
    const auto [l0, l1] = spanOf({0, 0.3}, 100, false);
    EXPECT_DOUBLE_EQ(l0, 0);
    EXPECT_DOUBLE_EQ(l1, 30);
    // The last argument mirrors the span: 0 to 30 of 100 becomes 100 - 30 = 70 to 100.
    const auto [r0, r1] = spanOf({0, 0.3}, 100, true);
    EXPECT_DOUBLE_EQ(r0, 70);
    EXPECT_DOUBLE_EQ(r1, 100);
    // At the start bar 1 grows from the left edge; near the end bar 2 shrinks into the right.
    const auto early = barsOf(std::nullopt, 0.1);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].from, 0.0);
    const auto late = barsOf(std::nullopt, 0.95);
    ASSERT_FALSE(late.empty());
    EXPECT_EQ(late.back().to, 1.0);
    FakeTime time;
    IndicatorStage stage;
    LinearProgressIndicator determinate(0.4, std::nullopt, 4, &stage.root);
    LinearProgressIndicator indeterminate(std::nullopt, std::nullopt, 4, &stage.root);
    determinate.show();
    indeterminate.show();
    EXPECT_FALSE(determinate.ticking());
    EXPECT_TRUE(indeterminate.ticking());
    // A bar with a fixed value has nothing to animate, so being given one must stop the ticking at
    // once.
    indeterminate.setValue(0.5);
    EXPECT_FALSE(indeterminate.ticking());
}

TEST(SkeletonTest, PillsPulseInStepAndStandStillWithoutAnimations)
{
    EXPECT_EQ(skeletonPulse(0), 1.0);
    EXPECT_NEAR(skeletonPulse(0.5), 0.5, 1e-12);
    FakeTime time;
    IndicatorStage stage;
    SkeletonPill a(56, 12, &stage.root);
    a.show();
    time.advance(400);
    SkeletonPill b(96, 12, &stage.root);
    b.show();
    // b was shown 400 ms after a. Ten samples 130 ms apart cover 1.3 s of the pulse, so the two
    // cannot pass by agreeing at a single moment.
    for (int i = 0; i < 10; ++i) {
        time.advance(130);
        EXPECT_NEAR(a.opacity(), b.opacity(), 0.01);
    }
    a.hide();
    EXPECT_FALSE(a.ticking());
    {
        // The pill is created while the policy is off, so it does not start ticking and rests at
        // full opacity, the value of skeletonPulse(0).
        ScopedMotionPolicy off(false);
        SkeletonPill still(56, 12, &stage.root);
        still.show();
        time.advance(100);
        EXPECT_FALSE(still.ticking());
        EXPECT_EQ(still.opacity(), 1.0);
    }
}

TEST(SkeletonTest, TextPlaceholderTakesTheScaledFontSize)
{
    IndicatorStage scaled(700, 1.5);
    TextStyle style;
    style.fontSize = 20;
    SkeletonText text(120, style, &scaled.root);
    // 20 * 1.5 = 30. The given width of 120 is not scaled, and the widget may be higher than its
    // pill but not lower.
    EXPECT_DOUBLE_EQ(text.pillHeight(), 30);
    EXPECT_EQ(text.sizeHint().width(), 120);
    EXPECT_GE(text.sizeHint().height(), 30);
    IndicatorStage plain;
    SkeletonText bare(80, std::nullopt, &plain.root);
    // The theme's body style carries a size; a style without one counts as 14.
    TextStyle none;
    none.fontSize.reset();
    EXPECT_GT(bare.pillHeight(), 0);
}

TEST(TooltipTest, PlacementRule)
{
    struct Case {
        const char* name;
        QPointF target;
        QSizeF bubble;
        bool preferBelow;
        QPointF expect;
    };
    const QSizeF overlay(400, 300);
    // The bubble is centred on the target, 200 - 80 / 2 = 160, and keeps 24 from it: 100 + 24 =
    // 124 below, or 100 - 24 - 24 = 52 above. For a target at 280 there is no room below, so it
    // goes to 280 - 48 = 232. At x = 5 centring gives -35, which is held at 10. A width of 390
    // cannot keep 10 on both sides of 400, so it sits at (400 - 390) / 2 = 5.
    const Case cases[] = {
        {"below", {200, 100}, {80, 24}, true, {160, 124}},
        {"near the bottom goes above", {200, 280}, {80, 24}, true, {160, 232}},
        {"prefers above when asked", {200, 100}, {80, 24}, false, {160, 52}},
        {"fits nowhere: below, held inside", {200, 150}, {80, 290}, true, {160, 174}},
        {"left edge keeps 10", {5, 100}, {80, 24}, true, {10, 124}},
        {"too wide is centred", {5, 100}, {390, 24}, true, {5, 124}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tooltipPosition(overlay, c.bubble, c.target, c.preferBelow), c.expect) << c.name;
    EXPECT_EQ(Tooltip::attach(new QWidget(), QString()), nullptr);
}

TEST(TooltipTest, BubbleColoursByBrightness)
{
    QWidget light, dark;
    Theme::install(&light, ThemeData::create({.brightness = Brightness::light}));
    Theme::install(&dark, ThemeData::create({.brightness = Brightness::dark}));
    MeasureScope::install(&light, std::make_shared<Measure>(&light, 1.0));
    MeasureScope::install(&dark, std::make_shared<Measure>(&dark, 1.0));
    TooltipBox a(QStringLiteral("tip"), &light), b(QStringLiteral("tip"), &dark);
    // The bubble contrasts with the theme: grey with white text on light, white with black text on
    // dark. Both fills have the alpha 0xE6 and let a little of the window through, while the text
    // is opaque.
    EXPECT_EQ(a.fillColor().toArgb32(), 0xE6616161u);
    EXPECT_EQ(a.textStyle().color->toArgb32(), 0xFFFFFFFFu);
    EXPECT_EQ(b.fillColor().toArgb32(), 0xE6FFFFFFu);
    EXPECT_EQ(b.textStyle().color->toArgb32(), 0xFF000000u);
    EXPECT_GE(a.sizeHint().height(), 24);
}

// An on-demand tooltip shows only when asked, with the message given then, and its bubble on the
// window goes with the tooltip (it stayed on the window before, shown or not).
TEST(TooltipTest, AManualTooltipShowsWhenAskedAndTakesItsBubbleAlong)
{
    QWidget window;
    Theme::install(&window, ThemeData::create({.brightness = Brightness::light}));
    MeasureScope::install(&window, std::make_shared<Measure>(&window, 1.0));
    window.resize(400, 300);
    auto* target = new QWidget(&window);
    target->setGeometry(100, 100, 200, 40);
    window.show();
    Tooltip* tip = Tooltip::manual(target);
    ASSERT_NE(tip, nullptr);
    QEnterEvent enter(QPointF(10, 10), QPointF(110, 110), QPointF(110, 110));
    QApplication::sendEvent(target, &enter);
    EXPECT_FALSE(tip->shown()) << "hovering shows nothing";
    // The point is in the target's own coordinates. With the target's top at 100 it lies at 120 on
    // the window, and the bubble starts 24 below that.
    tip->showAt(QStringLiteral("General settings"), QPointF(50, 20));
    ASSERT_TRUE(tip->shown());
    EXPECT_EQ(tip->bubble()->parentWidget(), &window);
    EXPECT_EQ(tip->bubble()->accessibleName(), QStringLiteral("General settings"));
    EXPECT_EQ(tip->bubble()->geometry().top(), 100 + 20 + 24) << "below the point";
    // A QPointer becomes null when its object is destroyed, so the bubble can still be asked about
    // after the tooltip is deleted; a plain pointer would dangle.
    const QPointer<TooltipBox> bubble = tip->bubble();
    delete tip;
    EXPECT_TRUE(bubble.isNull());
}

TEST(LineChartTest, SeriesBufferSmoothingAndSlopes)
{
    // Fewer values than the buffer: zeros on the left.
    auto s = LineSeries::of({5, 6}, 6);
    EXPECT_EQ(s->buffer(), (std::vector<double>{0, 0, 0, 0, 5, 6}));
    // append() hands back a series of the same 6 places, so the 7 on the right pushes the oldest
    // zero out on the left.
    auto t = s->append({7});
    EXPECT_EQ(t->buffer(), (std::vector<double>{0, 0, 0, 5, 6, 7}));
    // A spike of 100000 in the middle smooths to about 26656.
    std::vector<double> spike(17, 0.0);
    // Index 8 is the middle of 17, which gives the smoothing eight values on either side to draw
    // on.
    spike[8] = 100000;
    auto sp = LineSeries::of(spike, 17);
    EXPECT_NEAR(sp->smoothed()[8], 26656, 1.0);
    const auto slopes = LineSeries::slopesOf(sp->smoothed());
    EXPECT_EQ(slopes.front(), 0.0);
    EXPECT_EQ(slopes.back(), 0.0);
    // A slope of at most 3 times the value keeps the curve from dipping under the baseline: a
    // cubic's control points lie a third of a step away, at value minus slope / 3, which is then
    // not below 0.
    for (std::size_t i = 0; i < slopes.size(); ++i)
        EXPECT_LE(std::abs(slopes[i]), 3 * sp->smoothed()[i] + 1e-9);
}

TEST(LineChartTest, PathsForEmptyFlatSingleAndBrokenData)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        double minPeak;
        // -1 stands for no exact expectation; the peak must then only be finite and positive.
        double expectPeak;
    };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Empty and all-zero data take the floor of 8192 as their peak. Without a floor the peak is 1,
    // so scaling by it does not divide by 0. In the last case an infinity that was counted would
    // make the peak infinite, and 300 stays under the floor.
    const Case cases[] = {
        {"empty", {}, 8192, 8192},
        {"all zero", {0, 0, 0, 0}, 8192, 8192},
        {"no floor and nothing to show", {}, 0, 1},
        {"single point", {4000}, 0, -1},
        {"flat", {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000}, 0, -1},
        {"not finite or negative", {nan, inf, -5, 300}, 8192, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is larger than the 10 points passed to lineChartPaths, by kRadius + 1 values.
        auto s = LineSeries::of(c.values, 10 + LineSeries::kRadius + 1);
        const LineChartPaths p = lineChartPaths(*s, 10, c.minPeak, 300, 100);
        EXPECT_TRUE(std::isfinite(p.peak));
        EXPECT_GT(p.peak, 0);
        if (c.expectPeak > 0)
            EXPECT_DOUBLE_EQ(p.peak, c.expectPeak);
        // y grows downwards, so bottom() is the lowest point of the curve and top() its peak.
        const QRectF bounds = p.line.boundingRect();
        EXPECT_TRUE(std::isfinite(bounds.top()) && std::isfinite(bounds.bottom()));
        EXPECT_LE(bounds.bottom(), 100.0 + 1e-9); // never below the baseline
        EXPECT_GE(bounds.top(), 2.0 - 1e-9);      // the peak stops 2 pixels from the top
        // Whatever the data, the line has to end exactly at the right edge of the 300 wide chart.
        EXPECT_EQ(p.line.currentPosition().x(), 300.0);
    }
    // A zero-sized chart paints nothing and does not fail.
    auto s = LineSeries::of({1, 2, 3}, 15);
    EXPECT_TRUE(lineChartPaths(*s, 10, 0, 0, 0).line.isEmpty());
}

TEST(LineChartTest, VersionsShiftRebuildOrKeepTheSeries)
{
    LineChart chart;
    const Color c = Color::fromArgb32(0xFF3366FF);
    // The second argument is the version and the third the number of points. The buffer holds five
    // values more than that: 5 gives 10, and 6 gives 11 further down.
    chart.setData({1, 2, 3}, 3, 5, 100, c);
    auto first = chart.series();
    const int repaints = chart.repaintsRequested();
    chart.setData({1, 2, 3}, 3, 5, 100, c);
    EXPECT_EQ(chart.series(), first); // same version: same series, no repaint
    EXPECT_EQ(chart.repaintsRequested(), repaints);
    // Version 4 after 3 means that one value is new, so the series moves on by the last value, 4.
    chart.setData({1, 2, 3, 4}, 4, 5, 100, c);
    EXPECT_EQ(chart.series()->buffer().back(), 4.0);
    EXPECT_EQ(chart.series()->buffer().size(), 10u);
    // A jump larger than the values, or another capacity, rebuilds from the values.
    chart.setData({9, 8}, 40, 5, 100, c);
    EXPECT_EQ(chart.series()->buffer(), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 9, 8}));
    chart.setData({9, 8}, 40, 6, 100, c);
    EXPECT_EQ(chart.series()->buffer().size(), 11u);
}

} // namespace
} // namespace vantor_ui
