#pragma once

#include "vantor_ui/runtime/animation.h"
#include "vantor_ui/runtime/motion_policy.h"
#include "vantor_ui/runtime/simulation.h"
#include "vantor_ui/runtime/spring.h"
#include "vantor_ui/runtime/ticker.h"

#include <limits>
#include <memory>
#include <optional>

namespace vantor_ui {

// Drives a value over time on the shared frame clock: towards its bounds or a target over a
// duration with a curve, or along a simulation. Timed runs take their duration through the
// motion policy, so with animations off they jump to their end at once; a simulation with a
// known end jumps there too. The value always lies within the bounds. UI thread only.
class AnimationController final : public Animation {
    Q_OBJECT
public:
    explicit AnimationController(Duration duration = Duration::zero(), QObject* parent = nullptr,
                                 double lowerBound = 0.0, double upperBound = 1.0, double value = -1.0);
    // Bounds of minus and plus infinity; for springs and physics that may overshoot any range.
    [[nodiscard]] static std::unique_ptr<AnimationController> unbounded(double value = 0.0,
                                                                        QObject* parent = nullptr);
    ~AnimationController() override;

    double value() const override { return m_value; }
    AnimationStatus status() const override { return m_status; }
    // Stops any run and sets the value; status follows from where the value lies.
    void setValue(double value);
    // Velocity in units per second of the running simulation; 0 when idle.
    [[nodiscard]] double velocity() const;

    [[nodiscard]] double lowerBound() const { return m_lower; }
    [[nodiscard]] double upperBound() const { return m_upper; }
    [[nodiscard]] Duration duration() const { return m_duration; }
    void setDuration(Duration d) { m_duration = d; }
    [[nodiscard]] std::optional<Duration> reverseDuration() const { return m_reverseDuration; }
    void setReverseDuration(std::optional<Duration> d) { m_reverseDuration = d; }
    // Time since the current run started; none when idle.
    [[nodiscard]] std::optional<Duration> lastElapsedDuration() const { return m_lastElapsed; }
    [[nodiscard]] bool isRunning() const { return m_ticker.isActive(); }

    TickerFuture forward(std::optional<double> from = std::nullopt);
    TickerFuture reverse(std::optional<double> from = std::nullopt);
    // Towards target; without a duration the controller's duration scaled by the remaining distance.
    TickerFuture animateTo(double target, std::optional<Duration> duration = std::nullopt,
                           CurveRef curve = Curves::linear());
    TickerFuture animateBack(double target, std::optional<Duration> duration = std::nullopt,
                             CurveRef curve = Curves::linear());
    // Runs the simulation (forward or backward in direction); the controller keeps it.
    TickerFuture animateWith(std::shared_ptr<const Simulation> simulation);
    TickerFuture animateBackWith(std::shared_ptr<const Simulation> simulation);
    // Loops between min and max (the bounds when absent) every period (the duration when absent),
    // bouncing back when reverse is set. Runs until stopped.
    TickerFuture repeat(std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt,
                        bool reverse = false, std::optional<Duration> period = std::nullopt);
    // Springs towards the upper bound (positive velocity) or the lower one, critically damped.
    TickerFuture fling(double velocity = 1.0, std::optional<SpringDescription> spring = std::nullopt);
    // The same as setValue(lowerBound).
    void reset() { setValue(m_lower); }
    // A canceled stop leaves the run's future canceled; otherwise it completes.
    void stop(bool canceled = true);

    void setTickerMuted(bool muted) { m_ticker.setMuted(muted); }

private:
    enum class Direction { forward, reverse };
    TickerFuture animateToInternal(double target, std::optional<Duration> duration, CurveRef curve);
    TickerFuture startSimulation(std::shared_ptr<const Simulation> simulation);
    TickerFuture jumpTo(double target);
    void tick(Duration elapsed);
    void setValueInternal(double value);
    void checkStatusChanged();
    [[nodiscard]] double clampValue(double v) const;

    double m_lower;
    double m_upper;
    double m_value = 0.0;
    Duration m_duration;
    std::optional<Duration> m_reverseDuration;
    Direction m_direction = Direction::forward;
    AnimationStatus m_status = AnimationStatus::dismissed;
    AnimationStatus m_lastReportedStatus = AnimationStatus::dismissed;
    std::shared_ptr<const Simulation> m_simulation;
    std::optional<Duration> m_lastElapsed;
    Ticker m_ticker;
};

} // namespace vantor_ui
