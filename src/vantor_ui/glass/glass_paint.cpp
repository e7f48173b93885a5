/*
 * Paints the raster look of a glass pane in layers: shadows around it, a sample of the captured
 * backdrop inside it, then tint, highlight, edge shade and rim shine. The backdrop path cuts the
 * pane's texels out of the atlas, colour-corrects them, folds veil and tint into the top sample
 * where it can, and fills the pane's shape with the result. Both shadow entry points go through
 * one composite builder, which blurs silhouettes and erases the pane's own area. Two static caches
 * hold blurred shapes and finished shadows without locking. A sampled backdrop has to be drawn
 * with the host block and style it was sampled with.
 */
#include "vantor_ui/glass/glass_paint.h"

#include "vantor_ui/glass/glass_blur.h"
#include "vantor_ui/glass/glass_geometry.h"

#include <QConicalGradient>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantor_ui {

namespace {

// Restores the painter however the scope is left.
class GlassPainterSave final {
public:
    explicit GlassPainterSave(QPainter& p) : m_p(p) { m_p.save(); }
    ~GlassPainterSave() { m_p.restore(); }
    GlassPainterSave(const GlassPainterSave&) = delete;
    GlassPainterSave& operator=(const GlassPainterSave&) = delete;

private:
    QPainter& m_p;
};

// Device pixels per logical pixel: the pixel ratio of a widget rendered into an image lives in
// the device transform, not in the painter's device.
double glassDeviceScaleOf(const QPainter& p)
{
    // The row lengths are the scales along x and y, so rotation does not disturb them: a ratio of
    // 2 turned by 90 degrees has m11 = 0 and m12 = 2 and still gives 2. The larger axis wins, so
    // neither is rendered too coarsely.
    const QTransform t = p.deviceTransform();
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QColor whiteAt(double alpha)
{
    // Callers pass products of several factors; fromRgbF rejects an alpha outside 0..1, hence the
    // clamp.
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

QColor blackAt(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

QBrush frostHighlightBrush(const QRectF& rect, double highlight)
{
    // The light falls along the diagonal: a highlight of 0.6 gives alpha 0.6 at the top left, 0.09
    // in the middle and 0.3 at the bottom right.
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, whiteAt(highlight));
    g.setColorAt(0.5, whiteAt(0.15 * highlight));
    g.setColorAt(1.0, whiteAt(0.5 * highlight));
    return QBrush(g);
}

// Blurred silhouettes by shape (moved to the origin), colour, sigma and resolution. Shadows
// repaint with their pane every frame, so the few in use are kept; UI thread only.
struct BlurredShape {
    QPainterPath shape;
    QRgb color;
    double sigma;
    // Image pixels per logical unit, which is also the image's device pixel ratio.
    double scale;
    QImage image;
    QPointF origin; // of the image, relative to the shape's bounds
};
std::vector<BlurredShape>& blurredShapes()
{
    // Adding or erasing an entry invalidates references and iterators into this vector.
    static std::vector<BlurredShape> cache;
    return cache;
}

// A shape's blurred silhouette. A large blur is made at a coarser grid (about four pixels per
// sigma) and scaled up, which looks the same and costs a fraction.
void fillBlurred(QPainter& p, const QPainterPath& shape, const QColor& color, double sigma)
{
    // Written as a negation so that NaN also takes the plain, unblurred fill.
    if (!(sigma > 0.0)) {
        p.fillPath(shape, color);
        return;
    }
    const double device = glassDeviceScaleOf(p);
    // Sigma 8 gives 0.5 pixels per unit, sigma 16 and above stay at 0.25, and a small sigma is
    // limited by the device scale. The upper bound is itself kept at 0.25 or more, because
    // std::clamp needs its low bound not to exceed the high one.
    const double scale = std::clamp(4.0 / sigma, 0.25, std::max(device, 0.25));
    const QRectF bounds = shape.boundingRect();
    // Moving the shape to the origin lets a pane that merely changes position find its earlier
    // blur again.
    const QPainterPath local = shape.translated(-bounds.topLeft());
    auto& cache = blurredShapes();
    auto hit = std::find_if(cache.begin(), cache.end(), [&](const BlurredShape& e) {
        return e.color == color.rgba() && e.sigma == sigma && e.scale == scale && e.shape == local;
    });
    if (hit == cache.end()) {
        // A Gaussian has almost faded out at three sigma; the extra unit leaves room for
        // antialiased edges. Sigma 8 gives a margin of 25.
        const double margin = std::ceil(3.0 * sigma) + 1.0;
        const QRectF area(-margin, -margin, bounds.width() + 2 * margin, bounds.height() + 2 * margin);
        const QSize px(std::max(1, static_cast<int>(std::ceil(area.width() * scale))),
                       std::max(1, static_cast<int>(std::ceil(area.height() * scale))));
        QImage mask(px, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.scale(scale, scale);
            mp.translate(-area.topLeft());
            mp.fillPath(local, color);
        }
        // The blur counts in image pixels, so sigma is scaled too: 8 units at 0.5 pixels per unit
        // are 4 pixels. The painter's scope has to be closed by now, since the pixels are changed
        // directly.
        glassGaussianBlur(mask, mask.rect(), sigma * scale);
        // Set after painting, because a painter opened on an image with a ratio applies it itself
        // and the explicit scale above would then count twice.
        mask.setDevicePixelRatio(scale);
        // The entry added first goes, however recently it was used.
        if (cache.size() >= 16)
            cache.erase(cache.begin());
        cache.push_back({local, color.rgba(), sigma, scale, mask, area.topLeft()});
        // The insertion, and any erase before it, invalidated the old iterator.
        hit = cache.end() - 1;
    }
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin is minus the margin on both axes, so the silhouette itself lands on the shape and
    // the blur spills around it.
    p.drawImage(bounds.topLeft() + hit->origin, hit->image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

QPainterPath evenOdd(const QPainterPath& outer, const QPainterPath& inner)
{
    // Where both paths overlap the crossing count is even, so with the inner path inside the outer
    // one only the ring between them is filled.
    QPainterPath path = outer;
    path.addPath(inner);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// One sample of the backdrop for a pane: the texels under it, read only from the request's own
// slot (so no neighbouring slot bleeds in), through the colour matrix.
GlassSample takeSample(const QImage& backdrop, const QRectF& rect, double ox, double oy, double sx, double sy,
                       const QRectF& clamp, const std::array<double, 20>& optics)
{
    GlassSample out;
    // An empty sample is a valid result: fillWithSample draws nothing for it.
    if (!(sx > 0.0) || !(sy > 0.0) || backdrop.isNull())
        return out;
    // A texel t lies at origin + t * scale in the pane, so the pane's own start is texel -origin /
    // scale. With origin -40, scale 4 and a width of 200, the pane reads 50 texels from texel 10.
    const QRectF source(-ox / sx, -oy / sy, rect.width() / sx, rect.height() / sy);
    // The clamp limits are half a texel inside the slot; widening them gives whole texels, so
    // 10.5..59.5 becomes 10..60.
    const QRect slot = QRectF(clamp.left() - 0.5, clamp.top() - 0.5, clamp.width() + 1.0, clamp.height() + 1.0)
                           .toAlignedRect()
                           .intersected(backdrop.rect());
    const QRect wanted = source.toAlignedRect().intersected(slot);
    if (wanted.isEmpty())
        return out;
    // A separate copy, so the colour matrix and the later folding do not touch the atlas that
    // other panes read.
    out.image = backdrop.copy(wanted);
    applyGlassOptics(out.image, optics);
    // Now relative to the copy. The fractional part stays, which keeps the backdrop from jumping
    // by whole texels as the pane moves.
    out.source = source.translated(-wanted.topLeft());
    return out;
}

} // namespace

GlassHostBlock GlassHostBlock::make(const std::array<double, 8>& primary, double devicePixel, double sigma,
                                    const std::optional<std::array<double, 8>>& haze, double hazeAmount,
                                    const Color& veil)
{
    GlassHostBlock b;
    std::copy(primary.begin(), primary.end(), b.values.begin());
    b.values[8] = devicePixel;
    b.values[9] = sigma;
    // The unit scale keeps the unused mapping free of a zero divisor.
    const std::array<double, 8> noHaze{0, 0, 1, 1, 0, 0, 0, 0};
    const auto& h = haze ? *haze : noHaze;
    std::copy(h.begin(), h.end(), b.values.begin() + 10);
    // Without a haze mapping the amount is forced to 0 whatever was passed in, so readers can test
    // hazeAmount() alone.
    b.values[18] = haze ? hazeAmount : 0.0;
    // Alpha is stored last here, while veil() passes it first when it rebuilds the colour.
    b.values[19] = veil.r;
    b.values[20] = veil.g;
    b.values[21] = veil.b;
    b.values[22] = veil.a;
    return b;
}

void paintGlassRimLine(QPainter& p, const QRectF& rect, double radius, const LiquidGlassRim& rim)
{
    if (!(rect.left() < rect.right()) || !(rect.top() < rect.bottom()))
        return;
    const double r = glassRimRadius(rect.size(), radius);
    const AppShape shape = AppShape::all(r);
    // The share of the width that one corner takes. The cap of 0.4 keeps the stops in ascending
    // order: radius 10 on width 200 gives a = 0.05, with stops at 0, 0.0125, 0.05, 0.95, 0.9875
    // and 1.
    const double a = std::min(r / rect.width(), 0.4);
    QLinearGradient g(QPointF(rect.left(), 0), QPointF(rect.right(), 0));
    g.setColorAt(0.0, blackAt(rim.endAlpha));
    g.setColorAt(a / 4.0, blackAt(rim.cornerAlpha));
    g.setColorAt(a, blackAt(rim.middleAlpha));
    g.setColorAt(1.0 - a, blackAt(rim.middleAlpha));
    g.setColorAt(1.0 - a / 4.0, blackAt(rim.cornerAlpha));
    g.setColorAt(1.0, blackAt(rim.endAlpha));
    GlassPainterSave save(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(g), 0.67));
    // The path is moved outward by half the pen width, so the line's inner edge touches the pane's
    // edge and does not cover the glass.
    p.drawPath(shape.insetPath(rect, -0.335));
}

void paintGlassRimShine(QPainter& p, const QRectF& rect, double radius, double shine)
{
    if (rect.isEmpty() || !(shine > 0.0))
        return;
    const double r = glassRimRadius(rect.size(), radius);
    const AppShape shape = AppShape::all(r);
    const auto stops = glassSweepStops(rect.size(), r);
    GlassPainterSave save(p);
    p.setRenderHint(QPainter::Antialiasing);
    // Plus adds light to what is already painted and saturates at full, so bands brighten the
    // glass instead of replacing it.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const GlassRimBand& band : kGlassRimBands) {
        const double c = shine * band.lit;
        // The conical gradient turns against the screen's angle; the light is mirror-symmetric
        // about the horizontal axis, so reversing the positions keeps it.
        QConicalGradient g(rect.center(), 0.0);
        QGradientStops gs;
        // Walking backwards while mirroring keeps the positions ascending: stops at 0.25 and 0.6
        // come out as 0.4 and 0.75.
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            gs.push_back({std::clamp(1.0 - it->position, 0.0, 1.0), whiteAt(std::min(c * it->lit, 1.0))});
        g.setStops(gs);
        // Each band is a ring that starts at its depth below the edge and is as thick as its
        // width.
        p.fillPath(evenOdd(shape.insetPath(rect, band.depth), shape.insetPath(rect, band.depth + band.width)),
                   QBrush(g));
    }
}

double glassShadowReach(const std::vector<BoxShadow>& shadows)
{
    double reach = 0.0;
    // The furthest shadow decides. An offset of (0, 8) with spread 2 and blur 24 reaches 8 + 2 +
    // 48 = 58; the blur's sigma is about 14.4, so 48 covers more than three sigma.
    for (const BoxShadow& s : shadows)
        reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + s.spreadRadius + 2.0 * s.blurRadius);
    return reach;
}

namespace {

// A pane's whole shadow, cut out where the pane lies, at the painter's device resolution: painted
// once and then blitted, since the pane repaints with every capture.
struct ShadowComposite {
    QPainterPath cut; // the pane's outline, moved so the area's top left is the origin
    AppRadius radius;
    // Tells whether the outline itself casts the shadow or a spread rounded rect does. It is part
    // of the key because the two can differ for the same cut.
    bool outlined = false;
    std::vector<BoxShadow> shadows;
    double scale = 1.0;
    QImage image;
};

// The returned reference points into the cache and holds until the next call that adds an entry,
// so draw from it at once.
const QImage& shadowComposite(const QPainterPath& cut, const AppRadius& radius, bool outlined, const QRectF& rect,
                              const QRectF& area, const std::vector<BoxShadow>& shadows, double scale)
{
    static std::vector<ShadowComposite> cache;
    // The cut is stored relative to the area, so a pane that moves without changing shape reuses
    // its image.
    const QPainterPath local = cut.translated(-area.topLeft());
    for (const ShadowComposite& c : cache)
        if (c.outlined == outlined && c.scale == scale && c.radius == radius && c.shadows == shadows && c.cut == local)
            return c.image;
    const QSize px(std::max(1, static_cast<int>(std::ceil(area.width() * scale))),
                   std::max(1, static_cast<int>(std::ceil(area.height() * scale))));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Here the ratio is set before the painter opens, so painting below uses logical units and
    // fillBlurred sees the same scale through the device transform.
    image.setDevicePixelRatio(scale);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.topLeft());
        const AppShape shape = AppShape::of(radius);
        for (const BoxShadow& s : shadows) {
            // A blur of 24 gives a sigma of about 14.36. Zero is kept apart so that an unblurred
            // shadow keeps a hard edge instead of getting the 0.5.
            const double sigma = s.blurRadius > 0.0 ? s.blurRadius * 0.57735 + 0.5 : 0.0;
            if (outlined) {
                // An outline is moved but not grown; its spread radius is ignored.
                fillBlurred(p, cut.translated(s.offset), s.color.toQColor(), sigma);
            } else {
                // Spread grows the rect on all sides while the corner radii stay the same.
                const QRectF r = rect.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius,
                                                                    s.spreadRadius);
                fillBlurred(p, shape.path(r), s.color.toQColor(), sigma);
            }
        }
        // Shadows never darken the area under the glass.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // In this mode the source's alpha decides how much is erased, so opaque black clears the
        // inside fully and the antialiased edge partly. It has to follow the loop, or a later
        // shadow would fill the hole again.
        p.fillPath(cut, Qt::black);
    }
    if (cache.size() >= 8)
        cache.erase(cache.begin());
    cache.push_back({local, radius, outlined, shadows, scale, image});
    return cache.back().image;
}

} // namespace

void paintGlassShadows(QPainter& p, const QRectF& rect, const AppRadius& radius, const std::vector<BoxShadow>& shadows)
{
    if (shadows.empty())
        return;
    const double reach = glassShadowReach(shadows);
    const QRectF area = rect.adjusted(-reach, -reach, reach, reach);
    const QImage& image =
        shadowComposite(AppShape::of(radius).path(rect), radius, false, rect, area, shadows, glassDeviceScaleOf(p));
    // The middle of the pane is cut out of the shadow: blit the four strips around it only.
    const double most = std::max({radius.topLeft, radius.topRight, radius.bottomRight, radius.bottomLeft});
    // Inset by the largest radius plus one, the hole stays clear of the rounded corners and lies
    // where the image was erased. A 200 x 100 pane with radius 20 leaves a hole of 158 x 58.
    const QRectF hole = rect.adjusted(most + 1, most + 1, -most - 1, -most - 1);
    // Small or fully rounded panes have no such hole (40 x 40 with radius 20 gives -2), so the
    // whole image is drawn.
    if (hole.width() <= 0 || hole.height() <= 0) {
        p.drawImage(area.topLeft(), image);
        return;
    }
    const double sc = image.devicePixelRatio();
    auto blit = [&](const QRectF& part) {
        if (part.width() <= 0 || part.height() <= 0)
            return;
        const QRectF local = part.translated(-area.topLeft());
        // Rounded outward to whole image pixels. A QRect built from two points includes its last
        // pixel, hence the -1.
        const QRect source(QPoint(static_cast<int>(std::floor(local.left() * sc)), static_cast<int>(std::floor(local.top() * sc))),
                           QPoint(static_cast<int>(std::ceil(local.right() * sc)) - 1,
                                  static_cast<int>(std::ceil(local.bottom() * sc)) - 1));
        const QRect clipped = source.intersected(image.rect());
        // The target is computed back from the clipped pixels, so source and target stay the same
        // size in device pixels and nothing is resampled.
        p.drawImage(QRectF(area.topLeft() + QPointF(clipped.topLeft()) / sc, QSizeF(clipped.size()) / sc), image,
                    QRectF(clipped));
    };
    // Strips on whole device pixels, so the parts meet without seams.
    const double top = std::floor(hole.top() * sc) / sc;
    const double bottom = std::ceil(hole.bottom() * sc) / sc;
    const double left = std::floor(hole.left() * sc) / sc;
    const double right = std::ceil(hole.right() * sc) / sc;
    const QRectF a = area;
    // The top and bottom strips take the full width with the corners; the side strips fill just
    // the height between them. Drawing a part twice would darken the translucent shadow.
    blit(QRectF(QPointF(a.left(), a.top()), QPointF(a.right(), top)));
    blit(QRectF(QPointF(a.left(), bottom), QPointF(a.right(), a.bottom())));
    blit(QRectF(QPointF(a.left(), top), QPointF(left, bottom)));
    blit(QRectF(QPointF(right, top), QPointF(a.right(), bottom)));
}

void paintGlassOutlineShadows(QPainter& p, const QPainterPath& outline, const QRectF& bounds,
                              const std::vector<BoxShadow>& shadows)
{
    if (shadows.empty())
        return;
    double margin = 0.0;
    // Spread is left out because outline shadows are not grown.
    for (const BoxShadow& s : shadows)
        margin = std::max(margin, std::hypot(s.offset.x(), s.offset.y()) + 2.0 * s.blurRadius);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    p.drawImage(area.topLeft(), shadowComposite(outline, {}, true, bounds, area, shadows, glassDeviceScaleOf(p)));
}

void drawGlassFrost(QPainter& p, const GlassFrostInput& in, bool overCapture, bool tintFill)
{
    const LiquidGlassStyle& st = in.style;
    Color fill = st.tint;
    // With no backdrop behind it the tint has to carry the glass alone, so its alpha rises by 0.2:
    // 0.5 becomes 0.7 and 0.9 stops at 1.
    if (!overCapture)
        fill = fill.withAlpha(std::min(fill.a + 0.2, 1.0));
    const QBrush highlight = frostHighlightBrush(in.rect, st.highlight);
    // The near and far edge shades are averaged into one even line: 0.5 and 0.3 give an alpha of
    // 0.12.
    const QColor shade = blackAt(0.3 * (st.edgeShade + st.effectiveEdgeShadeFar()) / 2.0);
    GlassPainterSave save(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    if (in.outline) {
        if (tintFill)
            p.fillPath(*in.outline, fill.toQColor());
        // Strokes on a free outline are centred on it, so both widths are doubled; under the clip
        // that drawGlassFrostFrom sets, the inner half has the intended width.
        p.strokePath(*in.outline, QPen(highlight, 2.0 * st.highlightWidth));
        p.strokePath(*in.outline, QPen(shade, 1.34));
        // The rim shine is built from a rect and one radius, so outline shapes end here.
        return;
    }
    const AppShape shape = AppShape::of(in.radius);
    if (tintFill)
        p.fillPath(shape.path(in.rect), fill.toQColor());
    // Insetting by half the width keeps the stroke inside the edge. The test matters because a pen
    // of width 0 still draws a one-pixel line in Qt.
    if (st.highlightWidth > 0.0)
        p.strokePath(shape.insetPath(in.rect, st.highlightWidth / 2.0), QPen(highlight, st.highlightWidth));
    p.strokePath(shape.insetPath(in.rect, 0.335), QPen(shade, 0.67));
    // The top left radius stands for all four corners here.
    if (in.rim)
        paintGlassRimShine(p, in.rect, in.radius.topLeft, in.rim->shine);
}

GlassSampledBackdrop sampleGlassBackdrop(const QImage& backdrop, const QRectF& rect, const GlassHostBlock& host,
                                         const LiquidGlassStyle& style)
{
    const auto optics = glassOptics(style.saturation, style.brightness);
    GlassSampledBackdrop out;
    out.primary = takeSample(backdrop, rect, host.originX(), host.originY(), host.scaleX(), host.scaleY(), host.clamp(),
                             optics);
    if (host.hazeAmount() > 0.0)
        out.haze = takeSample(backdrop, rect, host.hazeOriginX(), host.hazeOriginY(), host.hazeScaleX(),
                              host.hazeScaleY(), host.hazeClamp(), optics);
    // The veil and the tint are uniform and laid over the top sample; source-over is linear in
    // the sample, so laying them over its texels once equals laying them over the scaled fill.
    GlassSample& top = host.hazeAmount() > 0.0 ? out.haze : out.primary;
    // If a needed sample is missing, folded stays false and the drawing lays veil and tint over
    // the shape as separate fills.
    if (top.image.isNull() || (host.hazeAmount() > 0.0 && out.primary.image.isNull()))
        return out;
    // The haze amount goes into the haze texels themselves, while a primary sample on top keeps
    // full strength.
    const double h = host.hazeAmount() > 0.0 ? std::min(host.hazeAmount(), 1.0) : 1.0;
    const Color v = host.veil();
    const Color t = style.tint;
    // The colour of tint over veil, premultiplied, in 0..255.
    const double ka = t.a + v.a * (1.0 - t.a);
    const double kr = (t.r * t.a + v.r * v.a * (1.0 - t.a)) * 255.0;
    const double kg = (t.g * t.a + v.g * v.a * (1.0 - t.a)) * 255.0;
    const double kb = (t.b * t.a + v.b * v.a * (1.0 - t.a)) * 255.0;
    // With tint alpha 0.5 and veil alpha 0.2 the cover is 0.6, so keep is 0.4 * 256 = 102, or 51
    // at a haze amount of 0.5.
    const int keep = static_cast<int>(std::lround((1.0 - ka) * h * 256.0)); // of each sample channel
    const int cr = static_cast<int>(std::lround(kr * 256.0));
    const int cg = static_cast<int>(std::lround(kg * 256.0));
    const int cb = static_cast<int>(std::lround(kb * 256.0));
    const int ca = static_cast<int>(std::lround(ka * 255.0 * 256.0));
    for (int y = 0; y < top.image.height(); ++y) {
        // The words are read as premultiplied 32-bit ARGB. The backdrop must already have that
        // layout when the matrix is the identity, since applyGlassOptics then returns before
        // converting.
        auto* line = reinterpret_cast<std::uint32_t*>(top.image.scanLine(y));
        for (int x = 0; x < top.image.width(); ++x) {
            const std::uint32_t px = line[x];
            auto mix = [&](int shift, int c) {
                // Adding 128 rounds before the shift. For cover 0.6 and an opaque texel the alpha
                // is (39168 + 255 * 102 + 128) >> 8 = 255; the min stops rounding from spilling
                // into the next channel.
                return static_cast<std::uint32_t>(std::min((c + static_cast<int>((px >> shift) & 0xFF) * keep + 128) >> 8, 255));
            };
            line[x] = (mix(24, ca) << 24) | (mix(16, cr) << 16) | (mix(8, cg) << 8) | mix(0, cb);
        }
    }
    out.folded = true;
    return out;
}

namespace {

// Fills the shape with a sample, mapped so its source rect covers the pane rect: one textured
// fill instead of a clip and an image, which the raster engine does far faster.
void fillWithSample(QPainter& p, const QPainterPath& shape, const QRectF& rect, const GlassSample& sample)
{
    if (sample.image.isNull() || sample.source.isEmpty())
        return;
    QBrush brush(sample.image);
    QTransform t;
    // The steps act on a texel in reverse order: remove the source's start, scale, then move to
    // the pane. A source 50 texels wide on a pane 200 wide is scaled by 4.
    t.translate(rect.left(), rect.top());
    t.scale(rect.width() / sample.source.width(), rect.height() / sample.source.height());
    t.translate(-sample.source.left(), -sample.source.top());
    brush.setTransform(t);
    p.fillPath(shape, brush);
}

} // namespace

void drawGlassFrostFrom(QPainter& p, const GlassFrostInput& in, const GlassSampledBackdrop& sampled,
                        const GlassHostBlock& host, QPainter::CompositionMode mode, const LiquidGlassStyle& style)
{
    GlassPainterSave save(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = in.outline ? *in.outline : AppShape::of(in.radius).path(in.rect);
    // Outlines carry strokes centred on the edge, of which only the inner half shows.
    if (in.outline)
        p.setClipPath(shape, Qt::IntersectClip);
    // The caller's mode applies to the primary sample alone; haze, veil and frost lie over it
    // normally.
    p.setCompositionMode(mode);
    fillWithSample(p, shape, in.rect, sampled.primary);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (host.hazeAmount() > 0.0) {
        // A folded haze sample already carries the amount, and setting the opacity as well would
        // apply it twice.
        if (!sampled.folded)
            p.setOpacity(std::min(host.hazeAmount(), 1.0));
        fillWithSample(p, shape, in.rect, sampled.haze);
        p.setOpacity(1.0);
    }
    const Color veil = host.veil();
    if (veil.a > 0.0 && !sampled.folded)
        p.fillPath(shape, veil.toQColor());
    GlassFrostInput over = in;
    // The style argument replaces the one inside the input, so the frost matches the style used
    // for sampling.
    over.style = style;
    // The tint is filled here unless folding has already put it into the sample.
    drawGlassFrost(p, over, true, !sampled.folded);
}

void drawGlassFrostFrom(QPainter& p, const GlassFrostInput& in, const QImage& backdrop, const GlassHostBlock& host,
                        QPainter::CompositionMode mode, const LiquidGlassStyle& style)
{
    // This overload samples anew on every call; a caller that keeps its GlassSampledBackdrop can
    // use the other one and skip that work.
    drawGlassFrostFrom(p, in, sampleGlassBackdrop(backdrop, in.rect, host, style), host, mode, style);
}

void applyGlassOptics(QImage& image, const std::array<double, 20>& m)
{
    bool identity = true;
    const std::array<double, 20> id{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 20; ++i)
        identity = identity && std::abs(m[i] - id[i]) < 1e-12;
    // An identity matrix leaves the image as it is, format included.
    if (identity || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The matrices used here keep alpha and have no offsets, so they act on premultiplied
    // channels directly; results are clamped to the pixel's alpha. Fixed point, 12 fraction bits.
    std::array<int, 9> k{};
    // Only the upper left 3 x 3 part of the matrix is used, stepping five values per row; 1.0
    // becomes 4096.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            k[row * 3 + col] = static_cast<int>(std::lround(m[row * 5 + col] * 4096.0));
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t px = line[x];
            const int a = static_cast<int>(px >> 24);
            if (a == 0)
                continue;
            const int r = (px >> 16) & 0xFF;
            const int g = (px >> 8) & 0xFF;
            const int b = px & 0xFF;
            auto channel = [&](int row) {
                // Adding 2048 rounds to nearest. Factors 1.2, -0.1 and -0.1 become 4915, -410 and
                // -410, so a red of 200 with green and blue at 100 gives 903048 >> 12 = 220.
                const int v = (k[row * 3] * r + k[row * 3 + 1] * g + k[row * 3 + 2] * b + 2048) >> 12;
                // A premultiplied channel above its alpha would be an invalid colour and overflow
                // in later blending, and a negative one would corrupt the packed word.
                return static_cast<std::uint32_t>(std::clamp(v, 0, a));
            };
            line[x] = (px & 0xFF000000u) | (channel(0) << 16) | (channel(1) << 8) | channel(2);
        }
    }
}

} // namespace vantor_ui
