/*
 * Evaluates damped spring motion in closed form. The SpringSimulation constructor picks one of
 * three solutions from the spring's coefficients and stores its constants; offset() and speed()
 * evaluate that solution, and x(), dx() and isDone() build on those two. Queries change no state,
 * so times may be asked for in whatever order. settlingTime() and SpringCurve both run such a
 * simulation from 0 to 1.
 */
#include "vantor_ui/runtime/spring.h"

#include <cmath>
#include <numbers>

namespace vantor_ui {

SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio)
{
    return SpringDescription{mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

SpringDescription SpringDescription::withDurationAndBounce(std::chrono::milliseconds duration, double bounce)
{
    const double seconds = static_cast<double>(duration.count()) / 1000.0;
    const double mass = 1.0;
    // The duration is the period the spring would have without damping, so 500 ms gives (2π /
    // 0.5)², about 157.9. It must not be zero, since its square divides here.
    const double stiffness = 4.0 * std::numbers::pi * std::numbers::pi * mass / (seconds * seconds);
    // A bounce of 0.25 gives ratio 0.75, which overshoots; -0.2 gives 1 / 0.8 = 1.25, which creeps
    // in. Bounce must stay above -1, where the divisor reaches zero.
    const double ratio = bounce > 0.0 ? 1.0 - bounce : 1.0 / (1.0 + bounce);
    return SpringDescription{mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

double SpringDescription::dampingRatio() const
{
    return damping / (2.0 * std::sqrt(mass * stiffness));
}

SpringSimulation::SpringSimulation(const SpringDescription& spring, double start, double end, double velocity,
                                   Tolerance tolerance, bool snapToEnd)
    : Simulation(tolerance), m_end(end), m_snapToEnd(snapToEnd)
{
    const double distance = start - end;
    const double m = spring.mass;
    const double c = spring.damping;
    const double k = spring.stiffness;
    // The discriminant of m r² + c r + k = 0. With mass 1 and stiffness 100, damping 20 gives 0
    // (critical), 25 gives 225 (overdamped, roots -20 and -5) and 10 gives -300 (underdamped).
    const double cmk = c * c - 4.0 * m * k;
    // A ratio of exactly 1 rarely survives floating point (2·sqrt(k) squared is not 4k), and the
    // under- and overdamped forms lose precision near it, so near-critical counts as critical.
    const double scale = c * c + 4.0 * m * k;
    if (std::abs(cmk) <= 1e-12 * scale) {
        m_type = SpringType::criticallyDamped;
        m_r1 = -c / (2.0 * m);
        m_c1 = distance;
        // Solves for the initial speed: the derivative at time 0 is r1 * c1 + c2, which must equal
        // velocity.
        m_c2 = velocity - m_r1 * distance;
    } else if (cmk > 0.0) {
        m_type = SpringType::overDamped;
        m_r1 = (-c - std::sqrt(cmk)) / (2.0 * m);
        m_r2 = (-c + std::sqrt(cmk)) / (2.0 * m);
        // Follows from c1 + c2 = distance and r1 * c1 + r2 * c2 = velocity. The roots are distinct
        // here because the near-critical case was taken above.
        m_c2 = (velocity - m_r1 * distance) / (m_r2 - m_r1);
        m_c1 = distance - m_c2;
    } else {
        m_type = SpringType::underDamped;
        m_w = std::sqrt(4.0 * m * k - c * c) / (2.0 * m);
        m_r1 = -c / (2.0 * m);
        m_c1 = distance;
        m_c2 = (velocity - m_r1 * distance) / m_w;
    }
}

double SpringSimulation::offset(double t) const
{
    switch (m_type) {
    case SpringType::criticallyDamped:
        return (m_c1 + m_c2 * t) * std::exp(m_r1 * t);
    case SpringType::overDamped:
        return m_c1 * std::exp(m_r1 * t) + m_c2 * std::exp(m_r2 * t);
    case SpringType::underDamped:
        return std::exp(m_r1 * t) * (m_c1 * std::cos(m_w * t) + m_c2 * std::sin(m_w * t));
    }
    return 0.0;
}

double SpringSimulation::speed(double t) const
{
    switch (m_type) {
    case SpringType::criticallyDamped: {
        const double p = std::exp(m_r1 * t);
        return m_r1 * (m_c1 + m_c2 * t) * p + m_c2 * p;
    }
    case SpringType::overDamped:
        return m_c1 * m_r1 * std::exp(m_r1 * t) + m_c2 * m_r2 * std::exp(m_r2 * t);
    case SpringType::underDamped: {
        const double p = std::exp(m_r1 * t);
        const double cw = std::cos(m_w * t);
        const double sw = std::sin(m_w * t);
        return p * (m_c2 * m_w * cw - m_c1 * m_w * sw) + m_r1 * p * (m_c2 * sw + m_c1 * cw);
    }
    }
    return 0.0;
}

double SpringSimulation::x(double time) const
{
    if (m_snapToEnd && isDone(time))
        return m_end;
    return m_end + offset(time);
}

double SpringSimulation::dx(double time) const
{
    if (m_snapToEnd && isDone(time))
        return 0.0;
    return speed(time);
}

bool SpringSimulation::isDone(double time) const
{
    // Both tests are needed: a swinging spring passes the end at full speed, and stands still for
    // an instant at the peak of an overshoot.
    return std::abs(offset(time)) <= tolerance().distance && std::abs(speed(time)) <= tolerance().velocity;
}

std::chrono::milliseconds settlingTime(const SpringDescription& spring, double velocity, Tolerance tolerance)
{
    const SpringSimulation sim(spring, 0.0, 1.0, velocity, tolerance);
    // A spring without damping keeps swinging, so the loop needs its bound.
    for (int ms = 0; ms < 60'000; ++ms) {
        if (sim.isDone(ms / 1000.0))
            return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(60'000);
}

// The residual reads m_simulation, which must therefore stay declared before it.
SpringCurve::SpringCurve(const SpringDescription& spring, double duration)
    : m_simulation(spring, 0.0, 1.0, 0.0), m_duration(duration), m_residual(1.0 - m_simulation.x(duration))
{
}

double SpringCurve::transformInternal(double t) const
{
    // If x(D) is 0.98, the residual is 0.02 and t = 1 gives exactly the missing part back; at t =
    // 0 both terms are 0.
    return m_simulation.x(m_duration * t) + m_residual * t;
}

const SpringDescription& dropletSpring()
{
    // The damping is 0.8 * 2 * sqrt(165), so a new stiffness needs a new damping to keep the
    // ratio.
    static const SpringDescription spring{1.0, 165.0, 20.55237212586421};
    return spring;
}

} // namespace vantor_ui
