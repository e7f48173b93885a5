/*
 * Derives new colour schemes from existing ones and computes the colours a scheme does not store.
 * Blending and hashing expand the role list from the header, so they cover the same roles as the
 * struct. The pure-black variant measures the tone of the surface, shifts the lighter surfaces
 * down by it and applies the result through copyWith. Success and warning colours are read from
 * two palettes that are built on first use and then shared.
 */
#include "vantor_ui/color/color_scheme.h"

#include "vantor_ui/color/hct.h"
#include "vantor_ui/color/tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace vantor_ui {

ColorScheme ColorScheme::copyWith(const SurfaceOverrides& o) const
{
    ColorScheme s = *this;
    s.surface = o.surface.value_or(surface);
    s.surfaceBright = o.surfaceBright.value_or(surfaceBright);
    s.surfaceContainer = o.surfaceContainer.value_or(surfaceContainer);
    s.surfaceContainerHigh = o.surfaceContainerHigh.value_or(surfaceContainerHigh);
    s.surfaceContainerHighest = o.surfaceContainerHighest.value_or(surfaceContainerHighest);
    s.surfaceContainerLow = o.surfaceContainerLow.value_or(surfaceContainerLow);
    s.surfaceContainerLowest = o.surfaceContainerLowest.value_or(surfaceContainerLowest);
    s.surfaceDim = o.surfaceDim.value_or(surfaceDim);
    return s;
}

ColorScheme ColorScheme::lerp(const ColorScheme& a, const ColorScheme& b, double t)
{
    // The same object on both sides needs no blending and comes back exact, whatever t is.
    if (&a == &b)
        return a;
    ColorScheme s;
    s.brightness = t < 0.5 ? a.brightness : b.brightness;
#define VANTOR_LERP_ROLE(name) s.name = Color::lerp(a.name, b.name, t);
    VANTOR_COLOR_SCHEME_ROLES(VANTOR_LERP_ROLE)
#undef VANTOR_LERP_ROLE
    return s;
}

ColorScheme ColorScheme::toPureBlack(bool pureBlack) const
{
    if (!pureBlack || brightness != Brightness::dark)
        return *this;
    const Color black = Color::fromArgb32(0xFF000000);
    // The distance from the surface down to black. With a surface of tone 6, a container of tone
    // 12 moves to about 6 and a bright surface of tone 24 to about 18, so the steps between them
    // remain.
    const double delta = -ColorExtension::tone(surface);
    SurfaceOverrides o;
    // These three are set to exact black instead of being shifted, which leaves no rounding
    // remainder.
    o.surface = black;
    o.surfaceDim = black;
    o.surfaceContainerLowest = black;
    o.surfaceBright = ColorExtension::shiftTone(surfaceBright, delta);
    o.surfaceContainerLow = ColorExtension::shiftTone(surfaceContainerLow, delta);
    o.surfaceContainer = ColorExtension::shiftTone(surfaceContainer, delta);
    o.surfaceContainerHigh = ColorExtension::shiftTone(surfaceContainerHigh, delta);
    o.surfaceContainerHighest = ColorExtension::shiftTone(surfaceContainerHighest, delta);
    return copyWith(o);
}

std::shared_ptr<const ColorScheme> ColorScheme::toPureBlack(std::shared_ptr<const ColorScheme> scheme, bool pureBlack)
{
    // Returns the pointer it was given, null included, so callers can compare addresses to see
    // that nothing changed.
    if (!scheme || !pureBlack || scheme->brightness != Brightness::dark)
        return scheme;
    return std::make_shared<const ColorScheme>(scheme->toPureBlack(true));
}

std::size_t ColorScheme::hash() const
{
    // The multiplication by 31 makes the order of the roles count: swapping two different colours
    // normally changes the result.
    std::size_t h = static_cast<std::size_t>(brightness) + 1;
#define VANTOR_HASH_ROLE(name) h = h * 31u + name.hash();
    VANTOR_COLOR_SCHEME_ROLES(VANTOR_HASH_ROLE)
#undef VANTOR_HASH_ROLE
    return h;
}

namespace ColorSchemeExtension {
namespace {
TonalPalette& successPalette()
{
    // Only hue and chroma of the seed colour are kept; its own tone is dropped, since toneOf asks
    // for the tones it needs.
    static TonalPalette p = [] {
        const Hct h = Hct::fromInt(0xFF4CAF50);
        return TonalPalette(h.hue(), h.chroma());
    }();
    return p;
}

TonalPalette& warningPalette()
{
    static TonalPalette p = [] {
        const Hct h = Hct::fromInt(0xFFFF9800);
        return TonalPalette(h.hue(), h.chroma());
    }();
    return p;
}

Color toneOf(const ColorScheme& s, TonalPalette& palette, int light, int dark)
{
    return Color::fromArgb32(palette.get(s.isDark() ? dark : light));
}
} // namespace

Color success(const ColorScheme& s)
{
    return toneOf(s, successPalette(), 40, 80);
}
Color successContainer(const ColorScheme& s)
{
    // Container and text swap tones with the brightness: 90 under 30 in light, 30 under 90 in
    // dark, 60 apart both times.
    return toneOf(s, successPalette(), 90, 30);
}
Color onSuccessContainer(const ColorScheme& s)
{
    return toneOf(s, successPalette(), 30, 90);
}
Color warning(const ColorScheme& s)
{
    return toneOf(s, warningPalette(), 40, 80);
}
Color warningContainer(const ColorScheme& s)
{
    return toneOf(s, warningPalette(), 90, 30);
}
Color onWarningContainer(const ColorScheme& s)
{
    return toneOf(s, warningPalette(), 30, 90);
}
Color destructive(const ColorScheme& s)
{
    return Color::fromArgb32(s.isDark() ? 0xFFFF4245 : 0xFFFF383C);
}
Color alertScrim(const ColorScheme& s)
{
    // Dark schemes get the stronger scrim, 0.48 against 0.2.
    return s.scrim.withAlpha(s.isDark() ? 0.48 : 0.2);
}
} // namespace ColorSchemeExtension

namespace ColorExtension {
double tone(const Color& c)
{
    return Hct::fromInt(c.toArgb32()).tone();
}

Color shiftTone(const Color& c, double delta)
{
    const Hct h = Hct::fromInt(c.toArgb32());
    double t = h.tone() + delta;
    // std::clamp would pass NaN through, so it is tested first.
    t = std::isnan(t) ? 100.0 : std::clamp(t, 0.0, 100.0);
    return Color::fromArgb32(Hct::from(h.hue(), h.chroma(), t).toInt());
}

QString hex(const Color& c)
{
    // The width of 6 is only a minimum, so without the mask an opaque colour would print eight
    // digits. The zero fill turns 0x00000A into "#00000A".
    const std::uint32_t v = c.toArgb32() & 0xFFFFFF;
    return QStringLiteral("#%1").arg(v, 6, 16, QLatin1Char('0')).toUpper();
}
} // namespace ColorExtension

} // namespace vantor_ui
