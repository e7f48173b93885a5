/*
 * Implements constant, curved and reversed animations. The curved and reversed ones store no value
 * of their own: they compute it from the parent on each read and pass on its signals. The curved
 * one also remembers the direction in which a run began, which selects its curve.
 */
#include "vantor_ui/runtime/animation.h"

namespace vantor_ui {

Animation* ConstantAnimation::alwaysComplete()
{
    // Shared and not deleted here, so callers must not delete it; it stays valid during static
    // destruction.
    static ConstantAnimation* a = new ConstantAnimation(1.0, AnimationStatus::completed);
    return a;
}

Animation* ConstantAnimation::alwaysDismissed()
{
    static ConstantAnimation* a = new ConstantAnimation(0.0, AnimationStatus::dismissed);
    return a;
}

CurvedAnimation::CurvedAnimation(Animation* parent, CurveRef curve, CurveRef reverseCurve, QObject* owner)
    : Animation(owner), m_parent(parent), m_curve(std::move(curve)), m_reverseCurve(std::move(reverseCurve))
{
    if (!parent)
        return;
    // The parent may already be running, so its direction is taken now instead of at the next
    // signal.
    track(parent->status());
    connect(parent, &Animation::valueChanged, this, &Animation::valueChanged);
    connect(parent, &Animation::statusChanged, this, [this](AnimationStatus s) {
        // Tracking comes before the signal, so a listener reading value() already gets the right
        // curve.
        track(s);
        emit statusChanged(s);
    });
}

void CurvedAnimation::track(AnimationStatus s)
{
    // Only rest clears the direction. A run going forward, then reverse, keeps forward until it
    // reaches an end.
    if (s == AnimationStatus::dismissed || s == AnimationStatus::completed)
        m_direction.reset();
    else if (!m_direction)
        m_direction = s;
}

double CurvedAnimation::value() const
{
    if (!m_parent)
        return 0.0;
    const double t = m_parent->value();
    // A forward run turned back at 0.4 still uses m_curve, so its value continues from the same
    // point.
    const bool useForward = !m_reverseCurve || m_direction.value_or(m_parent->status()) != AnimationStatus::reverse;
    const CurveRef& active = useForward ? m_curve : m_reverseCurve;
    if (!active)
        return t;
    return active->transform(t);
}

ReverseAnimation::ReverseAnimation(Animation* parent, QObject* owner) : Animation(owner), m_parent(parent)
{
    if (!parent)
        return;
    connect(parent, &Animation::valueChanged, this, &Animation::valueChanged);
    // Sends the mirrored status, so the parent's signal cannot be connected straight through.
    connect(parent, &Animation::statusChanged, this, [this] { emit statusChanged(status()); });
}

AnimationStatus ReverseAnimation::status() const
{
    return m_parent ? reversed(m_parent->status()) : AnimationStatus::completed;
}

AnimationStatus reversed(AnimationStatus status)
{
    switch (status) {
    case AnimationStatus::forward:
        return AnimationStatus::reverse;
    case AnimationStatus::reverse:
        return AnimationStatus::forward;
    case AnimationStatus::completed:
        return AnimationStatus::dismissed;
    case AnimationStatus::dismissed:
        return AnimationStatus::completed;
    }
    return AnimationStatus::dismissed;
}

} // namespace vantor_ui
