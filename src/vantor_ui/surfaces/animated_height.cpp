#include "vantor_ui/surfaces/animated_height.h"

#include <QResizeEvent>

#include <cmath>

namespace vantor_ui {

AnimatedHeight::AnimatedHeight(QWidget* child, Duration duration, CurveRef curve, HeightOf heightOf, QWidget* parent)
    : QWidget(parent), m_child(child), m_duration(duration), m_curve(std::move(curve)), m_heightOf(std::move(heightOf))
{
    m_child->setParent(this);
    // Not fixed: a fixed height caps the box at the hint, taken at a width it has not got yet.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_motion.start({}, 1.0, 1.0, Duration::zero());
}

int AnimatedHeight::targetAt(int width) const
{
    if (m_heightOf)
        return m_heightOf(width);
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
}

int AnimatedHeight::heightForWidth(int width) const
{
    const double to = targetAt(width);
    if (!m_motion.animating())
        return int(to);
    return int(std::round(m_from + (to - m_from) * m_motion.value()));
}

QSize AnimatedHeight::sizeHint() const
{
    const QSize child = m_child->sizeHint();
    return {child.width(), heightForWidth(width() > 0 ? width() : child.width())};
}

QSize AnimatedHeight::minimumSizeHint() const
{
    return {m_child->minimumSizeHint().width(), 0};
}

void AnimatedHeight::refit(bool animated)
{
    const double shown = height();
    if (animated && isVisible() && width() > 0 && targetAt(width()) != int(shown)) {
        m_from = shown;
        // Ticks only ask the layout again; the eased fraction runs from 0 to 1.
        m_motion.start([this] { capHeight(); }, 0.0, 1.0, m_duration, m_curve);
    } else {
        m_motion.stop();
        m_motion.start({}, 1.0, 1.0, Duration::zero());
    }
    capHeight();
    resizeEvent(nullptr);
}

void AnimatedHeight::capHeight()
{
    // A layout with room to spare would stretch the box past the child: held at the height shown.
    if (width() > 0) {
        const int h = std::max(heightForWidth(width()), 0);
        if (maximumHeight() != h)
            setMaximumHeight(h);
    }
    updateGeometry();
}

void AnimatedHeight::resizeEvent(QResizeEvent*)
{
    // The child stands at its own full height from the top; the box shows what fits.
    m_child->setGeometry(0, 0, width(), std::max(targetAt(width()), 0));
    if (!m_motion.animating() && width() > 0 && maximumHeight() != std::max(targetAt(width()), 0))
        capHeight();
}

} // namespace vantor_ui
