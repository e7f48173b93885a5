/*
 * Checks the painting of glyphs: against stored images, through the painter's static formulas, and
 * by probing single pixels. Most tests go through render, which paints one glyph at a given fill
 * and colour onto a fresh image, and then read pixels or count differences with differingPixels.
 * The design box is 24 units wide, so the default 48-pixel image has two pixels per unit. Tests
 * that look at ink coverage use a transparent background and read alpha; those about cut-outs keep
 * the white one.
 */
#include "vantor_ui/glyphs/glyph_painter.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"

#include "support/test_paths.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantor_ui {
namespace {

using V = GlyphVertex;

// One of each role: a body box with a stroked detail bar and a filled detail dot, a line
// underneath and a filled line dot.
const Glyph& sampleGlyph()
{
    // Static, so the returned reference stays valid after the call.
    static const Glyph g(QStringLiteral("sample"),
                         {std::make_shared<GlyphBox>(GlyphRole::body, 3, 3, 21, 15, 3),
                          std::make_shared<GlyphPolyline>(GlyphRole::detail, std::vector<V>{V{7, 7}, V{13, 7}}),
                          std::make_shared<GlyphCircle>(GlyphRole::detail, 16, 11, 1.6, true),
                          line({V{4, 19.5}, V{20, 19.5}}),
                          std::make_shared<GlyphCircle>(GlyphRole::line, 12, 22, 1, true)});
    return g;
}

QImage render(const Glyph& glyph, double fill, const Color& color, QSize size = {48, 48},
              QColor background = Qt::white)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    GlyphPainter(glyph, fill, color).paint(p, QSizeF(size));
    return image;
}

// Pixels whose channels differ by more than tolerance.
int differingPixels(const QImage& a, const QImage& b, int tolerance)
{
    // A size mismatch counts as every pixel differing, which also keeps the loops from reading
    // outside b.
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++n;
        }
    return n;
}

TEST(GlyphPainterTest, MatchesTheGoldensAtEmptyHalfAndFull)
{
    const Color ink = Color::fromArgb32(0xFF1B1B1F);
    // The three fills cover the stages of a detail: inked at 0, gone at 0.5 and cut out of the
    // body at 1.
    for (const auto& [fill, name] : {std::pair{0.0, "fill0"}, std::pair{0.5, "fill05"}, std::pair{1.0, "fill1"}}) {
        const QImage actual = render(sampleGlyph(), fill, ink).convertToFormat(QImage::Format_ARGB32);
        const QString path = QStringLiteral(KOLVEN_SOURCE_DIR "/tests/vantor_ui/glyphs/goldens/sample_%1.png")
                                 .arg(QLatin1String(name));
        // With this variable set the test writes the images and compares nothing, so a pass in
        // that mode proves only that they were saved.
        if (qEnvironmentVariableIsSet("KOLVEN_WRITE_GOLDENS")) {
            ASSERT_TRUE(actual.save(path));
            continue;
        }
        // Both sides are brought to the same pixel format before comparing, since the loaded file
        // may come in another one.
        const QImage golden(path);
        ASSERT_FALSE(golden.isNull()) << path.toStdString() << " is missing";
        // Anti-aliasing may shift by a step between rasterisers; shapes may not.
        EXPECT_LE(differingPixels(actual, golden.convertToFormat(QImage::Format_ARGB32), 24), 12) << name;
    }
}

TEST(GlyphPainterTest, StrokeWidthsAndDetailAmountFollowTheFill)
{
    // The line width is 1.8 + 0.4 x fill with the fill held to 0..1, so 0.3 gives 1.92 and 2.0
    // gives 2.2. The detail amount is |1 - 2 x fill| and is not held: 0.3 gives 0.4, but -1 gives
    // 3. An opaque colour needs a layer only above one half, where details are cut out; a
    // translucent one needs it at all fills.
    const struct {
        double fill;
        double line;
        double detail;
        bool layerWhenOpaque;
    } cases[] = {
        {0.0, 1.8, 1.0, false}, {0.25, 1.9, 0.5, false}, {0.3, 1.92, 0.4, false}, {0.5, 2.0, 0.0, false},
        {0.7, 2.08, 0.4, true}, {0.75, 2.1, 0.5, true},  {1.0, 2.2, 1.0, true},   {-1.0, 1.8, 3.0, false},
        {2.0, 2.2, 3.0, true},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(GlyphPainter::lineWidth(c.fill), c.line, 1e-12) << c.fill;
        EXPECT_NEAR(GlyphPainter::detailAmount(c.fill), c.detail, 1e-12) << c.fill;
        EXPECT_EQ(GlyphPainter::needsLayer(Color::fromArgb32(0xFF000000), c.fill), c.layerWhenOpaque) << c.fill;
        EXPECT_TRUE(GlyphPainter::needsLayer(Color::fromArgb32(0x80000000), c.fill)) << c.fill;
    }
    // The fill stroke starts 0.9 deep and reaches the middle of a 10-wide body when full.
    EXPECT_DOUBLE_EQ(GlyphPainter::bodyFillStroke(10, 0), 1.8);
    // A stroke lies half on each side of its outline, so a width of 10 reaches 5 inwards from both
    // edges.
    EXPECT_DOUBLE_EQ(GlyphPainter::bodyFillStroke(10, 1), 10);
}

TEST(GlyphPainterTest, DetailsVanishAtHalfAndCutThroughToTheBackground)
{
    // The glyph's first shape is its body. At fill 0.5 the full glyph must match that shape alone
    // to the last bit, hence the tolerance of 0.
    static const Glyph bodyOnly(QStringLiteral("bodyOnly"), {Glyphs::eye().shapes()[0]});
    const Color black = Color::fromArgb32(0xFF000000);
    EXPECT_EQ(differingPixels(render(Glyphs::eye(), 0.5, black), render(bodyOnly, 0.5, black), 0), 0);

    // At the iris ring, 12 + 2.8 units across, doubled to pixels: inked when empty, background
    // (not transparent) where the full body is cut open.
    const QPoint ring(int((12 + 2.8) * 2), 24);
    EXPECT_LT(qRed(render(Glyphs::eye(), 0.0, black).pixel(ring)), 80);
    const QImage full = render(Glyphs::eye(), 1.0, black);
    EXPECT_GT(qRed(full.pixel(ring)), 200);
    // The cut must remove ink only. Erasing directly on the image would take the white background
    // with it and leave this alpha below 255.
    EXPECT_EQ(qAlpha(full.pixel(ring)), 255);
    EXPECT_LT(qRed(full.pixel(14, 24)), 40); // solid between iris and outline
}

TEST(GlyphPainterTest, TranslucentColourCompositesOnceAtItsAlpha)
{
    // Overlapping line strokes would double up without the layer.
    const QImage img = render(Glyphs::cross(), 1.0, Color::fromArgb32(0x80000000), {48, 48}, Qt::transparent);
    // Drawn one over the other, two strokes of alpha 128 would reach about 192 here; both probes
    // must read the same 128, at the crossing and on a single arm.
    EXPECT_NEAR(qAlpha(img.pixel(24, 24)), 128, 2); // where the two strokes cross
    EXPECT_NEAR(qAlpha(img.pixel(16, 16)), 128, 2);
}

TEST(GlyphPainterTest, ScalesByTheShorterSideFromTheTopLeft)
{
    // The scale is 32 / 24 in both images, so the wide one holds the same picture at its left and
    // 16 empty columns beside it.
    const QImage wide = render(Glyphs::sortHandle(), 0.0, Color::fromArgb32(0xFF000000), {48, 32}, Qt::transparent);
    const QImage square =
        render(Glyphs::sortHandle(), 0.0, Color::fromArgb32(0xFF000000), {32, 32}, Qt::transparent);
    EXPECT_EQ(wide.copy(0, 0, 32, 32), square);
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 48; ++x)
            ASSERT_EQ(qAlpha(wide.pixel(x, y)), 0) << x << "," << y;
    EXPECT_GT(qAlpha(square.pixel(16, int(12 * 32 / 24.0))), 200); // the middle bar at y 12 units
}

TEST(GlyphPainterTest, RepaintsOnlyForAnotherGlyphFillOrColour)
{
    const Color c = Color::fromArgb32(0xFF000000);
    const GlyphPainter base(Glyphs::check(), 0.5, c);
    // The argument is the earlier painter. Each later line changes exactly one property, so a
    // comparison that forgets one of them fails on its own line.
    EXPECT_FALSE(GlyphPainter(Glyphs::check(), 0.5, c).shouldRepaint(base));
    EXPECT_TRUE(GlyphPainter(Glyphs::cross(), 0.5, c).shouldRepaint(base));
    EXPECT_TRUE(GlyphPainter(Glyphs::check(), 0.6, c).shouldRepaint(base));
    EXPECT_TRUE(GlyphPainter(Glyphs::check(), 0.5, c.withAlpha(0.5)).shouldRepaint(base));
}

TEST(GlyphPainterTest, MalformedPathTextCostsOnlyThatShape)
{
    // The text ends after a line command without its coordinates. The line shape listed after it
    // must still be drawn, which shows that painting goes on past the broken one.
    static const Glyph broken(QStringLiteral("broken"),
                              {std::make_shared<GlyphPath>(GlyphRole::body, QStringLiteral("M1 1L")),
                               line({V{4, 12}, V{20, 12}})});
    const QImage img = render(broken, 1.0, Color::fromArgb32(0xFF000000), {24, 24}, Qt::transparent);
    // At full the line is 2.2 wide around y 12, so it covers this pixel row completely.
    EXPECT_GT(qAlpha(img.pixel(12, 12)), 200);
}

} // namespace
} // namespace vantor_ui
