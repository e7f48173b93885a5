// A pinned group header keeps its shadow as an image between frames: what it blits must match
// the layers drawn straight onto the frame, whatever the device-pixel phase, scale or shape.
#include "views/proxies/group_header_painter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::proxies;

namespace {

vantor_ui::ColorScheme shadowTestScheme(bool dark)
{
    vantor_ui::ColorScheme s;
    s.brightness = dark ? vantor_ui::Brightness::dark : vantor_ui::Brightness::light;
    // Opaque black: the strength of the shadow comes from the alpha that each layer sets, not from
    // this colour.
    s.shadow = vantor_ui::Color::fromArgb32(0xff000000);
    s.surface = vantor_ui::Color::fromArgb32(dark ? 0xff202124 : 0xfff4f4f6);
    s.onSurface = vantor_ui::Color::fromArgb32(dark ? 0xffe8e8ea : 0xff1b1b1f);
    s.onSurfaceVariant = s.onSurface;
    s.primary = vantor_ui::Color::fromArgb32(0xff3d5afe);
    return s;
}

QImage shadowTestCanvas(double dpr, bool dark)
{
    // The size is in device pixels while painting uses logical ones: 480 by 160 at a ratio of 1.5
    // is an image of 720 by 240. Setting the ratio below lets the same header rectangles serve all
    // the scales.
    QImage image(QSize(480, 160) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(dark ? QColor(0x30, 0x30, 0x34) : QColor(0xfa, 0xfa, 0xfc));
    return image;
}

// Gives the largest difference in a single channel of a single pixel, not an average, so one wrong
// pixel shows. Both images must have the same size and 32-bit pixels, because the loops take their
// bounds from the first.
int shadowLargestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            worst = std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
    }
    return worst;
}

} // namespace

TEST(GroupHeaderShadow, CachedShadowMatchesTheLayersDrawnDirectly)
{
    struct Case {
        double dpr;
        QRectF header;
        bool dark;
        double lift;
        bool unfoldCompleted;
        double floating;
    };
    // The positions differ in how they fall on the pixel grid: x 16.25 at a ratio of 2 is 32.5,
    // half a pixel off, while 20 at 1.5 is exactly 30. The last two also have a partial lift, and
    // the last is partly floating.
    const Case cases[] = {
        {2, QRectF(16, 24, 420, 70), false, 1.0, true, 1.0},
        {2, QRectF(16.25, 23.5, 420, 70), true, 1.0, true, 1.0},
        {1, QRectF(16.5, 24.3, 300, 64), false, 0.5, false, 1.0},
        {1.5, QRectF(20, 30, 400, 70), true, 0.3, true, 0.4},
    };
    QWidget context;
    // One painter serves both rounds, as the kept shadow images live in it; a new one per case
    // would have nothing to reuse.
    GroupHeaderPainter painter(&context);
    for (int round = 0; round < 2; ++round) {   // the second round is served from the cache
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " at " << c.header.x() << "," << c.header.y()
                                            << " lift " << c.lift << " round " << round);
            const vantor_ui::ColorScheme s = shadowTestScheme(c.dark);
            GroupHeaderLook look;
            look.name = QStringLiteral("Group");
            look.typeName = QStringLiteral("Selector");
            look.unfolded = true;
            look.unfoldCompleted = c.unfoldCompleted;
            look.floating = c.floating;
            look.lift = c.lift;
            look.iconStyle = models::ProxiesIconStyle::hidden;

            QImage cached = shadowTestCanvas(c.dpr, c.dark);
            {
                QPainter p(&cached);
                painter.paint(p, c.header, look, s, c.dark, vantor_ui::SurfaceLevel::page, 0);
            }

            // The same header without lift, over the shadow layers drawn straight onto the frame.
            QImage direct = shadowTestCanvas(c.dpr, c.dark);
            {
                QPainter p(&direct);
                p.setRenderHint(QPainter::Antialiasing);
                // Takes the radius from the painter and the same shape function, so the expected
                // shadow follows the header if its corners change.
                const vantor_ui::AppShape shape = headerShapeOf(painter.radius(), c.unfoldCompleted, c.floating);
                const QPainterPath outline = shape.path(c.header);
                for (const FloatingShadow& sh : floatingShadows(c.dark, c.lift)) {
                    const int steps = sh.blur > 8 ? 6 : 3;
                    // Builds the blur from outlines, widest first. With a blur of 12 and 6 steps
                    // they grow by 6, 5, 4, 3, 2 and 1 on each side. Near the header they lie on
                    // top of one another, so the shadow is darkest there and fades outwards.
                    for (int i = steps; i >= 1; --i) {
                        const double grow = sh.blur / 2 * i / steps;
                        const QPainterPath path =
                            shape.path(c.header.adjusted(-grow, -grow, grow, grow).translated(sh.offset));
                        // Each layer carries an equal part of the opacity. The header's own
                        // outline is cut out, so no shadow lies beneath it to show through where
                        // the header is translucent.
                        p.fillPath(path.subtracted(outline), s.shadow.withAlpha(sh.opacity / steps).toQColor());
                    }
                }
                // A lift of 0 keeps the painter from adding a shadow of its own to the one just
                // drawn by hand.
                GroupHeaderLook flat = look;
                flat.lift = 0;
                painter.paint(p, c.header, flat, s, c.dark, vantor_ui::SurfaceLevel::page, 0);
            }
            // A third image without a shadow is the control. If the layers drew nothing, the other
            // two images could agree and the comparison would prove nothing.
            QImage bare = shadowTestCanvas(c.dpr, c.dark);
            {
                QPainter p(&bare);
                GroupHeaderLook flat = look;
                flat.lift = 0;
                painter.paint(p, c.header, flat, s, c.dark, vantor_ui::SurfaceLevel::page, 0);
            }
            // The shadow shows well above the tolerance, and compositing its layers into the image
            // first rounds differently by a few steps, no more.
            ASSERT_GT(shadowLargestDifference(direct, bare), 8);
            EXPECT_LE(shadowLargestDifference(cached, direct), 4);
        }
    }
}
