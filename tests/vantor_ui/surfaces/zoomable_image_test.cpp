/*
 * Checks the picture view's geometry through the rectangle and zoom it reports. Each test gives
 * the view a fixed size and a picture, and two go on to drive it by zoom calls or mouse events.
 * The widget is never shown, so the geometry has to follow from resize() and setImage() without a
 * paint.
 */
#include "vantor_ui/surfaces/zoomable_image.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

TEST(ZoomableImage, ALargePictureFitsWholeAndASmallOneKeepsItsSize)
{
    ZoomableImage view;
    view.resize(400, 300);
    // The scale is min(400 / 800, 300 / 300) = 0.5, which gives 400 by 150 and a top margin of
    // (300 - 150) / 2 = 75. The smaller picture below stays at scale 1 and is only centred.
    view.setImage(picture(800, 300));
    EXPECT_EQ(view.imageRect(), QRectF(0, 75, 400, 150));
    view.setImage(picture(100, 50));
    EXPECT_EQ(view.imageRect(), QRectF(150, 125, 100, 50));
}

TEST(ZoomableImage, ZoomKeepsThePointUnderTheAnchorAndStaysWithinItsRange)
{
    ZoomableImage view;
    view.resize(400, 300);
    view.setImage(picture(400, 300));
    const QPointF anchor(300, 200);
    const auto pictureAt = [&](QPointF p) {
        const QRectF r = view.imageRect();
        return QPointF((p.x() - r.left()) / r.width(), (p.y() - r.top()) / r.height());
    };
    // The anchor sits at 3/4 of the width and 2/3 of the height. At zoom 2 the picture is 800 by
    // 600, so its corner has to move to (-300, -200).
    const QPointF before = pictureAt(anchor);
    view.zoomAbout(2.0, anchor);
    EXPECT_DOUBLE_EQ(view.zoom(), 2.0);
    EXPECT_NEAR(pictureAt(anchor).x(), before.x(), 1e-9);
    EXPECT_NEAR(pictureAt(anchor).y(), before.y(), 1e-9);
    view.zoomAbout(100.0, anchor);
    EXPECT_DOUBLE_EQ(view.zoom(), ZoomableImage::kMaxZoom);
    // Back to whole: centred again, no gap left by the pan.
    view.zoomAbout(0.1, anchor);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    EXPECT_EQ(view.imageRect(), QRectF(0, 0, 400, 300));
}

TEST(ZoomableImage, ADoubleClickTogglesTwiceTheWholeSize)
{
    ZoomableImage view;
    view.resize(400, 300);
    view.setImage(picture(400, 300));
    const auto doubleClick = [&] {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(200, 150), view.mapToGlobal(QPointF(200, 150)), Qt::LeftButton,
                      Qt::LeftButton, {});
        // sendEvent() delivers before it returns, so the zoom can be read straight after.
        QApplication::sendEvent(&view, &e);
    };
    doubleClick();
    EXPECT_DOUBLE_EQ(view.zoom(), 2.0);
    doubleClick();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
}

} // namespace
} // namespace vantor_ui
