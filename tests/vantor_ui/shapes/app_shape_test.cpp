#include "vantor_ui/shapes/app_shape.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

TEST(AppShapeTest, OutlineAndHitTesting)
{
    const QRectF rect(0, 0, 100, 60);
    const AppShape shape = AppShape::all(20);
    EXPECT_EQ(shape.path(rect).boundingRect(), rect);
    struct Case {
        QPointF point;
        bool inside;
    };
    const Case cases[] = {
        {{50, 30}, true}, {{1, 1}, false}, {{99, 59}, false}, {{1, 30}, true}, {{50, 0.5}, true},
        {{6, 6}, true},    // at the diagonal the corner is the circle of radius 20
        {{5.5, 5.5}, false},
        {{17.5, 0.3}, false}, // a circular corner would hold this; the superellipse bends earlier
        {{-1, 30}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape.contains(rect, c.point), c.inside) << c.point.x() << "," << c.point.y();

    // Hit testing agrees with what a fill paints.
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        shape.fill(p, rect, Qt::black);
    }
    int mismatches = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            if (alpha == 0 || alpha == 255)
                mismatches += (alpha == 255) != shape.contains(rect, QPointF(x + 0.5, y + 0.5));
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(AppShapeTest, RadiiInsetsAndStrokes)
{
    const QRectF rect(0, 0, 100, 60);
    const AppShape top = AppShape::vertical(24, 0);
    EXPECT_FALSE(top.contains(rect, {0.5, 0.5}));
    EXPECT_TRUE(top.contains(rect, {0.5, 59.5})); // the bottom corners stay square
    EXPECT_TRUE(AppShape::all(0).contains(rect, {0.2, 0.2}));

    EXPECT_EQ(cornerExtent(10, 100), 16.0); // the corner starts bending 1.6 radii from the corner
    EXPECT_EQ(cornerExtent(40, 60), 30.0);  // never past the middle of the shorter side

    const AppShape shape = AppShape::all(20);
    EXPECT_EQ(shape.insetPath(rect, 2).boundingRect(), rect.adjusted(2, 2, -2, -2));
    EXPECT_EQ(shape.insetPath(rect, -3).boundingRect(), rect.adjusted(-3, -3, 3, 3));
    EXPECT_EQ(AppRadius::all(20).offset(-2), AppRadius::all(18));
    EXPECT_EQ(AppRadius::vertical(24, 0).offset(4), AppRadius::vertical(28, 0)); // square corners stay square
    EXPECT_EQ(AppRadius::all(1).offset(-3), AppRadius::all(0));

    struct StrokeCase {
        StrokeAlign align;
        QRectF centreLine;
    };
    const StrokeCase strokes[] = {
        {StrokeAlign::inside, rect.adjusted(1, 1, -1, -1)},
        {StrokeAlign::center, rect},
        {StrokeAlign::outside, rect.adjusted(-1, -1, 1, 1)},
    };
    for (const StrokeCase& s : strokes)
        EXPECT_EQ(shape.strokePath(rect, 2, s.align).boundingRect(), s.centreLine);
    EXPECT_TRUE(shape.path(QRectF()).isEmpty());
}

} // namespace
} // namespace vantor_ui
