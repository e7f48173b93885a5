#pragma once

#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/simulation.h"

#include <chrono>
#include <memory>

namespace vantor_ui {

// A damped spring: mass, stiffness and damping coefficient.
struct SpringDescription {
    double mass = 1.0;
    double stiffness = 100.0;
    double damping = 20.0;

    // damping = ratio * 2 * sqrt(mass * stiffness).
    [[nodiscard]] static SpringDescription withDampingRatio(double mass, double stiffness, double ratio = 1.0);
    // The perceptual form: mass 1, stiffness (2π / duration)², damping ratio 1 - bounce for a
    // positive bounce and 1 / (1 + bounce) otherwise. The duration counts in whole milliseconds.
    [[nodiscard]] static SpringDescription withDurationAndBounce(std::chrono::milliseconds duration =
                                                                     std::chrono::milliseconds(500),
                                                                 double bounce = 0.0);
    [[nodiscard]] double dampingRatio() const;

    bool operator==(const SpringDescription&) const = default;
};

enum class SpringType { criticallyDamped, underDamped, overDamped };

// The closed-form motion of a spring from start towards end with an initial velocity.
// With snapToEnd the position is the end exactly (and the velocity 0) once done.
class SpringSimulation final : public Simulation {
public:
    SpringSimulation(const SpringDescription& spring, double start, double end, double velocity,
                     Tolerance tolerance = {}, bool snapToEnd = false);

    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double time) const override;
    std::optional<double> finalValue() const override { return m_end; }

    [[nodiscard]] SpringType type() const { return m_type; }
    [[nodiscard]] double end() const { return m_end; }

private:
    [[nodiscard]] double offset(double t) const; // position minus end
    [[nodiscard]] double speed(double t) const;

    double m_end;
    bool m_snapToEnd;
    SpringType m_type;
    // Critical: (c1 + c2 t) e^(r t). Over: c1 e^(r1 t) + c2 e^(r2 t). Under: e^(r t)(c1 cos wt + c2 sin wt).
    double m_r1 = 0.0;
    double m_r2 = 0.0;
    double m_w = 0.0;
    double m_c1 = 0.0;
    double m_c2 = 0.0;
};

// The first whole millisecond at which a spring from 0 to 1 with that initial velocity is within
// the tolerance's distance and velocity of rest. Capped at one minute.
[[nodiscard]] std::chrono::milliseconds settlingTime(const SpringDescription& spring, double velocity,
                                                     Tolerance tolerance = {});

// A spring run from 0 to 1 at rest as a fixed-duration curve: x(D t) + (1 - x(D)) t, so it ends
// exactly at 1 and keeps the overshoot in between. D is seconds of spring time per unit of t.
class SpringCurve final : public Curve {
public:
    SpringCurve(const SpringDescription& spring, double duration);
    [[nodiscard]] double duration() const { return m_duration; }

protected:
    double transformInternal(double t) const override;

private:
    SpringSimulation m_simulation;
    double m_duration;
    double m_residual;
};

// Mass 1, stiffness 165, damping ratio 0.8.
[[nodiscard]] const SpringDescription& dropletSpring();

} // namespace vantor_ui
