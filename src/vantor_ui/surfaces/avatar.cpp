/*
 * Paints a picture cropped to a circle, or an inset glyph on a filled circle while the image is
 * null, and works out the decode size that covers the circle.
 */
#include "vantor_ui/surfaces/avatar.h"

#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantor_ui {

Avatar::Avatar(const Glyph& placeholder, int diameter, QWidget* parent) : KitWidget(parent), m_placeholder(placeholder)
{
    setFixedSize(diameter, diameter);
}

void Avatar::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

QSize Avatar::decodeSize(QSize source) const
{
    // At width 40 and pixel ratio 2 the side is 80, so a 400 by 200 source takes the larger scale,
    // 0.4, and decodes at 160 by 80.
    const double side = std::ceil(devicePixelRatioF() * width());
    if (source.isEmpty())
        return {int(side), int(side)};
    // Scaled to cover: the shorter side fills the circle.
    const double scale = std::max(side / source.width(), side / source.height());
    return {int(std::ceil(source.width() * scale)), int(std::ceil(source.height() * scale))};
}

void Avatar::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect());
    QPainterPath circle;
    circle.addEllipse(box);
    const ColorScheme s = scheme();
    if (m_image.isNull()) {
        p.fillPath(circle, s.surfaceContainerHighest.toQColor());
        const double inset = box.width() * 0.22;
        paintGlyph(p, m_placeholder, box.adjusted(inset, inset, -inset, -inset), s.onSurfaceVariant);
        return;
    }
    p.setClipPath(circle);
    // The picture's centre part that covers the circle.
    const QSizeF source = m_image.size();
    // The largest centred square keeps the proportions: a 160 by 80 picture is cropped to 80 by 80
    // from x 40.
    const double side = std::min(source.width(), source.height());
    const QRectF crop((source.width() - side) / 2.0, (source.height() - side) / 2.0, side, side);
    p.drawImage(box, m_image, crop);
}

} // namespace vantor_ui
