/*
 * Paints the expand triangle at an angle that follows an animation controller. setExpanded() runs
 * the controller forward or back, its value changes ask for repaints, and paintEvent() reads the
 * angle through turns().
 */
#include "vantor_ui/glyphs/expand_icon.h"

#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyph_painter.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>

#include <chrono>
#include <cmath>

namespace vantor_ui {

ExpandIcon::ExpandIcon(bool expanded, QWidget* parent)
    : KitWidget(parent),
      m_expanded(expanded),
      m_controller(std::make_unique<AnimationController>(std::chrono::milliseconds(200), nullptr, 0.0, 1.0,
                                                         expanded ? 1.0 : 0.0))
{
    connect(m_controller.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
}

ExpandIcon::~ExpandIcon() = default;

void ExpandIcon::setExpanded(bool expanded)
{
    // Repeating the current state leaves a running animation alone.
    if (!assignIfChanged(m_expanded, expanded))
        return;
    if (expanded)
        m_controller->forward();
    else
        m_controller->reverse();
}

double ExpandIcon::turnsAt(double controllerValue)
{
    // The value is limited to 0..1 before easing; an eased 1 gives 0.5 turns, which paintEvent()
    // makes 180 degrees.
    return 0.5 * Curves::legacy()->transform(std::clamp(controllerValue, 0.0, 1.0));
}

double ExpandIcon::turns() const
{
    return turnsAt(m_controller->value());
}

QSize ExpandIcon::sizeHint() const
{
    const double s = IconTheme::of(const_cast<ExpandIcon*>(this), false).size.value_or(24.0);
    // Rounded up so a fractional size still fits: 20.5 asks for 21.
    const int side = int(std::ceil(s));
    return {side, side};
}

void ExpandIcon::paintEvent(QPaintEvent*)
{
    const GlyphIconLook l = resolveGlyphIcon(1.0, std::nullopt, std::nullopt, IconTheme::of(this), scheme().onSurface);
    vantor_ui::SmoothPainter p(this);
    // Applied to the glyph in reverse order: its middle moves to the origin, it turns there, then
    // goes to the widget's centre. Without the last shift it would turn about its corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(turns() * 360.0);
    p.translate(-l.size / 2, -l.size / 2);
    GlyphPainter(Glyphs::expandTriangle(), l.fill, l.color).paint(p, QSizeF(l.size, l.size));
}

} // namespace vantor_ui
