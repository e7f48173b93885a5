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

QColor whiteAt(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

QColor blackAt(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

QBrush frostHighlightBrush(const QRectF& rect, double highlight)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, whiteAt(highlight));
    g.setColorAt(0.5, whiteAt(0.15 * highlight));
    g.setColorAt(1.0, whiteAt(0.5 * highlight));
    return QBrush(g);
}

// A shape's blurred silhouette, painted in device pixels so the blur keeps its size on screen.
void fillBlurred(QPainter& p, const QPainterPath& shape, const QColor& color, double sigma)
{
    if (!(sigma > 0.0)) {
        p.fillPath(shape, color);
        return;
    }
    const QTransform world = p.worldTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double scale = dpr * std::max(std::abs(world.m11()), std::abs(world.m22()));
    const double margin = std::ceil(3.0 * sigma) + 1.0;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize px(std::max(1, static_cast<int>(std::ceil(bounds.width() * scale))),
                   std::max(1, static_cast<int>(std::ceil(bounds.height() * scale))));
    QImage mask(px, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.scale(scale, scale);
        mp.translate(-bounds.topLeft());
        mp.fillPath(shape, color);
    }
    glassGaussianBlur(mask, mask.rect(), sigma * scale);
    mask.setDevicePixelRatio(scale);
    p.drawImage(bounds.topLeft(), mask);
}

QPainterPath evenOdd(const QPainterPath& outer, const QPainterPath& inner)
{
    QPainterPath path = outer;
    path.addPath(inner);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

void drawSample(QPainter& p, const QImage& backdrop, const QRectF& rect, double ox, double oy, double sx, double sy,
                const QRectF& clamp, const std::array<double, 20>& optics)
{
    if (!(sx > 0.0) || !(sy > 0.0) || backdrop.isNull())
        return;
    const QRectF source(-ox / sx, -oy / sy, rect.width() / sx, rect.height() / sy);
    // Only the request's own slot is read, so no neighbouring slot bleeds in.
    const QRect slot = QRectF(clamp.left() - 0.5, clamp.top() - 0.5, clamp.width() + 1.0, clamp.height() + 1.0)
                           .toAlignedRect()
                           .intersected(backdrop.rect());
    const QRect wanted = source.toAlignedRect().intersected(slot);
    if (wanted.isEmpty())
        return;
    QImage sample = backdrop.copy(wanted);
    applyGlassOptics(sample, optics);
    p.drawImage(rect, sample, source.translated(-wanted.topLeft()));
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
    const std::array<double, 8> noHaze{0, 0, 1, 1, 0, 0, 0, 0};
    const auto& h = haze ? *haze : noHaze;
    std::copy(h.begin(), h.end(), b.values.begin() + 10);
    b.values[18] = haze ? hazeAmount : 0.0;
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
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const GlassRimBand& band : kGlassRimBands) {
        const double c = shine * band.lit;
        // The conical gradient turns against the screen's angle; the light is mirror-symmetric
        // about the horizontal axis, so reversing the positions keeps it.
        QConicalGradient g(rect.center(), 0.0);
        QGradientStops gs;
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            gs.push_back({std::clamp(1.0 - it->position, 0.0, 1.0), whiteAt(std::min(c * it->lit, 1.0))});
        g.setStops(gs);
        p.fillPath(evenOdd(shape.insetPath(rect, band.depth), shape.insetPath(rect, band.depth + band.width)),
                   QBrush(g));
    }
}

double glassShadowReach(const std::vector<BoxShadow>& shadows)
{
    double reach = 0.0;
    for (const BoxShadow& s : shadows)
        reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + s.spreadRadius + 2.0 * s.blurRadius);
    return reach;
}

void paintGlassShadows(QPainter& p, const QRectF& rect, const AppRadius& radius, const std::vector<BoxShadow>& shadows)
{
    if (shadows.empty())
        return;
    const double reach = glassShadowReach(shadows);
    const AppShape shape = AppShape::of(radius);
    GlassPainterSave save(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(evenOdd([&] {
        QPainterPath outer;
        outer.addRect(rect.adjusted(-reach, -reach, reach, reach));
        return outer;
    }(), shape.path(rect)), Qt::IntersectClip);
    for (const BoxShadow& s : shadows) {
        const QRectF r = rect.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius,
                                                            s.spreadRadius);
        const double sigma = s.blurRadius > 0.0 ? s.blurRadius * 0.57735 + 0.5 : 0.0;
        fillBlurred(p, shape.path(r), s.color.toQColor(), sigma);
    }
}

void paintGlassOutlineShadows(QPainter& p, const QPainterPath& outline, const QRectF& bounds,
                              const std::vector<BoxShadow>& shadows)
{
    if (shadows.empty())
        return;
    double margin = 0.0;
    for (const BoxShadow& s : shadows)
        margin = std::max(margin, std::hypot(s.offset.x(), s.offset.y()) + 2.0 * s.blurRadius);
    GlassPainterSave save(p);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outer;
    outer.addRect(bounds.adjusted(-margin, -margin, margin, margin));
    p.setClipPath(evenOdd(outer, outline), Qt::IntersectClip);
    for (const BoxShadow& s : shadows) {
        const double sigma = s.blurRadius > 0.0 ? s.blurRadius * 0.57735 + 0.5 : 0.0;
        fillBlurred(p, outline.translated(s.offset), s.color.toQColor(), sigma);
    }
}

void drawGlassFrost(QPainter& p, const GlassFrostInput& in, bool overCapture)
{
    const LiquidGlassStyle& st = in.style;
    Color fill = st.tint;
    if (!overCapture)
        fill = fill.withAlpha(std::min(fill.a + 0.2, 1.0));
    const QBrush highlight = frostHighlightBrush(in.rect, st.highlight);
    const QColor shade = blackAt(0.3 * (st.edgeShade + st.effectiveEdgeShadeFar()) / 2.0);
    GlassPainterSave save(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    if (in.outline) {
        p.fillPath(*in.outline, fill.toQColor());
        p.strokePath(*in.outline, QPen(highlight, 2.0 * st.highlightWidth));
        p.strokePath(*in.outline, QPen(shade, 1.34));
        return;
    }
    const AppShape shape = AppShape::of(in.radius);
    p.fillPath(shape.path(in.rect), fill.toQColor());
    if (st.highlightWidth > 0.0)
        p.strokePath(shape.insetPath(in.rect, st.highlightWidth / 2.0), QPen(highlight, st.highlightWidth));
    p.strokePath(shape.insetPath(in.rect, 0.335), QPen(shade, 0.67));
    if (in.rim)
        paintGlassRimShine(p, in.rect, in.radius.topLeft, in.rim->shine);
}

void drawGlassFrostFrom(QPainter& p, const GlassFrostInput& in, const QImage& backdrop, const GlassHostBlock& host,
                        QPainter::CompositionMode mode, const LiquidGlassStyle& style)
{
    GlassPainterSave save(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath clip = in.outline ? *in.outline : AppShape::of(in.radius).path(in.rect);
    p.setClipPath(clip, Qt::IntersectClip);
    const auto optics = glassOptics(style.saturation, style.brightness);
    p.setCompositionMode(mode);
    drawSample(p, backdrop, in.rect, host.originX(), host.originY(), host.scaleX(), host.scaleY(), host.clamp(), optics);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (host.hazeAmount() > 0.0) {
        p.setOpacity(std::min(host.hazeAmount(), 1.0));
        drawSample(p, backdrop, in.rect, host.hazeOriginX(), host.hazeOriginY(), host.hazeScaleX(), host.hazeScaleY(),
                   host.hazeClamp(), optics);
        p.setOpacity(1.0);
    }
    const Color veil = host.veil();
    if (veil.a > 0.0)
        p.fillPath(clip, veil.toQColor());
    GlassFrostInput over = in;
    over.style = style;
    drawGlassFrost(p, over, true);
}

void applyGlassOptics(QImage& image, const std::array<double, 20>& m)
{
    bool identity = true;
    const std::array<double, 20> id{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 20; ++i)
        identity = identity && std::abs(m[i] - id[i]) < 1e-12;
    if (identity || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The matrices used here keep alpha and have no offsets, so they act on premultiplied
    // channels directly; results are clamped to the pixel's alpha.
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t px = line[x];
            const double a = px >> 24;
            if (a == 0)
                continue;
            const double r = (px >> 16) & 0xFF;
            const double g = (px >> 8) & 0xFF;
            const double b = px & 0xFF;
            const double na = std::clamp(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19] * 255.0, 0.0, 255.0);
            auto channel = [&](int row) {
                const double v = m[row] * r + m[row + 1] * g + m[row + 2] * b + m[row + 3] * a + m[row + 4] * na;
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, na)));
            };
            line[x] = (static_cast<std::uint32_t>(std::lround(na)) << 24) | (channel(0) << 16) | (channel(5) << 8) |
                      channel(10);
        }
    }
}

} // namespace vantor_ui
