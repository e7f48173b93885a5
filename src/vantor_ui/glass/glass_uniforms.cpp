/*
 * Flattens a pane's geometry, style and extras into fixed arrays of doubles. packGlassUniforms()
 * fills the whole layout and places the rim block at slot 173 and the goo block, prepared earlier
 * by glassGooUniforms(), at slot 213. The offsets are written out by hand, so a block that changes
 * size shifts the slots after it. The arrays start zeroed, which matters because captureFrom()
 * compares them whole to detect a change.
 */
#include "vantor_ui/glass/glass_uniforms.h"

#include <algorithm>
#include <cmath>

namespace vantor_ui {

GlassRimUniforms glassRimUniforms(const QSizeF& size, double rimRadius, const std::optional<LiquidGlassRim>& rim)
{
    GlassRimUniforms out{};
    if (!rim)
        return out;
    const auto turns = glassRimTurns(size, glassRimRadius(size, rimRadius));
    for (int i = 0; i < 8; ++i) {
        out[i] = turns[i].angle;
        out[8 + i] = rim->shine * turns[i].lit;
    }
    // Twelve slots are filled from nine bands: the last three repeat the ninth band's edge with no
    // light.
    for (int i = 0; i < 12; ++i) {
        const GlassRimBand& band = kGlassRimBands[std::min(i, 8)];
        out[16 + i] = band.depth + band.width;
        out[28 + i] = i < 9 ? band.lit : 0.0;
    }
    return out;
}

GlassGooUniforms glassGooUniforms(const LiquidGlassGoo& goo)
{
    GlassGooUniforms out{};
    const int count = static_cast<int>(goo.rects.size());
    const int used = std::min(count, 6);
    for (int i = 0; i < used; ++i) {
        const QRectF& r = goo.rects[i];
        // Four slots per rect, centre then half sizes, so six rects fill slots 0 to 23.
        out[i * 4 + 0] = r.center().x();
        out[i * 4 + 1] = r.center().y();
        out[i * 4 + 2] = r.width() / 2.0;
        out[i * 4 + 3] = r.height() / 2.0;
    }
    out[24] = count;
    // Slot 24 + i joins rect i - 1 to rect i. Three rects with a single bridge fill slot 25 and
    // leave 26 to 29 at zero.
    for (int i = 1; i <= 5; ++i)
        out[24 + i] = i < count && i - 1 < static_cast<int>(goo.bridges.size()) ? goo.bridges[i - 1] : 0.0;
    out[30] = goo.tuning.value_or(0.0);
    out[31] = 0.0;
    for (int i = 0; i < used; ++i) {
        // The longer half goes first whatever the orientation: 40x100 and 100x40 both ask for the
        // octant of 50 and 20.
        const double w = std::abs(goo.rects[i].width());
        const double h = std::abs(goo.rects[i].height());
        const GlassOctant o = glassSuperellipseOctant(std::max(w, h) / 2.0, std::min(w, h) / 2.0);
        out[32 + i * 4 + 0] = o.n;
        out[32 + i * 4 + 1] = o.joint.x();
        out[32 + i * 4 + 2] = o.joint.y();
        out[32 + i * 4 + 3] = o.radius;
        out[56 + i * 2 + 0] = o.center.x();
        out[56 + i * 2 + 1] = o.center.y();
    }
    return out;
}

GlassUniforms packGlassUniforms(const GlassUniformInput& in)
{
    GlassUniforms u{};
    const LiquidGlassStyle& s = in.style;
    u[0] = in.image.width();
    u[1] = in.image.height();
    // The negated origin moves layer coordinates to pane coordinates: for a left edge of 12,
    // adding -12 brings x = 12 to 0.
    u[2] = -in.rect.left();
    u[3] = -in.rect.top();
    u[4] = 1.0;
    u[5] = 1.0;
    // The host values have to fit slots 6 to 28, as the pane size follows at 29.
    std::copy(in.host.values.begin(), in.host.values.end(), u.begin() + 6);
    u[29] = in.rect.width();
    u[30] = in.rect.height();
    u[31] = s.bevel;
    u[32] = s.blur;
    u[33] = in.radius.topLeft;
    u[34] = in.radius.topRight;
    u[35] = in.radius.bottomRight;
    u[36] = in.radius.bottomLeft;
    const auto curves = liquidGlassCornerCurves(in.rect.size(), in.radius);
    // Room for 48 values, slots 37 to 84, before the refraction.
    std::copy(curves.begin(), curves.end(), u.begin() + 37);
    u[85] = s.refraction;
    u[86] = s.saturation;
    u[87] = s.brightness;
    u[88] = s.tint.r;
    u[89] = s.tint.g;
    u[90] = s.tint.b;
    u[91] = s.tint.a;
    u[92] = s.highlight;
    u[93] = s.highlightWidth;
    u[94] = s.dispersion;
    u[95] = in.glow.center.x();
    u[96] = in.glow.center.y();
    u[97] = in.glow.strength;
    u[98] = s.lightness;
    u[99] = in.glow.radius;
    u[100] = in.glow.sheen;
    u[101] = s.edgeShade;
    u[102] = s.reach;
    u[103] = s.softness;
    u[104] = s.finishA;
    u[105] = s.finishB;
    u[106] = s.finishC;
    u[107] = s.effectiveEdgeShadeFar();
    u[108] = static_cast<double>(static_cast<int>(in.mode));
    // Copied for outlines only, so a leftover profile cannot make two captures of another shape
    // differ.
    if (in.mode == GlassShapeMode::outline)
        std::copy(in.profile.begin(), in.profile.end(), u.begin() + 109);
    // The top left radius stands for all four corners here.
    const auto rim = glassRimUniforms(in.rect.size(), in.radius.topLeft, in.rim);
    std::copy(rim.begin(), rim.end(), u.begin() + 173);
    if (in.mode == GlassShapeMode::goo)
        std::copy(in.goo.begin(), in.goo.end(), u.begin() + 213);
    return u;
}

} // namespace vantor_ui
