/*
 * Keeps the process-wide animation switch and time factor, announcing changes through changed(),
 * and lets a scope override both temporarily.
 */
#include "vantor_ui/runtime/motion_policy.h"

#include "vantor_ui/runtime/assign.h"

#include "platform/runtime/common_print.h"

namespace vantor_ui {

MotionPolicy& MotionPolicy::instance()
{
    static MotionPolicy* policy = new MotionPolicy(); // lives for the process
    return *policy;
}

void MotionPolicy::setAnimationsEnabled(bool enabled)
{
    if (assignIfChanged(m_animationsEnabled, enabled))
        emit changed();
}

void MotionPolicy::setTimeDilation(double factor)
{
    // Written as a negation so that NaN is refused along with zero and negatives; FrameClock
    // divides by this factor.
    if (!(factor > 0.0)) {
        kolven::runtime::logWarning(QStringLiteral("ignored time dilation %1").arg(factor));
        return;
    }
    if (assignIfChanged(m_timeDilation, factor))
        emit changed();
}

Duration motionDuration(Duration d)
{
    return MotionPolicy::instance().animationsEnabled() ? d : Duration::zero();
}

// The initializers save the current settings before the body replaces them, so nested scopes
// unwind correctly when destroyed in reverse order.
ScopedMotionPolicy::ScopedMotionPolicy(bool animationsEnabled, double timeDilation)
    : m_enabled(MotionPolicy::instance().animationsEnabled()), m_dilation(MotionPolicy::instance().timeDilation())
{
    MotionPolicy::instance().setAnimationsEnabled(animationsEnabled);
    MotionPolicy::instance().setTimeDilation(timeDilation);
}

ScopedMotionPolicy::~ScopedMotionPolicy()
{
    MotionPolicy::instance().setAnimationsEnabled(m_enabled);
    MotionPolicy::instance().setTimeDilation(m_dilation);
}

} // namespace vantor_ui
