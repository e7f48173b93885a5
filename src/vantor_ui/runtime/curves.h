#pragma once

#include <memory>
#include <vector>

namespace vantor_ui {

// A mapping of animation progress 0..1 to eased progress. Every curve maps 0 to 0 and 1 to 1
// exactly (overshooting curves may leave 0..1 in between). Curves are immutable and shared.
class Curve {
public:
    virtual ~Curve() = default;
    [[nodiscard]] double transform(double t) const;

protected:
    [[nodiscard]] virtual double transformInternal(double t) const = 0;
};

using CurveRef = std::shared_ptr<const Curve>;

class LinearCurve final : public Curve {
protected:
    double transformInternal(double t) const override { return t; }
};

// Cubic Bézier through (0, 0) and (1, 1) with inner control points (a, b) and (c, d).
// The parameter for x = t is solved by Newton steps with a bisection fallback to 1e-9.
class Cubic final : public Curve {
public:
    constexpr Cubic(double a, double b, double c, double d) : m_a(a), m_b(b), m_c(c), m_d(d) {}
    [[nodiscard]] double a() const { return m_a; }
    [[nodiscard]] double b() const { return m_b; }
    [[nodiscard]] double c() const { return m_c; }
    [[nodiscard]] double d() const { return m_d; }

protected:
    double transformInternal(double t) const override;

private:
    double m_a, m_b, m_c, m_d;
};

// Maps begin..end of the parent progress onto the whole of the inner curve; 0 before, 1 after.
class Interval final : public Curve {
public:
    Interval(double begin, double end, CurveRef curve = nullptr);

protected:
    double transformInternal(double t) const override;

private:
    double m_begin, m_end;
    CurveRef m_curve;
};

// 0 until the threshold, then 1.
class Threshold final : public Curve {
public:
    explicit Threshold(double threshold) : m_threshold(threshold) {}

protected:
    double transformInternal(double t) const override { return t < m_threshold ? 0.0 : 1.0; }

private:
    double m_threshold;
};

// 1 - curve(1 - t): the same motion played backwards in time.
class FlippedCurve final : public Curve {
public:
    explicit FlippedCurve(CurveRef curve) : m_curve(std::move(curve)) {}

protected:
    double transformInternal(double t) const override { return 1.0 - m_curve->transform(1.0 - t); }

private:
    CurveRef m_curve;
};

// 2^(-10t) sin((t - p/4) 2π / p) + 1.
class ElasticOutCurve final : public Curve {
public:
    explicit ElasticOutCurve(double period = 0.4) : m_period(period) {}

protected:
    double transformInternal(double t) const override;

private:
    double m_period;
};

// The named easings of the kit.
namespace Curves {
const CurveRef& linear();
const CurveRef& ease();
const CurveRef& easeIn();
const CurveRef& easeOut();
const CurveRef& easeInOut();
const CurveRef& easeInCubic();
const CurveRef& easeOutCubic();
const CurveRef& easeInOutCubic();
const CurveRef& easeInBack();
const CurveRef& easeOutBack();
// Also known as legacy.
const CurveRef& fastOutSlowIn();
const CurveRef& legacy();
const CurveRef& emphasizedDecelerate();
const CurveRef& legacyDecelerate();
const CurveRef& legacyAccelerate();
// 1 - (1 - t)^2.
const CurveRef& decelerate();
// Cubic (0, 0) (0, 1): nearly all of the travel at the start.
const CurveRef& steepDecelerate();
const CurveRef& elasticOut();
} // namespace Curves

// a + (b - a) t, t not clamped: the one interpolation of plain values in the kit.
[[nodiscard]] constexpr double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// begin + (end - begin) * curve(t), the curve optional.
struct Tween {
    double begin = 0.0;
    double end = 1.0;
    CurveRef curve;
    [[nodiscard]] double transform(double t) const;
};

// Consecutive tweens, each given a share of 0..1 in proportion to its weight.
class TweenSequence final {
public:
    struct Item {
        Tween tween;
        double weight = 1.0;
    };
    explicit TweenSequence(std::vector<Item> items);
    [[nodiscard]] double transform(double t) const;

private:
    std::vector<Item> m_items;
    std::vector<double> m_starts; // start of each item's interval; one extra entry of 1
};

} // namespace vantor_ui
