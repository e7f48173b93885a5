/*
 * Tests the pane's layer and the packing of its shader uniforms without a host. captureFrom and
 * the stamp are driven by hand, which shows the layer's three outcomes: glass when the current
 * generation served it, frost when its stamp is old, and nothing when it is stamped without a
 * picture. The capture generation and the hidden-panes depth are shared by the whole process, so
 * tests advance the one and must leave the other at zero.
 */
#include "vantor_ui/glass/liquid_glass_pane.h"
#include "vantor_ui/theme/theme_data.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantor_ui {
namespace {

// Counts pixels with any alpha on a clear image, so 0 means that the layer drew nothing. The inner
// scope ends the painter before the image is read.
int paintedPixels(LiquidGlassPaneLayer& layer)
{
    QImage img(120, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        layer.paint(p);
    }
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

LiquidGlassStyle tinted()
{
    LiquidGlassStyle s;
    s.tint = Color::fromArgb32(0x80FFFFFF);
    s.highlightWidth = 1.2;
    return s;
}

TEST(GlassUniforms, SlotsFollowTheProgramLayout)
{
    GlassUniformInput in;
    in.image = QSize(96, 64);
    in.rect = QRectF(10, 20, 120, 40);
    in.style = LiquidGlassStyle::regular(*ThemeData::defaultScheme(Brightness::light));
    in.radius = AppRadius::all(20);
    in.glow = LiquidGlassGlow{QPointF(5, 6), 28, 0.16, 0.7};
    // Color lists alpha first, so this veil is red at half strength. The haze amount of 0.72 comes
    // without a haze slot and must therefore be packed as 0.
    in.host = GlassHostBlock::make({1, 2, 3, 4, 5, 6, 7, 8}, 0.5, 2.5, std::nullopt, 0.72, Color{0.5, 1, 0, 0});
    const GlassUniforms u = packGlassUniforms(in);
    EXPECT_EQ(u[0], 96);
    EXPECT_EQ(u[1], 64);
    // The pane's origin goes in negated, so adding it to a painted position gives a position
    // within the pane.
    EXPECT_EQ(u[2], -10);
    EXPECT_EQ(u[3], -20);
    // The host block starts at slot 6 with the eight sampling values, followed by its next two
    // arguments at 14 and 15.
    EXPECT_EQ(u[6], 1);
    EXPECT_EQ(u[14], 0.5);
    EXPECT_EQ(u[15], 2.5);
    EXPECT_EQ(u[18], 1); // no haze sample: identity scale
    EXPECT_EQ(u[24], 0); // and no haze amount
    EXPECT_EQ(u[25], 1); // veil red
    EXPECT_EQ(u[28], 0.5);
    EXPECT_EQ(u[29], 120);
    EXPECT_EQ(u[33], 20);
    EXPECT_EQ(u[85], 60);
    EXPECT_EQ(u[88], in.style.tint.r);
    EXPECT_EQ(u[91], in.style.tint.a);
    EXPECT_EQ(u[97], 0.16);
    EXPECT_EQ(u[99], 28);
    EXPECT_EQ(u[100], 0.7);
    EXPECT_EQ(u[107], 0.75);
    EXPECT_EQ(u[108], 0);
    // The rim block starts at 173 and the goo follows. Unused slots must be zero, as the program
    // has no other sign that a pane lacks them.
    for (int i = 173; i < kGlassUniformCount; ++i)
        EXPECT_EQ(u[i], 0.0) << i; // no rim, no goo

    in.style.edgeShadeFar.reset();
    // Without a far value of its own, the far edge takes the near edge's shade.
    EXPECT_EQ(packGlassUniforms(in)[107], in.style.edgeShade);
}

TEST(GlassUniforms, RimWithoutShineKeepsAnglesAndBands)
{
    // The last field is the shine; at 0 the eight light values after the eight angles vanish,
    // while the angles and bands stay filled.
    const auto rim = glassRimUniforms(QSizeF(120, 40), 20, LiquidGlassRim{0.1, 0.2, 0.3, 0.0});
    for (int i = 8; i < 16; ++i) // slots 181-188 of the program
        EXPECT_EQ(rim[i], 0.0);
    // The last angle is a quarter turn, about 1.571.
    EXPECT_GT(rim[7], 1.5);
    EXPECT_NEAR(rim[16], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(rim[24], 5.0, 1e-12);
    EXPECT_EQ(rim[25], 5.0);
    EXPECT_EQ(rim[27], 5.0);
    EXPECT_EQ(rim[28], 1.0);
    EXPECT_EQ(rim[39], 0.0);
    const auto none = glassRimUniforms(QSizeF(120, 40), 20, std::nullopt);
    for (double v : none)
        EXPECT_EQ(v, 0.0);
}

TEST(GlassUniforms, GooPacksAtMostSixRects)
{
    LiquidGlassGoo seven;
    for (int i = 0; i < 7; ++i)
        seven.rects.push_back(QRectF(i * 50, 0, 40, 20));
    seven.bridges = {8, 8, 8, 8, 8, 8};
    const auto u = glassGooUniforms(seven);
    // The count slot reports the seven rects given, though the 24 slots before it hold six of four
    // values each: centre x and y, half width and half height.
    EXPECT_EQ(u[24], 7);
    // Rect 5 starts at slot 5 * 4 = 20, and its centre is 5 * 50 + 40 / 2 = 270.
    EXPECT_EQ(u[20], 270); // centre x of rect 5
    EXPECT_EQ(u[22], 20);  // half width
    // Six rects have five gaps between them, so the sixth bridge is left out.
    for (int i = 25; i < 30; ++i)
        EXPECT_EQ(u[i], 8);
    // Half of the 40 x 20 rect: its half width is 20 and its corner radius 10.
    const GlassOctant o = glassSuperellipseOctant(20, 10);
    EXPECT_EQ(u[32], o.n);
    EXPECT_EQ(u[56], o.center.x());

    LiquidGlassGoo one;
    one.rects = {QRectF(0, 0, 40, 20)};
    one.bridges = {};
    const auto single = glassGooUniforms(one);
    EXPECT_EQ(single[24], 1);
    for (int i = 25; i < 30; ++i)
        EXPECT_EQ(single[i], 0.0);
    EXPECT_EQ(single[36], 0.0); // no second octant
}

TEST(GlassPaneLayer, ShapesSetTheModeAndClampTheRadius)
{
    QWidget owner;
    LiquidGlassPane pane(&owner);
    pane.configure(QRectF(0, 0, 120, 40), LiquidGlassCorners::circular(50), tinted());
    // 50 is more than the pane can hold, so it is cut to half the height, 40 / 2 = 20.
    EXPECT_EQ(pane.layer()->borderRadius, AppRadius::all(20));
    EXPECT_EQ(pane.layer()->mode(), GlassShapeMode::corners);
    QPainterPath path;
    path.addEllipse(QRectF(0, 0, 120, 40));
    pane.configure(QRectF(5, 5, 120, 40), LiquidGlassOutline{path}, tinted());
    EXPECT_EQ(pane.layer()->mode(), GlassShapeMode::outline);
    // The outline is given relative to the pane's corner, and configure moves it by the rect's
    // origin, (5, 5).
    EXPECT_EQ(pane.layer()->outline->boundingRect(), QRectF(5, 5, 120, 40));
    EXPECT_NEAR(pane.layer()->profile[0], 60, 0.5);
    pane.configure(QRectF(0, 0, 120, 40), LiquidGlassGoo{path, {QRectF(0, 0, 120, 40)}, {}, std::nullopt}, tinted());
    EXPECT_EQ(pane.layer()->mode(), GlassShapeMode::goo);
    // Switching shape on the same pane has to clear the old outline's profile, or the 60 from
    // above would linger.
    EXPECT_EQ(pane.layer()->profile[0], 0.0);
}

TEST(GlassPaneLayer, CaptureRecordsOncePerChangeAndGoesStale)
{
    QWidget owner;
    LiquidGlassPane pane(&owner);
    pane.configure(QRectF(0, 0, 120, 60), LiquidGlassCorners::circular(20), tinted());
    LiquidGlassPaneLayer& layer = *pane.layer();
    QImage backdrop(128, 64, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(20, 120, 200));
    const GlassHostBlock host = GlassHostBlock::make({0, 0, 1, 1, 0.5, 0.5, 119.5, 59.5}, 1, 1, std::nullopt, 0, {});

    // A layer is served once per generation, so the counter has to move on before each round to
    // stand for a new frame.
    advanceCaptureGeneration();
    EXPECT_TRUE(layer.captureFrom(captureGeneration(), backdrop, host, QPainter::CompositionMode_SourceOver, tinted()));
    advanceCaptureGeneration();
    // Equal inputs record nothing, yet the call must still renew the stamp. Otherwise the next
    // paint would fall back to frost, and the frost count further down would not come out right.
    EXPECT_FALSE(layer.captureFrom(captureGeneration(), backdrop, host, QPainter::CompositionMode_SourceOver, tinted()));
    EXPECT_EQ(layer.glassRecordCount(), 1);
    EXPECT_GT(paintedPixels(layer), 0);
    LiquidGlassStyle other = tinted();
    other.saturation = 2;
    // The backdrop is the same, but the changed saturation alters how it is drawn, which alone
    // calls for a new record.
    EXPECT_TRUE(layer.captureFrom(captureGeneration(), backdrop, host, QPainter::CompositionMode_SourceOver, other));
    EXPECT_EQ(layer.glassRecordCount(), 2);

    // A later generation that did not serve the pane: frost, and the capture is dropped.
    advanceCaptureGeneration();
    EXPECT_GT(paintedPixels(layer), 0);
    EXPECT_FALSE(layer.hasGlassPicture());
    EXPECT_EQ(layer.frostRecordCount(), 1);
    paintedPixels(layer);
    EXPECT_EQ(layer.frostRecordCount(), 1); // the frost picture is kept while nothing changed

    // Stamped without a capture: the host could not place it, it shows nothing.
    layer.stamp = captureGeneration();
    // The frost picture from before still exists here, but a current stamp rules it out.
    EXPECT_EQ(paintedPixels(layer), 0);
}

TEST(GlassPaneLayer, WithoutPanesHidesEveryPaneAndUnwinds)
{
    QWidget owner;
    LiquidGlassPane pane(&owner);
    pane.configure(QRectF(0, 0, 120, 60), LiquidGlassCorners::circular(20), tinted());
    // Starts at -1 so that a callback that never ran cannot pass for a pane that painted nothing.
    int inside = -1;
    LiquidGlass::withoutPanes([&] {
        // The calls nest by depth, so leaving the inner one must not bring the panes back while
        // the outer one is running.
        LiquidGlass::withoutPanes([&] { inside = paintedPixels(*pane.layer()); });
    });
    EXPECT_EQ(inside, 0);
    EXPECT_THROW(LiquidGlass::withoutPanes([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // Back at zero even after the exception; a level left behind would hide the panes of every
    // later test in this process.
    EXPECT_EQ(LiquidGlass::panesHiddenDepth(), 0);
    EXPECT_GT(paintedPixels(*pane.layer()), 0);
}

} // namespace
} // namespace vantor_ui
