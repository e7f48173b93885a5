/*
 * Moves a number over time from ticker callbacks, either along a curve of fixed length or by a
 * spring simulation. Each tick computes the value from the elapsed time, stops the ticker at the
 * end, and then calls the update callback.
 */
#include "vantor_ui/runtime/simple_animation.h"

#include <algorithm>

namespace vantor_ui {

SimpleAnimation::SimpleAnimation() : m_ticker([this](Duration elapsed) { tick(elapsed); }) {}

void SimpleAnimation::start(Callback onUpdate, double from, double to, Duration duration, CurveRef curve)
{
    m_onUpdate = std::move(onUpdate);
    m_ticker.stop(true);
    m_from = from;
    m_to = to;
    m_value = from;
    m_duration = motionDuration(duration);
    m_curve = curve ? std::move(curve) : Curves::linear();
    // Also taken when animations are off, as motionDuration then returns zero. The callback runs
    // inside start, and tick never divides by a zero duration.
    if (m_duration <= Duration::zero()) {
        m_value = to;
        if (m_onUpdate)
            m_onUpdate();
        return;
    }
    m_ticker.start();
}

void SimpleAnimation::change(double to, Duration duration, CurveRef curve)
{
    start(m_onUpdate, m_value, to, duration, std::move(curve));
}

void SimpleAnimation::stop()
{
    m_ticker.stop(true);
}

void SimpleAnimation::tick(Duration elapsed)
{
    // At 50 ms of 200 ms, t is 0.25; going from 10 to 20 on a linear curve gives 12.5.
    const double t = std::clamp(seconds(elapsed) / seconds(m_duration), 0.0, 1.0);
    m_value = t >= 1.0 ? m_to : m_from + (m_to - m_from) * m_curve->transform(t);
    // Stopped before the callback, so that the callback may start a new run.
    if (t >= 1.0)
        m_ticker.stop();
    if (m_onUpdate)
        m_onUpdate();
}

SpringValue::SpringValue(double value, Callback onUpdate)
    : m_onUpdate(std::move(onUpdate)), m_value(value), m_target(value),
      m_ticker([this](Duration elapsed) { tick(elapsed); })
{
}

void SpringValue::jumpTo(double value)
{
    m_ticker.stop(true);
    m_simulation.reset();
    m_value = value;
    m_target = value;
    m_velocity = 0.0;
    if (m_onUpdate)
        m_onUpdate();
}

void SpringValue::springTo(double target, const SpringDescription& spring, std::optional<double> velocity,
                           Tolerance tolerance)
{
    // Repeating the target changes nothing while the value is moving there or has arrived; an
    // explicit velocity always gets past this check.
    if (target == m_target && !velocity && (isAnimating() || m_value == target))
        return;
    if (!MotionPolicy::instance().animationsEnabled()) {
        jumpTo(target);
        return;
    }
    m_target = target;
    // Without a given velocity the current one carries over, so retargeting in mid-motion causes
    // no jump in speed.
    m_simulation.emplace(spring, m_value, target, velocity.value_or(m_velocity), tolerance, true);
    if (isAnimating()) {
        // Continue on the running ticker: the new motion's clock starts now.
        m_simulationStart = m_lastElapsed;
    } else {
        m_simulationStart = Duration::zero();
        m_lastElapsed = Duration::zero();
        m_ticker.start();
    }
}

void SpringValue::tick(Duration elapsed)
{
    m_lastElapsed = elapsed;
    if (!m_simulation) {
        m_ticker.stop();
        return;
    }
    // If the target changed at 300 ms elapsed, a tick at 316 ms evaluates the new simulation at
    // 0.016 s.
    const double t = seconds(elapsed - m_simulationStart);
    m_value = m_simulation->x(t);
    m_velocity = m_simulation->dx(t);
    if (m_simulation->isDone(t)) {
        // Lands exactly on the target, since the simulation may finish slightly off it.
        m_value = m_target;
        m_velocity = 0.0;
        m_simulation.reset();
        m_ticker.stop();
    }
    if (m_onUpdate)
        m_onUpdate();
}

} // namespace vantor_ui
