/*
 * Checks the arithmetic that turns a pane's geometry and style into a backdrop sample, without
 * painting anything. placeGlassSample yields a capture rect in host coordinates, a scale in texels
 * per logical pixel and a blur sigma. glassSampling then takes that capture and scale, plus an
 * atlas slot, and gives the numbers that map pane points to texels. Depth levels and atlas packing
 * are tested on hand-made rects and sizes, so their results do not depend on the placement tests.
 */
#include "vantor_ui/glass/glass_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui {
namespace {

LiquidGlassStyle styleWith(double blur, double haze = 0, double hazeBlur = 0)
{
    LiquidGlassStyle s;
    s.blur = blur;
    s.haze = haze;
    s.hazeBlur = hazeBlur;
    s.refraction = 60;
    return s;
}

// The defaults put a 200 x 60 pane at host (100, 100), well inside a 1280 x 800 host, so clipping
// at the host's edge plays no part unless a test moves or resizes something.
GlassPlaceInput inputFor(const LiquidGlassStyle& style, QRectF pane = QRectF(0, 0, 200, 60), double ratio = 2)
{
    GlassPlaceInput in;
    in.paneRect = pane;
    in.transform = QTransform::fromTranslate(100, 100);
    in.style = style;
    in.hostBounds = QRectF(0, 0, 1280, 800);
    in.devicePixelRatio = ratio;
    return in;
}

TEST(GlassPlacement, ResolutionFollowsTheBlur)
{
    struct Case {
        const char* name;
        LiquidGlassStyle style;
        bool haze;
        double scale;
        double sigma;
        double bandSigma;
    };
    // Sigma is the style's blur in texels, blur * scale: 15.6 * 0.25 = 3.9. The band sigma has a
    // variance of 0.25 taken off: 2.5^2 - 0.25 = 6, hence sqrt(6). With no blur the scale stays at
    // the device ratio, 2, and both sigmas are 0.
    const Case cases[] = {
        {"regular", styleWith(2.5), false, 1.0, 2.5, std::sqrt(6.0)},
        {"pill primary", styleWith(0, 0.71, 15.6), false, 2.0, 0.0, 0.0},
        {"pill haze", styleWith(0, 0.71, 15.6), true, 0.25, 3.9, std::sqrt(3.9 * 3.9 - 0.25)},
    };
    for (const Case& c : cases) {
        GlassPlaceInput in = inputFor(c.style);
        in.isHaze = c.haze;
        const GlassPlaceResult r = placeGlassSample(in);
        ASSERT_TRUE(r.placed) << c.name;
        EXPECT_DOUBLE_EQ(r.placement.scale, c.scale) << c.name;
        EXPECT_NEAR(r.placement.sigma, c.sigma, 1e-9) << c.name;
        EXPECT_NEAR(r.placement.bandSigma, c.bandSigma, 1e-9) << c.name;
        // The capture lies on whole texels and its texel count matches.
        EXPECT_NEAR(r.placement.capture.left() * c.scale, std::round(r.placement.capture.left() * c.scale), 1e-9);
        EXPECT_EQ(r.placement.texels.width(), std::lround(r.placement.capture.width() * c.scale)) << c.name;
        EXPECT_FALSE(r.keepRecord);
    }
}

TEST(GlassPlacement, StandardQualityFoldsTheHazeIntoTheBlur)
{
    const LiquidGlassStyle pill = styleWith(0, 0.71, 15.6);
    const LiquidGlassStyle standard = adjustGlassStyle(pill, LiquidGlassQuality::standard, false, 1);
    // The haze blur replaces the pill's own blur of 0, so one sample is enough at standard
    // quality.
    EXPECT_EQ(standard.blur, 15.6);
    EXPECT_EQ(standard.haze, 0.0);
    EXPECT_EQ(standard.hazeBlur, 0.0);
    EXPECT_EQ(adjustGlassStyle(pill, LiquidGlassQuality::ultra, false, 1), pill);
    LiquidGlassStyle reach = styleWith(2.5);
    reach.reach = 6.5;
    EXPECT_EQ(adjustGlassStyle(reach, LiquidGlassQuality::standard, false, 1).reach, 0.0);
    // This style has no haze to fold in, so its blur must survive the step down; reach alone is
    // dropped.
    EXPECT_EQ(adjustGlassStyle(reach, LiquidGlassQuality::standard, false, 1).blur, 2.5);
    // A steady frost keeps its size on screen while the pane is scaled.
    EXPECT_EQ(adjustGlassStyle(pill, LiquidGlassQuality::ultra, true, 2).hazeBlur, 7.8);
}

TEST(GlassPlacement, HugeCaptureIsDownsampledUnder2048Texels)
{
    const GlassPlaceResult r = placeGlassSample(
        [] {
            GlassPlaceInput in = inputFor(styleWith(0));
            // At ratio 2 the pane is 10000 device pixels wide, 4.88 times the 2048 limit. A scale
            // of 2 / 5 brings its 5000 units down to 2000 texels.
            in.paneRect = QRectF(0, 0, 5000, 40);
            in.transform = QTransform();
            // The host spans x from -100 to 5900, so the pane lies wholly inside and the small
            // capture cannot come from clipping.
            in.hostBounds = QRectF(-100, 0, 6000, 800);
            return in;
        }());
    ASSERT_TRUE(r.placed);
    EXPECT_LE(r.placement.scale, 2.0 / 5.0);
    EXPECT_LE(r.placement.texels.width(), 2048 + 2);
}

TEST(GlassPlacement, FailsForZeroScaleEmptyOrOutside)
{
    GlassPlaceInput zero = inputFor(styleWith(2.5));
    // A matrix with no scale collapses the pane to a point.
    zero.transform = QTransform(0, 0, 0, 0, 100, 100);
    GlassPlaceInput empty = inputFor(styleWith(2.5), QRectF(0, 0, 0, 60));
    GlassPlaceInput outside = inputFor(styleWith(2.5));
    // The pane now starts at x = 2000, past the host's right edge at 1280.
    outside.transform = QTransform::fromTranslate(2000, 0);
    for (const GlassPlaceInput& in : {zero, empty, outside})
        EXPECT_FALSE(placeGlassSample(in).placed);
}

TEST(GlassPlacement, HeldPaneReusesItsRecordWhileTheNeedFits)
{
    GlassPlaceInput in = inputFor(styleWith(2.5));
    // The pane's rect grown by 20 on every side; the later move by (10, 4) stays within that
    // margin.
    in.hold = QRectF(-20, -20, 240, 100);
    const GlassPlaceResult first = placeGlassSample(in);
    ASSERT_TRUE(first.keepRecord);
    // The caller carries the record from one call to the next: keepRecord says the placement may
    // be stored, and it has to be handed back through cached.
    in.cached = first.placement;
    in.transform = QTransform::fromTranslate(110, 104); // a small move inside the held area
    // At scale 1 the band sigma needed is sqrt(2.4^2 - 0.25) = 2.35, above 90 % of the cached
    // 2.45, which is 2.20. The slightly stronger blur is therefore kept.
    in.style.blur = 2.4;                                // needs a little less blur
    const GlassPlaceResult again = placeGlassSample(in);
    EXPECT_EQ(again.placement, first.placement);
    // Here sqrt(2.0^2 - 0.25) = 1.94 falls under the 2.20 limit.
    in.style.blur = 2.0; // below 90 % of the cached band sigma: planned afresh
    EXPECT_NE(placeGlassSample(in).placement, first.placement);
    in.style.blur = 2.4;
    in.hold.reset(); // without a hold nothing is reused or kept
    const GlassPlaceResult loose = placeGlassSample(in);
    EXPECT_FALSE(loose.keepRecord);
    EXPECT_NE(loose.placement, first.placement);
}

TEST(GlassPlacement, SamplingMapsPanePointsIntoTheSlot)
{
    const GlassPlaceInput in = inputFor(styleWith(2.5));
    const GlassPlaceResult r = placeGlassSample(in);
    // The slot starts at row 64 so that a missing slot offset would show in the vertical results.
    const QRect slot(0, 64, r.placement.texels.width(), r.placement.texels.height());
    const auto b = glassSampling(in.transform, in.paneRect, r.placement.capture, r.placement.scale, slot);
    // The pane's top left (host 100, 100) lies (100 - capture.left) * scale texels into the slot.
    const double tx = (0 - b[0]) / b[2];
    const double ty = (0 - b[1]) / b[3];
    EXPECT_NEAR(tx, (100 - r.placement.capture.left()) * r.placement.scale, 1e-9);
    EXPECT_NEAR(ty, 64 + (100 - r.placement.capture.top()) * r.placement.scale, 1e-9);
    // The last four values bound the sample positions half a texel inside the slot, so that linear
    // filtering cannot mix in a neighbouring slot.
    EXPECT_EQ(b[4], 0.5);
    EXPECT_EQ(b[5], 64.5);
    EXPECT_EQ(b[6], slot.width() - 0.5);
    EXPECT_EQ(b[7], 64 + slot.height() - 0.5);
}

TEST(GlassDepth, OverlappingPanesStackUnlessGrouped)
{
    const int token = 0;
    const QRectF a(0, 0, 100, 40);
    const QRectF b(50, 10, 100, 40);
    const QRectF far(400, 400, 50, 50);
    EXPECT_EQ(glassDepthLevels({{a, a, nullptr}, {b, b, nullptr}}), (std::vector<int>{0, 1}));
    EXPECT_EQ(glassDepthLevels({{a, a, &token}, {b, b, &token}}), (std::vector<int>{0, 0}));
    // The far pane overlaps nothing and stays at level 0. The last one still rises to 1 because of
    // the first, so the level comes from overlap and not from list position.
    EXPECT_EQ(glassDepthLevels({{a, a, nullptr}, {far, far, nullptr}, {b, b, nullptr}}),
              (std::vector<int>{0, 0, 1}));
}

TEST(GlassAtlas, BandsShareASigmaAndRoundTo32)
{
    const double s6 = std::sqrt(6.0);
    // Members 0 and 2 share a sigma and stack to 70 x 70, which rounds up to a 96 x 96 band.
    // Member 1 needs 40 x 50, rounded to 64 x 64, and goes below at y = 96. Slot rects keep the
    // input order, whatever band they land in.
    const GlassAtlasLayout mixed = layoutGlassAtlas({{QSize(70, 20), s6}, {QSize(40, 50), 0}, {QSize(40, 50), s6}});
    ASSERT_EQ(mixed.bands.size(), 2u);
    EXPECT_EQ(mixed.bands[0].members, (std::vector<int>{0, 2}));
    EXPECT_EQ(mixed.bands[0].rect, QRect(0, 0, 96, 96));
    EXPECT_EQ(mixed.slotRects[0], QRect(0, 0, 70, 20));
    EXPECT_EQ(mixed.slotRects[2], QRect(0, 20, 40, 50));
    EXPECT_EQ(mixed.bands[1].rect, QRect(0, 96, 64, 64));
    EXPECT_EQ(mixed.slotRects[1], QRect(0, 96, 40, 50));
    EXPECT_EQ(mixed.size, QSize(96, 160));

    // Equal sigmas of 0 are not merged: unblurred slots get a band each.
    const GlassAtlasLayout sharp = layoutGlassAtlas({{QSize(10, 10), 0}, {QSize(10, 10), 0}});
    EXPECT_EQ(sharp.bands.size(), 2u);
    EXPECT_TRUE(layoutGlassAtlas({}).size.isEmpty());
}

TEST(GlassAtlas, WholeTexelShift)
{
    // 10.3 * 2 = 20.6 device pixels, and the nearest whole one is 21, so the shift is 0.4 / 2 =
    // 0.2 logical pixels. Vertically 4 * 2 is whole already.
    const QPointF shift = glassWholeTexelShift(QTransform::fromTranslate(10.3, 4), 2);
    EXPECT_NEAR(shift.x(), (21 - 20.6) / 2, 1e-12);
    EXPECT_EQ(shift.y(), 0.0);
    // Under rotation no shift lines the texels up with the pixel grid, so none is given.
    EXPECT_EQ(glassWholeTexelShift(QTransform().rotate(10).translate(10.3, 0), 2), QPointF());
}

} // namespace
} // namespace vantor_ui
