/*
 * Shows a picture fitted to the view and lets the user zoom and drag it. The state is a zoom
 * factor, where 1 is the fitted size, and an offset of the picture's centre from the view's
 * centre. Wheel, pinch and double click all go through zoomAbout, dragging changes the offset
 * directly, and both end in clampOffset before imageRect turns the state into the painted
 * rectangle.
 */
#include "vantor_ui/surfaces/zoomable_image.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

ZoomableImage::ZoomableImage(QWidget* parent) : KitWidget(parent)
{
    setMouseTracking(false);
    grabGesture(Qt::PinchGesture);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ZoomableImage::setImage(QImage image)
{
    m_image = std::move(image);
    m_zoom = 1.0;
    m_offset = {};
    update();
}

double ZoomableImage::fitScale() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return 1.0;
    // Uses the size in logical pixels, so a picture 400 pixels wide with a device pixel ratio of 2
    // counts as 200. A picture of 2000 by 1000 in a view of 800 by 600 gives the smaller of 0.4
    // and 0.6.
    const QSizeF picture = m_image.deviceIndependentSize();
    // Small pictures stay at their own size; large ones fit the view.
    return std::min({1.0, width() / picture.width(), height() / picture.height()});
}

QRectF ZoomableImage::imageRect() const
{
    if (m_image.isNull())
        return {};
    const QSizeF size = m_image.deviceIndependentSize() * (fitScale() * m_zoom);
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
    return QRectF(centre - QPointF(size.width() / 2.0, size.height() / 2.0), size);
}

void ZoomableImage::clampOffset()
{
    // The picture never leaves a gap on a side where it is larger than the view.
    const QSizeF size = m_image.deviceIndependentSize() * (fitScale() * m_zoom);
    // A picture shown at 1600 by 800 in a view of 800 by 600 may move 400 sideways and 100 up or
    // down. On a side that fits, the slack is 0, which centres it.
    const double slackX = std::max(0.0, (size.width() - width()) / 2.0);
    const double slackY = std::max(0.0, (size.height() - height()) / 2.0);
    m_offset.setX(std::clamp(m_offset.x(), -slackX, slackX));
    m_offset.setY(std::clamp(m_offset.y(), -slackY, slackY));
}

void ZoomableImage::zoomAbout(double zoom, QPointF anchor)
{
    if (m_image.isNull())
        return;
    const double next = std::clamp(zoom, 1.0, kMaxZoom);
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
    // The point under the anchor stays under it.
    m_offset += (anchor - centre) * (1.0 - next / m_zoom);
    // Set only after the offset, which needs the old zoom, and before clampOffset, which needs the
    // new one.
    m_zoom = next;
    clampOffset();
    update();
}

void ZoomableImage::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), m_image);
}

void ZoomableImage::wheelEvent(QWheelEvent* e)
{
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0.0)
        return;
    // One wheel notch is 120 units and multiplies the zoom by 1.25; smaller steps from a touchpad
    // scale in proportion.
    zoomAbout(m_zoom * std::pow(1.25, steps), e->position());
    e->accept();
}

void ZoomableImage::mousePressEvent(QMouseEvent* e)
{
    // At zoom 1 the whole picture fits the view, so there is nothing to drag.
    if (e->button() == Qt::LeftButton && m_zoom > 1.0) {
        m_dragFrom = e->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void ZoomableImage::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragFrom)
        return;
    m_offset += e->position() - *m_dragFrom;
    // The start moves along even when the offset is clamped, so a drag past the edge responds at
    // once when it turns back.
    m_dragFrom = e->position();
    clampOffset();
    update();
}

void ZoomableImage::mouseReleaseEvent(QMouseEvent*)
{
    m_dragFrom.reset();
    unsetCursor();
}

void ZoomableImage::mouseDoubleClickEvent(QMouseEvent* e)
{
    zoomAbout(m_zoom > 1.0 ? 1.0 : 2.0, e->position());
}

bool ZoomableImage::event(QEvent* e)
{
    if (e->type() == QEvent::Gesture) {
        auto* gesture = static_cast<QGestureEvent*>(e);
        if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
            // The factor is the change since the last gesture update, so it multiplies the current
            // zoom.
            zoomAbout(m_zoom * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            return true;
        }
    }
    return KitWidget::event(e);
}

void ZoomableImage::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    // The fitted size depends on the view, so an offset allowed before the resize may now leave a
    // gap.
    clampOffset();
}

} // namespace vantor_ui
