#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QPainterPath>

#include <functional>

class QPainter;

namespace vantor_ui {

class Glyph;
namespace shapes {
class RoundedPolygon;
} // namespace shapes

// Fills a path drawn in the unit square (a polygon's outline) over box, turned by rotation
// (radians) about the box's centre.
void paintUnitShape(QPainter& p, const QPainterPath& unitPath, const QRectF& box, const Color& color, double rotation = 0);

// A polygon badge of a fixed size with an optional glyph centred on it. UI thread only.
class ShapeBadge final : public KitWidget {
    Q_OBJECT
public:
    // Shape and colours that follow the theme or a state: asked at every paint.
    struct Look {
        const shapes::RoundedPolygon* shape = nullptr;
        Color color;
        Color glyphColor;
    };

    ShapeBadge(const shapes::RoundedPolygon* shape, Color color, double size, const Glyph* glyph = nullptr,
               Color glyphColor = {}, double glyphSize = 0, QWidget* parent = nullptr);
    void set(const shapes::RoundedPolygon* shape, Color color, Color glyphColor);
    void setLook(std::function<Look(QWidget*)> look);
    void setRotation(double radians);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setShape(const shapes::RoundedPolygon* shape);

    const shapes::RoundedPolygon* m_shape = nullptr;
    QPainterPath m_path;
    Color m_color;
    double m_size;
    const Glyph* m_glyph;
    Color m_glyphColor;
    double m_glyphSize;
    double m_rotation = 0;
    std::function<Look(QWidget*)> m_look;
};

} // namespace vantor_ui
