/*
 * Computes the outlines of rounded shapes that flow into one another. The shapes are signed
 * distances, negative inside, merged by a smooth minimum whose width k sets how far the blend
 * extends. gooOutline() takes a row of pills and joins neighbours with gooNeck(), which scans
 * columns between them; gooPairOutline() joins a pill to a rounded rect with gooBridge(), which
 * casts rays from the pill's centre. Both trace only the blended area as polygons and unite it
 * with the exact shapes, so the rest of the outline keeps its true curves.
 */
#include "vantor_ui/glass/goo_outline.h"

#include "vantor_ui/shapes/app_shape.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace vantor_ui {

namespace {

double gooShorter(const QRectF& r)
{
    // Absolute values let rects with negative sizes through; half of this is a pill's corner
    // radius.
    return std::min(std::abs(r.width()), std::abs(r.height()));
}

double gooLonger(const QRectF& r)
{
    return std::max(std::abs(r.width()), std::abs(r.height()));
}

QPainterPath gooRoundedPath(const QRectF& rect, double radius)
{
    const QRectF r = rect.normalized();
    return AppShape::all(radius).path(r);
}

void gooAddPolygon(QPainterPath& path, const std::vector<QPointF>& points)
{
    // Fewer than three points enclose no area.
    if (points.size() < 3)
        return;
    path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
    path.closeSubpath();
}

double gooCross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// The rays of the merged shape around b, joined into fans where they touch a.
QPainterPath gooBridge(const QRectF& a, const QRectF& b, int n, double radius, double k, double tolerance)
{
    QPainterPath out;
    // The smooth minimum divides by k, so a zero blend has to stop here, as does an empty or
    // inverted b.
    if (!(k > 0.0) || !(b.left() < b.right()) || !(b.top() < b.bottom()))
        return out;
    auto toA = [&](const QPointF& p) { return gooRoundedDistance(a, p, radius); };
    auto field = [&](const QPointF& p) { return gooSmoothMin(toA(p), gooPillDistance(b, p), k); };
    const QPointF c = b.center();
    // Upper limit for a ray's length. With the smallest step of 0.5 below, it guarantees that the
    // march ends.
    const double lmax = gooLonger(b) / 2.0 + gooLonger(a) + k;
    auto reach = [&](const QPointF& dir) {
        double t = 0.0;
        double tp = 0.0;
        for (;;) {
            if (t >= lmax)
                return c + dir * tp;
            const QPointF p = c + dir * t;
            // Deeper than k inside a the shape a covers everything already, so the ray may stop.
            if (toA(p) < -k)
                return p;
            const double f = field(p);
            if (f >= 0.0)
                break;
            // The distance to the surface is used as the step, limited so that the ray does not
            // leap past the depth -k of a. With f = -6, toA = -1 and k = 4 the step is 3. The
            // floor of 0.5 keeps the march moving near the edge.
            const double step = std::max(std::min(-f, toA(p) + k), 0.5);
            tp = t;
            t += step;
        }
        // Four halvings narrow the last step to a sixteenth, about 0.03 for a step of 0.5. The
        // inner end is returned, so the point does not overshoot the surface.
        for (int i = 0; i < 4; ++i) {
            const double mid = (tp + t) / 2.0;
            if (field(c + dir * mid) >= 0.0)
                t = mid;
            else
                tp = mid;
        }
        return c + dir * tp;
    };
    std::vector<std::optional<QPointF>> points(n);
    std::vector<double> dists(n, 0.0);
    auto cast = [&](int i) {
        const double angle = static_cast<double>(i) / n * 2.0 * std::numbers::pi;
        points[i] = reach(QPointF(std::cos(angle), std::sin(angle)));
        dists[i] = toA(*points[i]);
    };
    auto reachOf = [&](int i) { return gooReachOf(dists[i % n], k); };
    // Rays left out get no point but take over the distance of the ray at the interval's start, so
    // the touching test below can still classify them.
    auto skip = [&](int i, int j) {
        for (int m = i + 1; m < j; ++m)
            if (!points[m % n])
                dists[m % n] = dists[i % n];
    };
    std::function<void(int, int)> refine = [&](int i, int j) {
        if (j - i < 2)
            return;
        const GooReach ri = reachOf(i);
        const GooReach rj = reachOf(j);
        // Both ends deep or both clear: the rays between are taken to be alike and are not cast.
        if (ri == rj && ri != GooReach::flowing) {
            skip(i, j);
            return;
        }
        const int m = (i + j) / 2;
        cast(m);
        // A flowing stretch whose middle ray lies close enough to the chord is straight enough to
        // stop halving.
        if (ri == rj && reachOf(m) == ri && points[i % n] && points[j % n] &&
            gooOffChord(*points[i % n], *points[j % n], *points[m]) <= tolerance) {
            skip(i, j);
            return;
        }
        refine(i, m);
        refine(m, j);
    };
    // Every fourth ray is cast first and the gaps are refined after. n has to be a multiple of 4
    // to cover the full turn; the callers use 64 and 128.
    for (int i = 0; i < n; i += 4)
        cast(i);
    for (int i = 0; i + 4 <= n; i += 4)
        refine(i, i + 4);

    std::vector<bool> touching(n);
    bool any = false;
    int first = -1;
    for (int i = 0; i < n; ++i) {
        touching[i] = dists[i] < k;
        any = any || touching[i];
        if (!touching[i] && first < 0)
            first = i;
    }
    if (!any)
        return out;
    // Starting at a ray that does not touch keeps a fan that crosses index 0 in one piece. With
    // only n-2, n-1, 0 and 1 touching, the walk starts at 2 and finds one run of four.
    const int f = first < 0 ? 0 : first;
    std::vector<int> run;
    auto close = [&] {
        if (run.size() > 1) {
            std::vector<QPointF> pts;
            for (std::size_t r = 0; r < run.size(); ++r) {
                const int g = run[r];
                if (!points[g])
                    continue;
                const bool edge = r == 0 || r + 1 == run.size();
                // Deep rays between deep neighbours add nothing that a does not cover. The ends of
                // a run stay, as they bound the fan.
                if (!edge && dists[g] < -k && dists[run[r - 1]] < -k && dists[run[r + 1]] < -k)
                    continue;
                pts.push_back(*points[g]);
            }
            std::vector<QPointF> polygon{c};
            const auto simplified = gooDouglasPeucker(pts, tolerance);
            polygon.insert(polygon.end(), simplified.begin(), simplified.end());
            gooAddPolygon(out, polygon);
        }
        run.clear();
    };
    // The start ray is visited twice: it ends the last run, or, when all rays touch, brings the
    // fan back to its first point.
    for (int i = 0; i <= n; ++i) {
        const int g = (f + i) % n;
        if (touching[g])
            run.push_back(g);
        else
            close();
    }
    close();
    return out;
}

} // namespace

double gooRoundedDistance(const QRectF& rect, const QPointF& p, double r)
{
    const double w = std::abs(rect.width());
    const double h = std::abs(rect.height());
    // A radius above half the shorter side is cut down to a pill's.
    r = std::min(r, std::min(w, h) / 2.0);
    const QPointF c = rect.center();
    const double qx = std::abs(p.x() - c.x()) - w / 2.0 + r;
    const double qy = std::abs(p.y() - c.y()) - h / 2.0 + r;
    // The first term measures outside the corner arcs, the second inside. For a 100x40 rect with r
    // = 20 and a point 10 right of its edge, qx = 30 and qy = 0, giving 30 - 20 = 10.
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

double gooPillDistance(const QRectF& rect, const QPointF& p)
{
    return gooRoundedDistance(rect, p, gooShorter(rect) / 2.0);
}

double gooSmoothMin(double a, double b, double k)
{
    // k must be positive. Where a and b differ by k or more this is the plain minimum; where they
    // are equal it dips lowest, by k / 4, so a = b = 0 with k = 8 gives -2. That dip is what fills
    // the gap between two shapes.
    const double h = std::clamp((b - a) * 0.5 / k + 0.5, 0.0, 1.0);
    return b + (a - b) * h - k * h * (1.0 - h);
}

double gooOffChord(const QPointF& a, const QPointF& b, const QPointF& p)
{
    const QPointF ab = b - a;
    const double len = std::hypot(ab.x(), ab.y());
    // A chord without length has no direction, so the plain distance to its start is used.
    // Otherwise the distance is to the infinite line, not the segment.
    if (a == b || len == 0.0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::abs(gooCross(p - a, ab)) / len;
}

std::vector<QPointF> gooDouglasPeucker(const std::vector<QPointF>& points, double tolerance)
{
    if (points.size() < 3)
        return points;
    std::vector<bool> keep(points.size(), false);
    keep.front() = true;
    keep.back() = true;
    // Keeps the point farthest from the chord if it is off by more than the tolerance, then treats
    // both halves the same way. With no points between, best stays at -1 and the branch ends.
    std::function<void(std::size_t, std::size_t)> split = [&](std::size_t first, std::size_t last) {
        double best = -1.0;
        std::size_t at = 0;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = gooOffChord(points[first], points[last], points[i]);
            if (d > best) {
                best = d;
                at = i;
            }
        }
        if (best < 0.0 || !(best > tolerance))
            return;
        keep[at] = true;
        split(first, at);
        split(at, last);
    };
    split(0, points.size() - 1);
    std::vector<QPointF> out;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keep[i])
            out.push_back(points[i]);
    return out;
}

GooReach gooReachOf(double d, double k)
{
    // The lower bound belongs to flowing and the upper to clear: for k = 4, -5 is deep, -4 flows
    // and 4 is clear.
    if (d < -k)
        return GooReach::deep;
    if (d < k)
        return GooReach::flowing;
    return GooReach::clear;
}

QPainterPath gooNeck(const QRectF& a, const QRectF& b, double k)
{
    QPainterPath neck;
    // a has to be the left one. The scan runs between the centres of the facing caps: a right edge
    // of 100 with a shorter side of 40 gives x0 = 80, and a left edge of 106 with the same side
    // gives x1 = 126. The gap of 6 needs a k above 6.
    const double x0 = a.right() - gooShorter(a) / 2.0;
    const double x1 = b.left() + gooShorter(b) / 2.0;
    if (!(k > 0.0) || !(x0 < x1) || !(b.left() - a.right() < k))
        return neck;
    auto field = [&](const QPointF& p) { return gooSmoothMin(gooPillDistance(a, p), gooPillDistance(b, p), k); };
    const double ay = a.center().y();
    const double by = b.center().y();
    // The scan line slopes from one centre height to the other, so pills at different heights can
    // be joined.
    auto axisAt = [&](double x) { return ay + (by - ay) * (x - x0) / (x1 - x0); };
    const double hh = std::max(std::abs(a.height()), std::abs(b.height())) / 2.0 + k;
    // Halves the range between the axis, which must be inside the shape, and hh. Sixteen rounds
    // shrink a range of 28 to under 0.001. A side of -1 looks up, 1 down.
    auto edge = [&](double x, double side) {
        double lo = 0.0;
        double hi = hh;
        const double axis = axisAt(x);
        for (int i = 0; i < 16; ++i) {
            const double mid = (lo + hi) / 2.0;
            if (field(QPointF(x, axis + side * mid)) >= 0.0)
                hi = mid;
            else
                lo = mid;
        }
        return axis + side * (lo + hi) / 2.0;
    };
    // Finds where the axis itself leaves the shape. The inside end comes first, so it serves both
    // the left and the right end of a run.
    auto tip = [&](double xIn, double xOut) {
        for (int i = 0; i < 16; ++i) {
            const double mid = (xIn + xOut) / 2.0;
            if (field(QPointF(mid, axisAt(mid))) >= 0.0)
                xOut = mid;
            else
                xIn = mid;
        }
        const double t = (xIn + xOut) / 2.0;
        return QPointF(t, axisAt(t));
    };
    // Elsewhere the smooth minimum equals the nearer pill's own distance, and that pill's path
    // already draws the edge.
    auto inBlend = [&](const QPointF& q) { return std::abs(gooPillDistance(a, q) - gooPillDistance(b, q)) < k; };
    const double span = x1 - x0;
    const int count = std::max(static_cast<int>(std::ceil(span / 0.5)), 2);
    std::vector<QPointF> upper;
    std::vector<QPointF> lower;
    auto closeRun = [&] {
        std::vector<QPointF> polygon = upper;
        // The lower edge is appended backwards so the points go round as one ring.
        polygon.insert(polygon.end(), lower.rbegin(), lower.rend());
        gooAddPolygon(neck, polygon);
        upper.clear();
        lower.clear();
    };
    bool hasPrevious = false;
    bool previousInside = false;
    double previousX = 0.0;
    for (int i = 0; i <= count; ++i) {
        const double x = x0 + i * span / count;
        const bool inside = field(QPointF(x, axisAt(x))) < 0.0;
        QPointF up;
        QPointF down;
        if (inside) {
            up = QPointF(x, edge(x, -1.0));
            down = QPointF(x, edge(x, 1.0));
        }
        if (inside && (inBlend(up) || inBlend(down))) {
            // A run that begins just after an outside column starts at a point, not at a cut edge.
            if (upper.empty() && hasPrevious && !previousInside)
                upper.push_back(tip(x, previousX));
            upper.push_back(up);
            lower.push_back(down);
        } else if (!upper.empty() || !lower.empty()) {
            // Only a run that ends outside the shape gets a tip. One that merely leaves the blend
            // ends in a straight cut inside a pill.
            if (!inside)
                upper.push_back(tip(previousX, x));
            closeRun();
        }
        hasPrevious = true;
        previousInside = inside;
        previousX = x;
    }
    // A run still open at x1 has no later column to close it.
    if (!upper.empty())
        closeRun();
    return neck;
}

QPainterPath gooOutline(const std::vector<QRectF>& rects, const std::vector<double>& blends)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& r : rects)
        path.addPath(gooRoundedPath(r, gooShorter(r) / 2.0));
    for (std::size_t j = 1; j < rects.size(); ++j) {
        // Neighbours in the list are joined, so the rects must run from left to right. A missing
        // blend counts as 0, for which gooNeck() returns an empty path.
        const double k = j - 1 < blends.size() ? blends[j - 1] : 0.0;
        const QPainterPath neck = gooNeck(rects[j - 1], rects[j], k);
        if (!neck.isEmpty())
            path = path.united(neck);
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

double gooPairDepth(const QRectF& a, const QRectF& b, double radius, double margin)
{
    const QPointF corners[4] = {b.topLeft(), b.topRight(), b.bottomRight(), b.bottomLeft()};
    double worst = -std::numeric_limits<double>::infinity();
    // The corner least deep inside a decides. As a rounded rect is convex, b lies within it once
    // its corners do: a worst distance of -10 with a margin of 4 gives a depth of 6.
    for (const QPointF& c : corners)
        worst = std::max(worst, gooRoundedDistance(a, c, radius));
    return -worst - margin;
}

QPainterPath gooPairOutline(const QRectF& a, const QRectF& b, bool coarse, double radius, double blend)
{
    QPainterPath pa = gooRoundedPath(a, radius);
    const QPainterPath pb = gooRoundedPath(b, gooShorter(b) / 2.0);
    // When one shape holds the other by at least the blend, its own outline is the result and no
    // rays are cast.
    if (gooPairDepth(a, b, radius, blend) >= 0.0)
        return pa;
    if (gooPairDepth(b, a, gooShorter(b) / 2.0, blend) >= 0.0)
        return pb;
    // Coarse halves the rays and triples the tolerance, trading smoothness for less work.
    const QPainterPath bridge = coarse ? gooBridge(a, b, 64, radius, blend, 0.15) : gooBridge(a, b, 128, radius, blend, 0.05);
    QPainterPath out;
    if (!bridge.isEmpty()) {
        // With winding fill the two subpaths already act as a union, so a single boolean operation
        // with the bridge is enough.
        pa.addPath(pb);
        pa.setFillRule(Qt::WindingFill);
        out = pa.united(bridge);
    } else {
        out = pa.united(pb);
    }
    out.setFillRule(Qt::WindingFill);
    return out;
}

} // namespace vantor_ui
