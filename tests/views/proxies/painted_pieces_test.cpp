#include "vantor_ui/shapes/app_shape.h"
#include "views/proxies/painted_pieces.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kolven::views::proxies;

namespace {

int largestChannelGap(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

// A bordered rounded card through the cache, its rim blended and its inside filled, must come
// out as drawn directly: at every quarter-pixel phase of a scale-2 device, from a fresh piece
// and from a kept one, with fewer slots than phases so pieces are also dropped and drawn again.
TEST(PaintedPieces, BlitsMatchDirectDrawingAtEveryPhase)
{
    PaintedPieces pieces(6);
    const vantor_ui::AppShape shape = vantor_ui::AppShape::all(12);
    const QColor fill(40, 120, 200);
    for (int pass = 0; pass < 2; ++pass)
        for (int step = 0; step < 16; ++step) {
            const QRectF rect(10 + 0.125 * (step % 4), 8 + 0.125 * (step / 4), 90, 50);
            auto draw = [&](QPainter& q) {
                q.setRenderHint(QPainter::Antialiasing);
                shape.fill(q, rect, fill);
                q.setPen(QPen(QColor(20, 20, 20, 160), 1.5));
                q.setBrush(Qt::NoBrush);
                q.drawPath(shape.insetPath(rect, 0.75));
            };
            QImage direct(240, 160, QImage::Format_ARGB32_Premultiplied);
            direct.setDevicePixelRatio(2);
            direct.fill(QColor(250, 250, 245));
            QImage cached = direct;
            {
                QPainter p(&direct);
                draw(p);
            }
            {
                QPainter p(&cached);
                p.setRenderHint(QPainter::Antialiasing);
                ASSERT_TRUE(pieces.paint(p, rect, {0, 1, 0, 0, {}}, draw,
                                         PaintedPieces::Solid{fill, 1.5, vantor_ui::cornerExtent(12, 50)}));
            }
            SCOPED_TRACE("pass " + std::to_string(pass) + " phase " + std::to_string(step));
            EXPECT_LE(largestChannelGap(direct, cached), 2);
        }
    EXPECT_EQ(pieces.size(), 6);

    // A rotated painter cannot take a piece: the caller draws directly.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.rotate(30);
    EXPECT_FALSE(pieces.paint(p, QRectF(0, 0, 10, 10), {1, 0, 0, 0, {}}, [](QPainter&) {}));
}
