/*
 * Moves a bounded value frame by frame along a simulation and reports changes of value and status.
 * Starting a run stops the one in progress, then either jumps to the end at once or hands a
 * simulation to startSimulation, which starts the ticker. The ticker calls tick, which samples the
 * simulation at the elapsed time, clamps the result and ends the run once the simulation is done.
 * The direction, not the value's position, decides whether a run ends as completed or dismissed.
 */
#include "vantor_ui/runtime/animation_controller.h"

#include "platform/runtime/common_print.h"

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

// From begin to end over a duration along a curve; done once the duration has passed.
class InterpolationSimulation final : public Simulation {
public:
    // The duration must be above zero because x divides by it; animateToInternal jumps to the
    // target instead when it is not.
    InterpolationSimulation(double begin, double end, Duration duration, CurveRef curve)
        : m_begin(begin), m_end(end), m_seconds(seconds(duration)), m_curve(std::move(curve))
    {
    }
    double x(double time) const override
    {
        const double t = std::clamp(time / m_seconds, 0.0, 1.0);
        // Both ends are returned as given, so a finished run lands exactly on its target without
        // rounding from the blend below.
        if (t == 0.0)
            return m_begin;
        if (t == 1.0)
            return m_end;
        return m_begin + (m_end - m_begin) * (m_curve ? m_curve->transform(t) : t);
    }
    double dx(double time) const override
    {
        // Central difference, as a curve offers no derivative. Time is clamped in x, so at time 0
        // the earlier sample is still the begin value and the result is half the slope that
        // follows.
        const double epsilon = tolerance().time;
        return (x(time + epsilon) - x(time - epsilon)) / (2.0 * epsilon);
    }
    bool isDone(double time) const override { return time >= m_seconds; }
    std::optional<double> finalValue() const override { return m_end; }

private:
    double m_begin;
    double m_end;
    double m_seconds;
    CurveRef m_curve;
};

// Endless sawtooth from min to max, or a triangle wave when reverse is set.
class RepeatingSimulation final : public Simulation {
public:
    RepeatingSimulation(double initial, double min, double max, bool reverse, Duration period,
                        std::function<void(bool reversing)> directionSetter)
        : m_min(min), m_max(max), m_reverse(reverse), m_period(seconds(period)),
          m_directionSetter(std::move(directionSetter))
    {
        // Phase that lets the first cycle start at the initial value: 0.25 in a range of 0 to 1
        // with a 2 s period starts 0.5 s in. Equal bounds would divide by zero, so they start at
        // 0.
        m_initialT = max == min ? 0.0 : (initial - min) / (max - min) * m_period;
    }
    double x(double time) const override
    {
        const double total = time + m_initialT;
        // With reverse and a 2 s period, a total of 3 s is cycle 1 with t 0.5; the cycle is odd,
        // so the value is half way down from max.
        const double cycles = std::floor(total / m_period);
        const double t = total / m_period - cycles;
        const bool backwards = m_reverse && static_cast<long long>(cycles) % 2 == 1;
        // Sampling has a side effect: it updates the controller's direction, so x must run before
        // that direction is read.
        m_directionSetter(backwards);
        return backwards ? m_max + (m_min - m_max) * t : m_min + (m_max - m_min) * t;
    }
    double dx(double) const override { return (m_max - m_min) / m_period; }
    bool isDone(double) const override { return false; }

private:
    double m_min, m_max;
    bool m_reverse;
    double m_period;
    double m_initialT;
    std::function<void(bool)> m_directionSetter;
};

} // namespace

AnimationController::AnimationController(Duration duration, QObject* parent, double lowerBound, double upperBound,
                                         double value)
    : Animation(parent), m_lower(lowerBound), m_upper(upperBound), m_duration(duration),
      m_ticker([this](Duration elapsed) { tick(elapsed); })
{
    // std::clamp requires ordered bounds, so they are swapped before the first value is set.
    if (m_upper < m_lower) {
        kolven::runtime::logWarning(QStringLiteral("animation bounds out of order"));
        std::swap(m_lower, m_upper);
    }
    setValueInternal(value < 0.0 && m_lower >= 0.0 ? m_lower : value);
    // The starting status counts as already reported, so only a later change emits statusChanged.
    m_lastReportedStatus = m_status;
}

std::unique_ptr<AnimationController> AnimationController::unbounded(double value, QObject* parent)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return std::make_unique<AnimationController>(Duration::zero(), parent, -inf, inf, value);
}

AnimationController::~AnimationController()
{
    m_ticker.stop(true);
}

double AnimationController::clampValue(double v) const
{
    // NaN compares false with both bounds and would pass through std::clamp unchanged.
    if (std::isnan(v))
        return m_lower;
    return std::clamp(v, m_lower, m_upper);
}

void AnimationController::setValueInternal(double value)
{
    m_value = clampValue(value);
    // Exact comparison works because clamping returns the bound itself. With equal bounds the
    // lower one wins and the status is dismissed.
    if (m_value == m_lower)
        m_status = AnimationStatus::dismissed;
    else if (m_value == m_upper)
        m_status = AnimationStatus::completed;
    else
        m_status = m_direction == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse;
}

void AnimationController::setValue(double value)
{
    // A run left active would overwrite the new value on its next tick.
    stop();
    setValueInternal(value);
    emit valueChanged();
    checkStatusChanged();
}

double AnimationController::velocity() const
{
    if (!isRunning() || !m_simulation || !m_lastElapsed)
        return 0.0;
    return m_simulation->dx(seconds(*m_lastElapsed));
}

void AnimationController::checkStatusChanged()
{
    if (m_status != m_lastReportedStatus) {
        // Recorded before the signal, so a listener that starts or stops a run from its slot does
        // not get the same status twice.
        m_lastReportedStatus = m_status;
        emit statusChanged(m_status);
    }
}

TickerFuture AnimationController::forward(std::optional<double> from)
{
    // Set before setValue, which derives the status from the direction when the value lies between
    // the bounds.
    m_direction = Direction::forward;
    if (from)
        setValue(*from);
    return animateToInternal(m_upper, std::nullopt, Curves::linear());
}

TickerFuture AnimationController::reverse(std::optional<double> from)
{
    m_direction = Direction::reverse;
    if (from)
        setValue(*from);
    return animateToInternal(m_lower, std::nullopt, Curves::linear());
}

TickerFuture AnimationController::animateTo(double target, std::optional<Duration> duration, CurveRef curve)
{
    m_direction = Direction::forward;
    return animateToInternal(target, duration, std::move(curve));
}

TickerFuture AnimationController::animateBack(double target, std::optional<Duration> duration, CurveRef curve)
{
    m_direction = Direction::reverse;
    return animateToInternal(target, duration, std::move(curve));
}

TickerFuture AnimationController::animateToInternal(double target, std::optional<Duration> duration, CurveRef curve)
{
    Duration simulationDuration;
    if (!duration) {
        const double range = m_upper - m_lower;
        // Keeps the speed constant: with 300 ms for 0 to 1, going from 0.75 to 1 takes 75 ms. An
        // infinite or empty range has no usable fraction and takes the full duration.
        const double remaining = std::isfinite(range) && range > 0.0 ? std::abs(target - m_value) / range : 1.0;
        const Duration directional =
            m_direction == Direction::reverse && m_reverseDuration ? *m_reverseDuration : m_duration;
        simulationDuration = Duration(static_cast<std::int64_t>(std::llround(directional.count() * remaining)));
    } else {
        // An explicit duration is not scaled by distance; only a target already reached cuts it to
        // zero, which leads to jumpTo.
        simulationDuration = target == m_value ? Duration::zero() : *duration;
    }
    simulationDuration = motionDuration(simulationDuration);
    stop();
    if (simulationDuration <= Duration::zero())
        return jumpTo(target);
    return startSimulation(std::make_shared<InterpolationSimulation>(m_value, target, simulationDuration,
                                                                     std::move(curve)));
}

TickerFuture AnimationController::jumpTo(double target)
{
    stop();
    const double clamped = clampValue(target);
    if (clamped != m_value) {
        m_value = clamped;
        emit valueChanged();
    }
    // Unlike setValueInternal, this ignores where the value lies: a forward jump to 0.5 still ends
    // as completed.
    m_status = m_direction == Direction::forward ? AnimationStatus::completed : AnimationStatus::dismissed;
    checkStatusChanged();
    return TickerFuture::completed();
}

TickerFuture AnimationController::animateWith(std::shared_ptr<const Simulation> simulation)
{
    m_direction = Direction::forward;
    stop();
    // A simulation without a final value has nowhere to jump to, so it runs even with animations
    // off. A null one falls through to the warning in startSimulation, with the previous run
    // already stopped.
    if (!MotionPolicy::instance().animationsEnabled() && simulation && simulation->finalValue())
        return jumpTo(*simulation->finalValue());
    return startSimulation(std::move(simulation));
}

TickerFuture AnimationController::animateBackWith(std::shared_ptr<const Simulation> simulation)
{
    m_direction = Direction::reverse;
    stop();
    if (!MotionPolicy::instance().animationsEnabled() && simulation && simulation->finalValue())
        return jumpTo(*simulation->finalValue());
    return startSimulation(std::move(simulation));
}

TickerFuture AnimationController::repeat(std::optional<double> min, std::optional<double> max, bool reverse,
                                         std::optional<Duration> period)
{
    const double lo = min.value_or(m_lower);
    const double hi = max.value_or(m_upper);
    const Duration p = period.value_or(m_duration);
    // Checked before stop, so a rejected call leaves the current run going. An unbounded
    // controller must pass both min and max, since its own bounds are infinite.
    if (p <= Duration::zero() || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo) {
        kolven::runtime::logWarning(QStringLiteral("animation repeat needs a finite range and a period"));
        return TickerFuture::completed();
    }
    stop();
    return startSimulation(std::make_shared<RepeatingSimulation>(
        m_value, lo, hi, reverse, p,
        [this](bool backwards) { m_direction = backwards ? Direction::reverse : Direction::forward; }));
}

TickerFuture AnimationController::fling(double velocity, std::optional<SpringDescription> spring)
{
    const SpringDescription s = spring.value_or(SpringDescription::withDampingRatio(1.0, 500.0, 1.0));
    const Tolerance tolerance{};
    // Aims just past the bound, so that clamping puts the settled value exactly on it. A velocity
    // of 0 counts as forward.
    const double target = velocity < 0.0 ? m_lower - tolerance.distance : m_upper + tolerance.distance;
    m_direction = velocity < 0.0 ? Direction::reverse : Direction::forward;
    stop();
    auto simulation = std::make_shared<SpringSimulation>(s, m_value, target, velocity, tolerance);
    if (!MotionPolicy::instance().animationsEnabled())
        return jumpTo(target);
    return startSimulation(std::move(simulation));
}

// Callers stop the previous run first; this does not do it.
TickerFuture AnimationController::startSimulation(std::shared_ptr<const Simulation> simulation)
{
    if (!simulation) {
        kolven::runtime::logWarning(QStringLiteral("animation started without a simulation"));
        return TickerFuture::completed();
    }
    m_simulation = std::move(simulation);
    m_lastElapsed = Duration::zero();
    // Sampled before the status is set, because a repeating simulation sets m_direction from
    // inside x.
    m_value = clampValue(m_simulation->x(0.0));
    // The future is taken before the status is reported, so a listener that starts another run
    // does not change what this caller gets.
    TickerFuture result = m_ticker.start();
    m_status = m_direction == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse;
    checkStatusChanged();
    return result;
}

void AnimationController::tick(Duration elapsed)
{
    m_lastElapsed = elapsed;
    const double t = seconds(elapsed);
    const auto simulation = m_simulation; // a listener may replace it
    m_value = clampValue(simulation->x(t));
    if (simulation->isDone(t)) {
        // Set before stop completes the future, so the final status is already in place by then.
        m_status = m_direction == Direction::forward ? AnimationStatus::completed : AnimationStatus::dismissed;
        stop(false);
    }
    emit valueChanged();
    checkStatusChanged();
}

void AnimationController::stop(bool canceled)
{
    // Cleared before the ticker stops, so velocity is 0 from here on. Value and status stay as
    // they are, so a run canceled half way keeps its forward or reverse status.
    m_simulation.reset();
    m_lastElapsed.reset();
    m_ticker.stop(canceled);
}

} // namespace vantor_ui
