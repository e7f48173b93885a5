// The painted looks of a pane, checked at chosen pixels and against stored raster goldens.
// KOLVEN_UPDATE_GOLDENS=1 rewrites the goldens from the current painting.
#include "support/test_paths.h"
#include "vantor_ui/glass/glass_paint.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vantor_ui {
namespace {

QImage canvas(QSize size = QSize(160, 80))
{
    QImage img(size * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    return img;
}

// Painted over white, as a pane over a plain page.
QImage overWhite(const QImage& img)
{
    QImage out(img.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(img.devicePixelRatio());
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

QString goldenPath(const char* name)
{
    return QStringLiteral(KOLVEN_SOURCE_DIR "/tests/vantor_ui/glass/goldens/%1.png").arg(QLatin1String(name));
}

// Every channel within a few levels and at most a sliver of pixels beyond that (antialiasing).
void expectMatchesGolden(const QImage& actual, const char* name)
{
    const QString path = goldenPath(name);
    if (qEnvironmentVariableIsSet("KOLVEN_UPDATE_GOLDENS")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(actual.save(path));
        return;
    }
    QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << "missing golden " << path.toStdString();
    golden = golden.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage got = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(got.size(), golden.size());
    int off = 0;
    int worst = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y);
            const QRgb b = golden.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            worst = std::max(worst, d);
            off += d > 3 ? 1 : 0;
        }
    EXPECT_LE(off, got.width() * got.height() / 200) << name << " worst " << worst;
}

GlassFrostInput regularPane()
{
    LiquidGlassStyle s;
    s.tint = Color::fromArgb32(0x8A3060C0);
    s.highlight = 0.6;
    s.highlightWidth = 1.2;
    s.edgeShade = 0.25;
    s.edgeShadeFar = 0.75;
    return {QRectF(10, 10, 140, 60), AppRadius::all(20), std::nullopt, s, std::nullopt};
}

TEST(GlassFrost, TintIsStrengthenedWithoutACapture)
{
    const GlassFrostInput pane = regularPane();
    QImage plain = canvas();
    QImage over = canvas();
    {
        QPainter p(&plain);
        drawGlassFrost(p, pane);
        QPainter q(&over);
        drawGlassFrost(q, pane, true);
    }
    // The centre is the tint alone: alpha 0x8A + 0.2, or exactly 0x8A over a capture.
    const QColor centre = plain.pixelColor(160, 80);
    EXPECT_NEAR(centre.alphaF(), 0x8A / 255.0 + 0.2, 0.01);
    EXPECT_NEAR(over.pixelColor(160, 80).alphaF(), 0x8A / 255.0, 0.01);
    EXPECT_NEAR(centre.redF(), 0x30 / 255.0, 0.02);
    EXPECT_NEAR(centre.blueF(), 0xC0 / 255.0, 0.02);
    // Outside the shape nothing is painted, corners included.
    EXPECT_EQ(qAlpha(plain.pixel(4, 4)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(22, 22)), 0);
    // The highlight lightens the top-left edge more than the middle of the top edge.
    const QImage white = overWhite(plain);
    EXPECT_GT(qGray(white.pixel(2 * 60, 2 * 10 + 1)), qGray(white.pixel(160, 80)));
    expectMatchesGolden(white, "frost_regular");
}

TEST(GlassFrost, RimShineIsBrightAtTopAndBottomCentreAndDarkAtTheSides)
{
    GlassFrostInput pane = regularPane();
    pane.style.highlight = 0;
    pane.style.edgeShade = 0;
    pane.style.edgeShadeFar = 0;
    pane.style.tint = Color::fromArgb32(0xFF202020);
    pane.rim = LiquidGlassRim{0.2, 0.3, 0.1, 1.0};
    QImage img = canvas();
    {
        QPainter p(&img);
        drawGlassFrost(p, pane, true);
    }
    const int top = qGray(img.pixel(160, 2 * 10 + 1));
    const int side = qGray(img.pixel(2 * 10 + 1, 80));
    const int inside = qGray(img.pixel(160, 80));
    EXPECT_GT(top, inside + 60);
    // The side keeps only the faint light of the rows that reach it.
    EXPECT_LE(side, inside + 12);
    EXPECT_LT(side - inside, (top - inside) / 4);
    expectMatchesGolden(img, "frost_rim_shine");
}

TEST(GlassRimLine, LiesJustOutsideTheEdgeAndShadesTheEndsMore)
{
    QImage img = canvas();
    {
        QPainter p(&img);
        paintGlassRimLine(p, QRectF(10, 10, 140, 60), 200, LiquidGlassRim{0.9, 0.6, 0.2, 0});
    }
    // Inside the pane nothing is drawn; the line is just outside the top edge.
    EXPECT_EQ(qAlpha(img.pixel(160, 80)), 0);
    EXPECT_EQ(qAlpha(img.pixel(160, 2 * 10 + 2)), 0);
    const int middle = qAlpha(img.pixel(160, 2 * 10 - 1));
    EXPECT_GT(middle, 0);
    // At the left end the radius (clamped to 30) bends the line; its alpha is the end alpha.
    EXPECT_GT(qAlpha(img.pixel(2 * 10 - 1, 80)), middle);
    expectMatchesGolden(overWhite(img), "rim_line");

    QImage empty = canvas();
    {
        QPainter p(&empty);
        paintGlassRimLine(p, QRectF(10, 10, 0, 60), 20, LiquidGlassRim{1, 1, 1, 0});
    }
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x)
            ASSERT_EQ(qAlpha(empty.pixel(x, y)), 0);
}

TEST(GlassShadows, LieOutsideThePaneOnly)
{
    EXPECT_EQ(glassShadowReach({}), 0.0);
    const std::vector<BoxShadow> shadows{{Color::fromArgb32(0x80000000), QPointF(0, 8), 12, 0}};
    EXPECT_DOUBLE_EQ(glassShadowReach(shadows), 32.0);
    QImage img = canvas(QSize(200, 140));
    {
        QPainter p(&img);
        paintGlassShadows(p, QRectF(40, 30, 120, 60), AppRadius::all(20), shadows);
    }
    EXPECT_EQ(qAlpha(img.pixel(200, 120)), 0);         // under the glass
    EXPECT_GT(qAlpha(img.pixel(200, 2 * 96)), 20);     // below the pane
    EXPECT_GT(qAlpha(img.pixel(200, 2 * 96)), qAlpha(img.pixel(200, 2 * 26)));
}

TEST(GlassFrostFrom, SamplesTheSlotThroughTheColourMatrix)
{
    // A backdrop with a red slot beside a green one: the pane must read only its own slot.
    QImage backdrop(64, 32, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(200, 40, 40));
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            backdrop.setPixel(x, y, qRgb(0, 255, 0));
    GlassFrostInput pane = regularPane();
    pane.rect = QRectF(0, 0, 64, 16);
    pane.radius = AppRadius::all(0);
    pane.style.tint = Color{};
    pane.style.highlight = 0;
    pane.style.edgeShade = 0;
    pane.style.edgeShadeFar = 0;
    const GlassHostBlock host =
        GlassHostBlock::make({0, 0, 1, 1, 0.5, 0.5, 63.5, 15.5}, 0.5, 1.0, std::nullopt, 0, Color{});
    LiquidGlassStyle grey = pane.style;
    grey.saturation = 0;
    QImage img(64, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        drawGlassFrostFrom(p, pane, backdrop, host, QPainter::CompositionMode_SourceOver, grey);
    }
    const QRgb px = img.pixel(32, 14);
    const int luma = static_cast<int>(0.2126 * 200 + 0.7152 * 40 + 0.0722 * 40 + 0.5);
    EXPECT_NEAR(qRed(px), luma, 2);
    EXPECT_NEAR(qGreen(px), luma, 2); // no green bled in from the slot below
    EXPECT_NEAR(qBlue(px), luma, 2);
}

TEST(GlassFrostFrom, LaysHazeVeilAndTintOverTheSampleInOrder)
{
    // Primary slot red-ish on top, haze slot blue below; both uniform.
    QImage backdrop(64, 32, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(200, 40, 40));
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            backdrop.setPixel(x, y, qRgb(0, 0, 200));
    struct Case {
        const char* name;
        double haze;
        QRgb expected;
    };
    // Veil 0x40000000 then tint 0x80FFFFFF: without haze (150, 30, 30) under the tint; with haze
    // 0.5 the blue sample first: (100, 20, 120), veiled (75, 15, 90).
    const Case cases[] = {{"no haze", 0.0, qRgb(203, 143, 143)}, {"haze", 0.5, qRgb(165, 135, 172)}};
    for (const Case& c : cases) {
        GlassFrostInput pane = regularPane();
        pane.rect = QRectF(0, 0, 64, 16);
        pane.radius = AppRadius::all(0);
        pane.style.tint = Color::fromArgb32(0x80FFFFFF);
        pane.style.highlight = 0;
        pane.style.edgeShade = 0;
        pane.style.edgeShadeFar = 0;
        const std::array<double, 8> hazeSlot{0, -16, 1, 1, 0.5, 16.5, 63.5, 31.5};
        const GlassHostBlock host =
            GlassHostBlock::make({0, 0, 1, 1, 0.5, 0.5, 63.5, 15.5}, 0.5, 1.0,
                                 c.haze > 0 ? std::optional(hazeSlot) : std::nullopt, c.haze,
                                 Color::fromArgb32(0x40000000));
        QImage img(64, 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            drawGlassFrostFrom(p, pane, backdrop, host, QPainter::CompositionMode_SourceOver, pane.style);
        }
        const QRgb px = img.pixel(32, 8);
        EXPECT_NEAR(qRed(px), qRed(c.expected), 2) << c.name;
        EXPECT_NEAR(qGreen(px), qGreen(c.expected), 2) << c.name;
        EXPECT_NEAR(qBlue(px), qBlue(c.expected), 2) << c.name;
        EXPECT_EQ(qAlpha(px), 255) << c.name;
    }
}

} // namespace
} // namespace vantor_ui
