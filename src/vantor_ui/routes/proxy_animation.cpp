/*
 * Forwards the value, status and signals of a replaceable parent animation, so listeners can stay
 * connected to one object across swaps.
 */
#include "vantor_ui/routes/proxy_animation.h"

namespace vantor_ui {

ProxyAnimation::ProxyAnimation(double fallback, QObject* owner) : Animation(owner), m_fallback(fallback) {}

double ProxyAnimation::value() const
{
    return m_parent ? m_parent->value() : m_fallback;
}

AnimationStatus ProxyAnimation::status() const
{
    return m_parent ? m_parent->status() : AnimationStatus::dismissed;
}

void ProxyAnimation::setParentAnimation(Animation* parent)
{
    if (parent == m_parent)
        return;
    // Both are read through m_parent, so they must be taken before it changes. The old connections
    // also go first, or the former parent would keep signalling here.
    const double oldValue = value();
    const AnimationStatus oldStatus = status();
    disconnect(m_value);
    disconnect(m_status);
    m_parent = parent;
    if (parent) {
        m_value = connect(parent, &Animation::valueChanged, this, &Animation::valueChanged);
        m_status = connect(parent, &Animation::statusChanged, this, &Animation::statusChanged);
    }
    if (status() != oldStatus)
        emit statusChanged(status());
    if (value() != oldValue)
        emit valueChanged();
}

} // namespace vantor_ui
