/*
 * Turns pane shapes and light settings into plain numbers, using functions that share nothing but
 * one constant table. A corner goes from its side to radius ratio, through a fitted exponent, to
 * one octant per axis, and the results are packed as twelve values per corner. Other outlines are
 * cut into short chords and measured as distances from a centre. The rim light is laid out as
 * angles over a quarter of the pane, which the sweep then mirrors into a full turn.
 */
#include "vantor_ui/glass/glass_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui {

namespace {

struct OctantFitRow {
    double ratio;
    double n;
    double k;
};
// Rows must stay sorted by ratio, and the last one must match the constants of the x > 5 branch in
// glassOctantFit, or the fit jumps at 5.
constexpr std::array<OctantFitRow, 11> kOctantFitRows{{
    {2.0, 2.0, 1.13276676},
    {2.1, 2.18349805, 1.20311921},
    {2.2, 2.33888662, 1.28698796},
    {2.3, 2.48660575, 1.36351941},
    {2.4, 2.62226596, 1.44717976},
    {2.5, 2.7514899, 1.53385819},
    {3.0, 3.36298265, 1.98288283},
    {3.5, 4.08649929, 2.23811846},
    {4.0, 4.85481134, 2.47563463},
    {4.5, 5.62945551, 2.72948597},
    {5.0, 6.43023796, 2.98020421},
}};

double octantPow(double base, double exponent)
{
    if (exponent == 0.0)
        return 1.0;
    if (exponent == 1.0)
        return base;
    if (exponent == 2.0)
        return base * base;
    if (exponent == 3.0)
        return base * base * base;
    return std::pow(base, exponent);
}

// Splits a path into its contours, each a path of its own.
std::vector<QPainterPath> contoursOf(const QPainterPath& path)
{
    std::vector<QPainterPath> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out.emplace_back();
            out.back().moveTo(e);
            break;
        case QPainterPath::LineToElement:
            // A path that opens without a move starts at the origin.
            if (out.empty()) {
                out.emplace_back();
                out.back().moveTo(0, 0);
            }
            out.back().lineTo(e);
            break;
        case QPainterPath::CurveToElement: {
            if (out.empty()) {
                out.emplace_back();
                out.back().moveTo(0, 0);
            }
            const QPointF c2 = path.elementAt(i + 1);
            const QPointF end = path.elementAt(i + 2);
            out.back().cubicTo(e, c2, end);
            // A cubic spans three elements: the first control point here, then the second control
            // point and the end. This skips to the last, and the loop's increment passes it.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return out;
}

} // namespace

std::pair<double, double> glassOctantFit(double x)
{
    if (x > 5.0) {
        const double n = 6.43023796 + 1.559599389 * (x - 5.0);
        const double k = 2.98020421 + 0.522807185 * (x - 5.0);
        return {n, 1.0 - 1.0 / k};
    }
    int i = 9;
    for (int j = 0; j <= 9; ++j) {
        if (!(x > kOctantFitRows[j + 1].ratio)) {
            i = j;
            break;
        }
    }
    const OctantFitRow& a = kOctantFitRows[i];
    const OctantFitRow& b = kOctantFitRows[i + 1];
    // The floor at 0 holds the first row for ratios below 2, where the radius exceeds the half
    // side.
    const double t = std::max((x - a.ratio) / (b.ratio - a.ratio), 0.0);
    const double n = a.n + (b.n - a.n) * t;
    const double k = a.k + (b.k - a.k) * t;
    return {n, 1.0 - 1.0 / k};
}

// Works in the quadrant with the pane's centre as origin. With a = r = 50 the ratio is 2, so n =
// 2, the joint is about (5.86, 49.66) and the circle comes out centred at the origin with radius
// 50, a true circle.
GlassOctant glassSuperellipseOctant(double a, double r)
{
    if (!(r > 0.001))
        return {};
    const auto [n, s] = glassOctantFit(2.0 * a / r);
    const QPointF joint(s * a, octantPow(1.0 - octantPow(s, n), 1.0 / n) * a);
    const double h = octantPow(joint.x() / joint.y(), n - 1.0);
    // 0.29289 is 1 - 1/sqrt(2): (b, b) is where a plain circular corner of radius r crosses the
    // diagonal, and the arc must pass through it.
    const double b = a - r * 0.2928932188134524;
    const QPointF p(b, b);
    // The superellipse's normal at the joint has direction (h, 1) and meets the diagonal at (q,
    // q); the distance from there to p gives the radius.
    const double q = (joint.x() - joint.y() * h) / (1.0 - h);
    const double radius = (b - q) * std::numbers::sqrt2;
    const QPointF d = p - joint;
    const double l = d.x() * d.x() + d.y() * d.y();
    // The centre lies on the chord's perpendicular bisector, towards the origin. Rounding or a
    // short radius could make this negative, hence the floor before the root.
    const double m = std::max(radius * radius - l / 4.0, 0.0);
    QPointF center = (joint + p) / 2.0;
    if (l > 0.0)
        center += QPointF(d.y(), -d.x()) / std::sqrt(l) * std::sqrt(m);
    return {center, joint, n, radius};
}

std::array<double, 12> glassCornerCurve(double w, double h, double r)
{
    const GlassOctant o1 = glassSuperellipseOctant(w, r);
    const GlassOctant o2 = glassSuperellipseOctant(h, r);
    return {o1.n,          o1.joint.x(),  o1.joint.y(),  o1.radius,    o2.n,          o2.joint.x(),
            o2.joint.y(),  o2.radius,     o1.center.x(), o1.center.y(), o2.center.x(), o2.center.y()};
}

std::array<double, 48> liquidGlassCornerCurves(const QSizeF& size, const AppRadius& radius)
{
    std::array<double, 48> out{};
    const double w = size.width() / 2.0;
    const double h = size.height() / 2.0;
    const double radii[4] = {radius.topLeft, radius.topRight, radius.bottomRight, radius.bottomLeft};
    for (int c = 0; c < 4; ++c) {
        const auto curve = glassCornerCurve(w, h, radii[c]);
        std::copy(curve.begin(), curve.end(), out.begin() + c * 12);
    }
    return out;
}

GlassProfile liquidGlassProfile(const QPainterPath& outline, const QPointF& c)
{
    GlassProfile out{};
    constexpr double kStep = 0.09817477042468103;
    constexpr double kPi = std::numbers::pi;
    for (const QPainterPath& contour : contoursOf(outline)) {
        const double len = contour.length();
        if (!(len > 0.0))
            continue;
        // At least 256 chords, and none longer than about one unit.
        const int count = std::max(static_cast<int>(std::ceil(len)), 256);
        std::vector<QPointF> samples;
        samples.reserve(count + 1);
        for (int i = 0; i <= count; ++i) {
            const double at = i * len / count;
            samples.push_back(contour.pointAtPercent(std::clamp(contour.percentAtLength(at), 0.0, 1.0)) - c);
        }
        for (std::size_t j = 0; j + 1 < samples.size(); ++j) {
            const QPointF p = samples[j];
            const QPointF q = samples[j + 1];
            const double alpha = std::atan2(p.y(), p.x());
            double delta = std::atan2(q.y(), q.x()) - alpha;
            // Wraps the step into (-pi, pi], so a chord crossing the negative x axis sweeps its
            // short way instead of nearly a full turn.
            if (delta > kPi)
                delta -= 2.0 * kPi;
            else if (delta <= -kPi)
                delta += 2.0 * kPi;
            const double beta = alpha + delta;
            const QPointF d = q - p;
            const double e = std::max(std::hypot(p.x(), p.y()), std::hypot(q.x(), q.y()));
            const int from = static_cast<int>(std::ceil(std::min(alpha, beta) / kStep));
            const int to = static_cast<int>(std::floor(std::max(alpha, beta) / kStep));
            for (int i = from; i <= to; ++i) {
                const double phi = i * kStep;
                const double den = std::cos(phi) * d.y() - std::sin(phi) * d.x();
                // Intersects the ray at phi with the chord by cross products. When the two are
                // almost parallel the quotient is useless, so the farther end's distance stands
                // in.
                const double value = std::abs(den) >= 1e-9 ? (p.x() * d.y() - p.y() * d.x()) / den : e;
                // Indices may be negative, so the remainder is shifted into 0..63. A later chord
                // or contour overwrites an earlier value, and directions nothing crosses stay 0.
                out[((i % kGlassProfileSize) + kGlassProfileSize) % kGlassProfileSize] = value;
            }
        }
    }
    return out;
}

double glassRimRadius(const QSizeF& size, double radius)
{
    const double shortest = std::min(size.width(), size.height());
    // The inner max keeps the upper bound at or above 0, as std::clamp requires.
    return std::clamp(radius, 0.0, std::max(shortest / 2.0, 0.0));
}

std::array<GlassRimTurn, 8> glassRimTurns(const QSizeF& size, double r)
{
    struct SweepRow {
        double along;
        double down;
        double lit;
    };
    static constexpr SweepRow kRows[6] = {{1.53, 0, 0.68}, {1.0, 0, 0.48}, {0.3, 0.3, 0.38},
                                          {0, 1.0, 0.17},  {0, 1.5, 0.07}, {0, 2.0, 0.03}};
    std::array<GlassRimTurn, 8> turns{};
    turns[0] = {0.0, 1.0};
    const double w2 = size.width() / 2.0;
    const double h2 = size.height() / 2.0;
    double previous = 0.0;
    for (int i = 0; i < 6; ++i) {
        // Each row is a point on the edge, given in radii from the corner along the top or down
        // the side and stopped at the middle. For 200 x 100 and r = 20 the first row gives (69.4,
        // 50), an angle of about 0.95.
        const double x = w2 - std::min(kRows[i].along * r, w2);
        const double y = h2 - std::min(kRows[i].down * r, h2);
        const double angle = std::max(std::atan2(x, y), previous);
        previous = angle;
        turns[i + 1] = {angle, kRows[i].lit};
    }
    turns[7] = {std::numbers::pi / 2.0, 0.0};
    return turns;
}

// Light peaks at positions 0.25 and 0.75 and fades to 0 at 0, 0.5 and 1. Shared turns at the joins
// are emitted once, which makes 8 + 7 + 7 + 7 = 29 stops in ascending order.
std::vector<GlassSweepStop> glassSweepStops(const QSizeF& size, double r)
{
    const auto turns = glassRimTurns(size, r);
    constexpr double kPi = std::numbers::pi;
    constexpr double kTau = 2.0 * kPi;
    std::vector<GlassSweepStop> out;
    out.reserve(29);
    for (int k = 7; k >= 0; --k)
        out.push_back({(kPi / 2.0 - turns[k].angle) / kTau, turns[k].lit});
    for (int k = 1; k <= 7; ++k)
        out.push_back({(kPi / 2.0 + turns[k].angle) / kTau, turns[k].lit});
    for (int k = 6; k >= 0; --k)
        out.push_back({(3.0 * kPi / 2.0 - turns[k].angle) / kTau, turns[k].lit});
    for (int k = 1; k <= 7; ++k)
        out.push_back({(3.0 * kPi / 2.0 + turns[k].angle) / kTau, turns[k].lit});
    return out;
}

std::array<double, 20> glassOptics(double s, double b)
{
    constexpr double kR = 0.2126;
    constexpr double kG = 0.7152;
    constexpr double kB = 0.0722;
    // Each colour row sums to b, so greys change in brightness alone. With s = 1.5 and b = 1, o is
    // -0.5 and the red row is 1.3937, -0.3576, -0.0361.
    const double o = b * (1.0 - s);
    return {kR * o + s * b, kG * o, kB * o, 0, 0,
            kR * o, kG * o + s * b, kB * o, 0, 0,
            kR * o, kG * o, kB * o + s * b, 0, 0,
            0, 0, 0, 1, 0};
}

} // namespace vantor_ui
