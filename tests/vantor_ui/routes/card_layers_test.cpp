/*
 * Checks by pixel alpha that a card painted as two separate pieces, inside and outside, looks the
 * same as a single antialiased clip of the card. The same translucent colour goes into blank
 * images, which are then compared pixel by pixel with a small tolerance for rounding. A second
 * test checks that the inside piece stays within a given band.
 */
#include "vantor_ui/routes/card_layers.h"
#include "vantor_ui/shapes/app_shape.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantor_ui {
namespace {

QImage blankCardImage(double dpr)
{
    // The buffer is sized in device pixels, so a ratio of 2 gives 400 by 600, while painters still
    // draw in 200 by 300 logical units.
    QImage image(QSize(200, 300) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Loops over the size of a, so b must be at least as large. The position is written only when some
// pixel differs; for equal images it keeps the caller's value.
int largestAlphaDifference(const QImage& a, const QImage& b, QPoint* where)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
            if (d > worst) {
                worst = d;
                *where = QPoint(x, y);
            }
        }
    return worst;
}

struct CardCase {
    const char* name;
    QRectF card;
    // May exceed half the card's short side: one case uses 45 on a card 60 wide, where only 30
    // fits.
    double radius;
    double dpr;
};

const CardCase kCardCases[] = {
    {"square corners", QRectF(10, 12, 150, 260), 0.0, 2.0},
    {"rounded", QRectF(10, 12, 150, 260), 16.0, 2.0},
    {"rounded, one to one", QRectF(10, 12, 150, 260), 16.0, 1.0},
    {"radius beyond half the short side", QRectF(20, 40, 60, 200), 45.0, 2.0},
    {"tall enough for many bands", QRectF(0, 0, 200, 300), 30.0, 2.0},
};

// The pieces together paint what one clip of the whole card paints: no gap, no seam, no overlap.
TEST(CardLayersTest, InsideAndOutsidePiecesCoverExactlyTheCardAndTheRest)
{
    for (const CardCase& c : kCardCases) {
        SCOPED_TRACE(c.name);
        QImage reference = blankCardImage(c.dpr);
        QImage inside = blankCardImage(c.dpr);
        QImage outside = blankCardImage(c.dpr);
        // Half transparent on purpose: a pixel painted twice would come out above 128 and a gap
        // below it, whereas an opaque colour would hide the overlap.
        const QColor colour(0, 0, 0, 128);
        QRectF card;
        {
            QPainter p(&reference);
            // The aligned card is kept and passed to both pieces below, so all three images share
            // the same edges.
            card = alignedToDevicePixels(p, c.card);
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipPath(AppShape::all(c.radius).path(card));
            p.fillRect(QRectF(0, 0, 200, 300), colour);
        }
        {
            QPainter p(&inside);
            paintInsideCard(p, card, c.radius, QRectF(0, 0, 200, 300), CardFill::of(colour));
        }
        {
            QPainter p(&outside);
            paintOutsideCard(p, card, c.radius, QRectF(0, 0, 200, 300), CardFill::of(colour));
        }
        QPoint at;
        // Antialiased corner pixels may round differently by a step or two.
        EXPECT_LE(largestAlphaDifference(reference, inside, &at), 3) << "at " << at.x() << "," << at.y();
        // Inside plus outside is the whole picture once: every pixel at the colour's alpha.
        int worst = 0;
        // At a corner pixel the two pieces share the coverage: with 40 % inside, the alphas are
        // about 51 and 77, which add up to 128 again.
        for (int y = 0; y < inside.height(); ++y)
            for (int x = 0; x < inside.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(inside.pixel(x, y)) + qAlpha(outside.pixel(x, y)) - 128));
        EXPECT_LE(worst, 4);
    }
}

TEST(CardLayersTest, PiecesStayWithinTheGivenArea)
{
    QImage image = blankCardImage(2.0);
    QPainter p(&image);
    const QRectF card(10, 12, 150, 260);
    // The band runs from y 100 to 140, well inside the card's 12 to 272, so the band alone decides
    // where painting stops vertically.
    const QRectF within(0, 100, 200, 40);
    paintInsideCard(p, card, 16, within, CardFill::of(QColor(Qt::black)));
    p.end();
    // Pixel positions are device pixels, hence the doubling: x 100 is logical 50, inside the card.
    // Rows 99 and 141 lie just outside the band and row 120 in it.
    EXPECT_EQ(qAlpha(image.pixel(100, 2 * 99)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 2 * 120)), 255);
    EXPECT_EQ(qAlpha(image.pixel(100, 2 * 141)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2 * 5, 2 * 120)), 0); // left of the card
}

} // namespace
} // namespace vantor_ui
