/*
 * Works out which part of the backdrop a glass pane must capture, at what resolution and blur, and
 * how the captures are stacked and packed. A style is first adjusted for quality and scale;
 * placement then turns pane and transform into a device rectangle, a footprint and a capture on a
 * texel grid. The depth pass orders panes that read from each other, and the atlas layout stacks
 * captures of equal blur into shared bands. The functions keep no state between calls; a cached
 * placement comes in with the input.
 */
#include "vantor_ui/glass/glass_capture.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vantor_ui {

namespace {

QRectF inflatedBy(const QRectF& r, double d)
{
    return r.adjusted(-d, -d, d, d);
}

QRectF intersectedRect(const QRectF& a, const QRectF& b)
{
    const double l = std::max(a.left(), b.left());
    const double t = std::max(a.top(), b.top());
    const double r = std::min(a.right(), b.right());
    const double bo = std::min(a.bottom(), b.bottom());
    // Disjoint rectangles give a zero-sized one, never a negative size.
    if (r <= l || bo <= t)
        return QRectF(l, t, 0, 0);
    return QRectF(QPointF(l, t), QPointF(r, bo));
}

bool containsRect(const QRectF& outer, const QRectF& inner)
{
    return outer.left() <= inner.left() && outer.top() <= inner.top() && outer.right() >= inner.right() &&
           outer.bottom() >= inner.bottom();
}

double roundHalfAway(double x)
{
    return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
}

} // namespace

bool glassOverlaps(const QRectF& a, const QRectF& b)
{
    // Strict comparison: rectangles that merely share an edge do not overlap.
    return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() && b.bottom() > a.top();
}

double glassScaleOf(const QTransform& m)
{
    return std::max(std::abs(m.m11()), std::abs(m.m22()));
}

LiquidGlassStyle adjustGlassStyle(const LiquidGlassStyle& style, LiquidGlassQuality quality, bool steadyFrost, double k)
{
    LiquidGlassStyle s = style;
    // Standard quality folds the haze into the one blur: with blur 4, haze 0.5 and hazeBlur 12,
    // the blur becomes 12 and the haze fields and reach become 0.
    if (quality == LiquidGlassQuality::standard && (s.haze != 0.0 || s.reach != 0.0)) {
        if (s.haze > 0.0)
            s.blur = s.hazeBlur;
        s.haze = 0.0;
        s.hazeBlur = 0.0;
        s.reach = 0.0;
    }
    // Placement multiplies blur by the transform's scale. When k is that scale, dividing here
    // cancels it: blur 12 at scale 2 becomes 6, and 6 * 2 is 12 again on the device.
    if (steadyFrost && k > 0.0) {
        s.blur /= k;
        s.hazeBlur /= k;
    }
    return s;
}

GlassPlaceResult placeGlassSample(const GlassPlaceInput& in)
{
    GlassPlaceResult out;
    const LiquidGlassStyle& s = in.style;
    double a = in.isHaze ? s.hazeBlur : s.blur;
    const double k = glassScaleOf(in.transform);
    const QRectF device = in.transform.mapRect(in.paneRect);
    out.device = device;
    // A pane with no scale, no area or no overlap with the host returns with only its device
    // rectangle set. The negated comparisons also reject NaN edges.
    if (k == 0.0 || !(device.left() < device.right()) || !(device.top() < device.bottom()) ||
        !glassOverlaps(device, in.hostBounds))
        return out;
    QRectF u = device;
    if (in.hold)
        u = u.united(in.transform.mapRect(*in.hold));
    // Only a negative refraction widens the margin. With blur 10, scale 1 and the other terms 0,
    // the footprint grows by 25 and the capture by 32.
    const double d = std::max(-s.refraction, 0.0) + s.reach;
    const double e = s.softness + a;
    out.footprint = inflatedBy(u, (2.5 * e + d) * k);
    const double m = (3.0 * e + d + 2.0) * k;
    // The needed rectangle follows the pane alone, while the captured area also covers the held
    // rectangle. A pane moving within the hold can thus keep using one capture.
    out.need = intersectedRect(inflatedBy(device, m), in.hostBounds);
    const QRectF area = intersectedRect(inflatedBy(u, m), in.hostBounds);
    const double g = std::max(area.width(), area.height());
    // Capped only after the margins are computed, so these still fit the uncapped blur.
    if (!in.isHaze && in.hold && in.hasProgram && in.holdFrost)
        a = std::min(a, *in.holdFrost);
    const double r = in.devicePixelRatio;
    // Stronger blur allows a coarser capture: blur 12 at scale 1 and pixel ratio 1 gives a divisor
    // of 6 and a sigma of 2 texels. The second step may raise the divisor beyond 8 to hold the
    // longer side to about 2048 texels.
    int l = std::clamp(static_cast<int>(std::floor(a * k * r / 2.0)), 1, 8);
    l = std::max(l, static_cast<int>(std::ceil(g * r / 2048.0)));
    const double sc = r / l;
    const double o = a * k * sc;
    const double t = l >= 2 ? 0.5 : 0.0;
    // Squares of sigmas add up, so band is the blur that together with t yields o: 2 and 0.5 leave
    // about 1.94.
    const double band = o > t ? std::sqrt(o * o - t * t) : 0.0;
    out.placed = true;
    out.keepRecord = in.hold.has_value();
    // The cached capture is kept while its scale matches, it covers the need, and the blur is at
    // most a tenth weaker. A cached 2.0 serves 1.9, but not 2.1.
    if (in.hold && in.cached && in.cached->scale == sc && 0.9 * in.cached->bandSigma <= band &&
        band <= in.cached->bandSigma && containsRect(in.cached->capture, out.need)) {
        out.placement = *in.cached;
        return out;
    }
    // Edges snap outwards to whole texels, so the capture covers the area. At scale 0.5, an area
    // from 3 to 10 becomes 2 to 10, which is 4 texels.
    const double left = std::floor(area.left() * sc);
    const double top = std::floor(area.top() * sc);
    const double right = std::ceil(area.right() * sc);
    const double bottom = std::ceil(area.bottom() * sc);
    out.placement.capture = QRectF(QPointF(left / sc, top / sc), QPointF(right / sc, bottom / sc));
    out.placement.texels = QSize(static_cast<int>(right - left), static_cast<int>(bottom - top));
    out.placement.sigma = std::max(o, t);
    out.placement.bandSigma = band;
    out.placement.scale = sc;
    return out;
}

// The first four values map a texel position back to an offset from r's corner: offset = texel *
// scale + shift. With an identity transform, r at 100, c at 90, s 0.5 and q at 0, the shift is -10
// and the scale 2, so texel 5 gives 0. The scales of m and s must not be zero.
std::array<double, 8> glassSampling(const QTransform& m, const QRectF& r, const QRectF& c, double s, const QRect& q)
{
    const double m0 = m.m11();
    const double m5 = m.m22();
    const double ql = q.left();
    const double qt = q.top();
    // Left plus width, because QRect::right() is one less. The last four results lie half a texel
    // inside q, which keeps linear filtering off neighbouring slots.
    const double qr = q.left() + q.width();
    const double qb = q.top() + q.height();
    return {-((m0 * r.left() + m.dx() - c.left()) * s + ql) / (m0 * s),
            -((m5 * r.top() + m.dy() - c.top()) * s + qt) / (m5 * s),
            1.0 / (m0 * s),
            1.0 / (m5 * s),
            ql + 0.5,
            qt + 0.5,
            qr - 0.5,
            qb - 0.5};
}

std::vector<int> glassDepthLevels(const std::vector<GlassDepthInput>& requests)
{
    std::vector<int> depth(requests.size(), 0);
    for (std::size_t j = 0; j < requests.size(); ++j) {
        int d = 0;
        for (std::size_t i = 0; i < j; ++i) {
            // Members of one group do not stack on each other; an unset group matches nothing.
            if (requests[j].group && requests[j].group == requests[i].group)
                continue;
            // An earlier pane's rectangle is tested against the later one's wider footprint, as
            // blur reads past the edge. Three panes that each touch only the previous footprint
            // get depths 0, 1 and 2.
            if (glassOverlaps(requests[i].device, requests[j].footprint))
                d = std::max(d, depth[i] + 1);
        }
        depth[j] = d;
    }
    return depth;
}

GlassAtlasLayout layoutGlassAtlas(const std::vector<GlassAtlasRequest>& requests)
{
    GlassAtlasLayout out;
    out.slotRects.resize(requests.size());
    // Groups in the order of their first request.
    std::vector<std::vector<int>> groups;
    std::map<double, std::size_t> bySigma;
    for (int i = 0; i < static_cast<int>(requests.size()); ++i) {
        const double sigma = requests[i].bandSigma;
        // Captures without blur each get a band of their own. Others share one only when their
        // sigmas are exactly equal.
        if (sigma != 0.0) {
            auto it = bySigma.find(sigma);
            if (it != bySigma.end()) {
                groups[it->second].push_back(i);
                continue;
            }
            bySigma[sigma] = groups.size();
        }
        groups.push_back({i});
    }
    int top = 0;
    int atlasWidth = 0;
    for (const auto& members : groups) {
        int y = top;
        int widest = 0;
        for (int i : members) {
            const QSize t = requests[i].texels;
            out.slotRects[i] = QRect(0, y, t.width(), t.height());
            y += t.height();
            widest = std::max(widest, t.width());
        }
        // Rounds up to multiples of 32, so 33 becomes 64 and 32 stays. The next band therefore
        // starts on such a multiple too.
        const int width = (widest + 31) / 32 * 32;
        const int height = (y - top + 31) / 32 * 32;
        out.bands.push_back({QRect(0, top, width, height), requests[members.front()].bandSigma, members});
        top += height;
        atlasWidth = std::max(atlasWidth, width);
    }
    out.size = QSize(atlasWidth, top);
    return out;
}

QPointF glassWholeTexelShift(const QTransform& t, double s)
{
    // Rotation, shear or perspective offers no fixed texel grid to align to, so the shift is zero.
    if (t.m12() != 0.0 || t.m21() != 0.0 || t.m13() != 0.0 || t.m23() != 0.0)
        return {};
    // The shift is in units before the transform, hence the division by its scale. An offset of
    // 3.3 at scale 2 and s 1 gives -0.15, which the transform turns into -0.3 and so lands on 3.
    const double dx = t.m11() != 0.0 ? (roundHalfAway(t.dx() * s) - t.dx() * s) / (t.m11() * s) : 0.0;
    const double dy = t.m22() != 0.0 ? (roundHalfAway(t.dy() * s) - t.dy() * s) / (t.m22() * s) : 0.0;
    return {dx, dy};
}

} // namespace vantor_ui
