/*
 * Paints a polygon and an optional glyph into a fixed-size square widget. The polygon becomes a
 * path only when its pointer changes, and painting maps that path onto the box with a painter
 * transform. When a look callback is set, its answer overwrites the stored shape and colours at
 * the start of every paint, so values given through set() last only until then.
 */
#include "vantor_ui/surfaces/shape_badge.h"

#include "vantor_ui/shapes/rounded_polygon.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>

#include <cmath>

namespace vantor_ui {

void paintUnitShape(QPainter& p, const QPainterPath& unitPath, const QRectF& box, const Color& color, double rotation)
{
    p.save();
    // Transforms reach the path in reverse order of these calls: it is centred on the origin,
    // scaled, turned, then moved to the box's centre. With a 40 by 40 box at (0, 0) and no
    // rotation, the unit corner (1, 1) becomes (0.5, 0.5), (20, 20) and finally (40, 40).
    p.translate(box.center());
    p.rotate(rotation * 180.0 / M_PI);
    p.scale(box.width(), box.height());
    p.translate(-0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color.toQColor());
    p.drawPath(unitPath);
    p.restore();
}

ShapeBadge::ShapeBadge(const shapes::RoundedPolygon* shape, Color color, double size, const Glyph* glyph,
                       Color glyphColor, double glyphSize, QWidget* parent)
    : KitWidget(parent), m_color(color), m_size(size), m_glyph(glyph), m_glyphColor(glyphColor), m_glyphSize(glyphSize)
{
    setShape(shape);
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void ShapeBadge::setShape(const shapes::RoundedPolygon* shape)
{
    // The polygon is read only here; later the pointer serves just for comparison and the null
    // check, so a polygon altered in place keeps its old path.
    if (assignIfChanged(m_shape, shape))
        m_path = shape ? shape->toPath() : QPainterPath();
}

void ShapeBadge::set(const shapes::RoundedPolygon* shape, Color color, Color glyphColor)
{
    setShape(shape);
    m_color = color;
    m_glyphColor = glyphColor;
    update();
}

void ShapeBadge::setLook(std::function<Look(QWidget*)> look)
{
    m_look = std::move(look);
    update();
}

void ShapeBadge::setRotation(double radians)
{
    m_rotation = radians;
    update();
}

QSize ShapeBadge::sizeHint() const
{
    return {int(std::ceil(m_size)), int(std::ceil(m_size))};
}

void ShapeBadge::paintEvent(QPaintEvent*)
{
    if (m_look) {
        const Look look = m_look(this);
        setShape(look.shape);
        m_color = look.color;
        m_glyphColor = look.glyphColor;
    }
    vantor_ui::SmoothPainter p(this);
    const QRectF box(0, 0, m_size, m_size);
    if (m_shape)
        paintUnitShape(p, m_path, box, m_color, m_rotation);
    if (m_glyph) {
        // A glyph size of zero or less means half the badge: a badge of 40 gets a glyph of 20 at
        // (10, 10).
        const double g = m_glyphSize > 0 ? m_glyphSize : m_size / 2;
        paintGlyph(p, *m_glyph, QRectF(box.center().x() - g / 2, box.center().y() - g / 2, g, g), m_glyphColor, 0.0);
    }
}

} // namespace vantor_ui
