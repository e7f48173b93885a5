/*
 * Fills its whole rect with one colour, skips painting when the alpha is zero, and lets mouse
 * events pass to the widgets beneath.
 */
#include "vantor_ui/glass/glass_veil.h"

#include "vantor_ui/runtime/assign.h"

#include <QPainter>

namespace vantor_ui {

GlassVeil::GlassVeil(Color color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassVeil::setColor(const Color& color)
{
    if (assignIfChanged(m_color, color))
        update();
}

void GlassVeil::paintEvent(QPaintEvent*)
{
    if (m_color.a <= 0.0)
        return;
    QPainter(this).fillRect(rect(), m_color.toQColor());
}

} // namespace vantor_ui
