#include "vantor_ui/glass/glass_veil.h"

#include <QPainter>

namespace vantor_ui {

GlassVeil::GlassVeil(Color color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassVeil::setColor(const Color& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

Color GlassVeil::over(const Color& c, const Color& below)
{
    const double a = c.a + below.a * (1.0 - c.a);
    if (a <= 0.0)
        return {};
    auto mix = [&](double top, double bottom) { return (top * c.a + bottom * below.a * (1.0 - c.a)) / a; };
    return Color{a, mix(c.r, below.r), mix(c.g, below.g), mix(c.b, below.b)};
}

void GlassVeil::paintEvent(QPaintEvent*)
{
    if (m_color.a <= 0.0)
        return;
    QPainter(this).fillRect(rect(), m_color.toQColor());
}

} // namespace vantor_ui
