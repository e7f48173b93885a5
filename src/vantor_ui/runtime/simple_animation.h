#pragma once

#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/motion_policy.h"
#include "vantor_ui/runtime/spring.h"
#include "vantor_ui/runtime/ticker.h"

#include <functional>
#include <optional>

namespace vantor_ui {

// An animated number held as a plain member: from, to, duration, curve. Paint code reads value();
// the update callback only asks for a repaint. The duration passes through the motion policy, so
// with animations off start() lands on the end at once. UI thread only.
class SimpleAnimation final {
public:
    using Callback = std::function<void()>;
    SimpleAnimation();

    void start(Callback onUpdate, double from, double to, Duration duration, CurveRef curve = Curves::linear());
    // Aims at a new end from wherever the value is now.
    void change(double to, Duration duration, CurveRef curve = Curves::linear());
    void stop();

    [[nodiscard]] bool animating() const { return m_ticker.isActive(); }
    // The current value; whenIdle when the animation is not running.
    [[nodiscard]] double value(double whenIdle) const { return animating() ? m_value : whenIdle; }
    // The current value, or the end once finished.
    [[nodiscard]] double value() const { return m_value; }

private:
    void tick(Duration elapsed);

    Callback m_onUpdate;
    double m_from = 0.0;
    double m_to = 0.0;
    double m_value = 0.0;
    Duration m_duration{0};
    CurveRef m_curve;
    Ticker m_ticker;
};

// A value that follows targets on a spring. A new target starts from the current value and
// velocity; asking again for the target already aimed at changes nothing. Settles exactly on the
// target. With animations off it jumps. UI thread only.
class SpringValue final {
public:
    using Callback = std::function<void()>;
    explicit SpringValue(double value = 0.0, Callback onUpdate = {});

    void springTo(double target, const SpringDescription& spring, std::optional<double> velocity = std::nullopt,
                  Tolerance tolerance = {});
    // Sets the value at rest, stopping any motion.
    void jumpTo(double value);
    void setOnUpdate(Callback onUpdate) { m_onUpdate = std::move(onUpdate); }

    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] double velocity() const { return m_velocity; }
    [[nodiscard]] double target() const { return m_target; }
    [[nodiscard]] bool isAnimating() const { return m_ticker.isActive(); }

private:
    void tick(Duration elapsed);

    Callback m_onUpdate;
    double m_value;
    double m_velocity = 0.0;
    double m_target;
    std::optional<SpringSimulation> m_simulation;
    Duration m_simulationStart{0};
    Duration m_lastElapsed{0};
    Ticker m_ticker;
};

} // namespace vantor_ui
