/*
 * Evaluates easing curves and the tweens built on them. Curve::transform settles the two ends
 * itself and passes other progress to the curve's transformInternal, so a curve's formula need not
 * be exact there. The named curves are shared objects built on first use, and TweenSequence picks
 * the tween whose share of the progress holds t, then rescales t to it.
 */
#include "vantor_ui/runtime/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui {

double Curve::transform(double t) const
{
    if (t == 0.0 || t == 1.0)
        return t;
    return transformInternal(t);
}

namespace {
// Coordinate of a Bézier through 0 and 1 with inner controls p1, p2 at parameter s.
double bezier(double p1, double p2, double s)
{
    const double u = 1.0 - s;
    return 3.0 * p1 * u * u * s + 3.0 * p2 * u * s * s + s * s * s;
}

double bezierSlope(double p1, double p2, double s)
{
    const double u = 1.0 - s;
    return 3.0 * p1 * u * u + 6.0 * (p2 - p1) * u * s + 3.0 * (1.0 - p2) * s * s;
}
} // namespace

double Cubic::transformInternal(double t) const
{
    constexpr double kEpsilon = 1e-9;
    // Newton first: fast for every curve whose x is steep enough.
    double s = t;
    // Finds the parameter s whose x equals t, then returns y at that s, since the curve is given
    // by parameter and not by x.
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(m_a, m_c, s) - t;
        if (std::abs(err) < kEpsilon)
            return bezier(m_b, m_d, s);
        const double slope = bezierSlope(m_a, m_c, s);
        // A nearly flat x would make the step below enormous, so bisection takes over.
        if (std::abs(slope) < 1e-6)
            break;
        s -= err / slope;
        // Happens with steepDecelerate, where x is s cubed: at t = 0.001 the first step goes from
        // 0.001 to about 333. Bisection then finds s = 0.1, and y is 0.028.
        if (s < 0.0 || s > 1.0)
            break;
    }
    // x(s) is monotone on 0..1 for control x in 0..1, so bisection always converges.
    double lo = 0.0;
    double hi = 1.0;
    s = t;
    for (int i = 0; i < 100; ++i) {
        s = (lo + hi) / 2.0;
        const double x = bezier(m_a, m_c, s);
        if (std::abs(x - t) < kEpsilon)
            break;
        if (x < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(m_b, m_d, s);
}

Interval::Interval(double begin, double end, CurveRef curve) : m_begin(begin), m_end(end), m_curve(std::move(curve))
{
}

double Interval::transformInternal(double t) const
{
    // An empty or inverted interval becomes a step at begin, which also avoids dividing by zero.
    if (m_end <= m_begin)
        return t < m_begin ? 0.0 : 1.0;
    // An interval of 0.5 to 1 turns t = 0.75 into 0.5.
    const double local = std::clamp((t - m_begin) / (m_end - m_begin), 0.0, 1.0);
    if (local == 0.0 || local == 1.0 || !m_curve)
        return local;
    return m_curve->transform(local);
}

double ElasticOutCurve::transformInternal(double t) const
{
    // A quarter period of shift makes the sine -1 at t = 0, so the curve starts at 0. With period
    // 0.4 the formula gives about 1.001 at t = 1; Curve::transform returns exactly 1 there.
    const double s = m_period / 4.0;
    return std::pow(2.0, -10.0 * t) * std::sin((t - s) * (2.0 * std::numbers::pi) / m_period) + 1.0;
}

namespace {
class DecelerateCurve final : public Curve {
protected:
    double transformInternal(double t) const override
    {
        const double u = 1.0 - t;
        return 1.0 - u * u;
    }
};

CurveRef cubic(double a, double b, double c, double d)
{
    return std::make_shared<const Cubic>(a, b, c, d);
}
} // namespace

namespace Curves {
// The local static is built once, on the first call, and lives until exit, so the returned
// reference stays valid and does not depend on initialization order between source files.
#define VANTOR_CURVE(name, expr)                                                                                       \
    const CurveRef& name()                                                                                             \
    {                                                                                                                  \
        static const CurveRef c = expr;                                                                                \
        return c;                                                                                                      \
    }
VANTOR_CURVE(linear, std::make_shared<const LinearCurve>())
VANTOR_CURVE(ease, cubic(0.25, 0.1, 0.25, 1.0))
VANTOR_CURVE(easeIn, cubic(0.42, 0.0, 1.0, 1.0))
VANTOR_CURVE(easeOut, cubic(0.0, 0.0, 0.58, 1.0))
VANTOR_CURVE(easeInOut, cubic(0.42, 0.0, 0.58, 1.0))
VANTOR_CURVE(easeInCubic, cubic(0.55, 0.055, 0.675, 0.19))
VANTOR_CURVE(easeOutCubic, cubic(0.215, 0.61, 0.355, 1.0))
VANTOR_CURVE(easeInOutCubic, cubic(0.645, 0.045, 0.355, 1.0))
VANTOR_CURVE(easeInBack, cubic(0.6, -0.28, 0.735, 0.045))
VANTOR_CURVE(easeOutBack, cubic(0.175, 0.885, 0.32, 1.275))
VANTOR_CURVE(fastOutSlowIn, cubic(0.4, 0.0, 0.2, 1.0))
VANTOR_CURVE(emphasizedDecelerate, cubic(0.05, 0.7, 0.1, 1.0))
VANTOR_CURVE(legacyDecelerate, cubic(0.0, 0.0, 0.2, 1.0))
VANTOR_CURVE(legacyAccelerate, cubic(0.4, 0.0, 1.0, 1.0))
VANTOR_CURVE(decelerate, std::make_shared<const DecelerateCurve>())
VANTOR_CURVE(steepDecelerate, cubic(0.0, 0.0, 0.0, 1.0))
VANTOR_CURVE(elasticOut, std::make_shared<const ElasticOutCurve>(0.4))
#undef VANTOR_CURVE
const CurveRef& legacy()
{
    return fastOutSlowIn();
}
} // namespace Curves

double Tween::transform(double t) const
{
    const double u = curve ? curve->transform(t) : t;
    return lerp(begin, end, u);
}

TweenSequence::TweenSequence(std::vector<Item> items) : m_items(std::move(items))
{
    // Turns weights into start positions: weights 1 and 3 give starts 0 and 0.25, closed by 1. If
    // the weights add up to zero, every start is 0 and the last item covers the whole range.
    double total = 0.0;
    for (const Item& item : m_items)
        total += item.weight;
    double start = 0.0;
    for (const Item& item : m_items) {
        m_starts.push_back(start);
        start += total > 0.0 ? item.weight / total : 0.0;
    }
    // A literal 1 instead of the running sum, so rounding leaves no gap before the end.
    m_starts.push_back(1.0);
}

double TweenSequence::transform(double t) const
{
    if (m_items.empty())
        return 0.0;
    // The last item is the default and serves t of 1 and above.
    std::size_t index = m_items.size() - 1;
    if (t < 1.0) {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            // Half-open, so a t on a border belongs to the later item, and an item of zero width
            // is passed over.
            if (t >= m_starts[i] && t < m_starts[i + 1]) {
                index = i;
                break;
            }
        }
        if (t < 0.0)
            index = 0;
    }
    const double span = m_starts[index + 1] - m_starts[index];
    // With starts 0, 0.25 and 1, t = 0.5 is a third of the way through the second item. An item of
    // zero width yields its end value.
    const double local = span > 0.0 ? (t - m_starts[index]) / span : 1.0;
    return m_items[index].tween.transform(local);
}

} // namespace vantor_ui
