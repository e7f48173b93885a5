/*
 * Builds the glass styles from a colour scheme and blends, weakens and hashes them. A preset
 * starts from a shared body or from another preset and then overwrites single fields, so the order
 * of assignments decides the look. In the dark, the regular, pill and menu panes take their tint
 * from darkGlassTint, which keeps its results in a process-wide map. The remaining functions give
 * the menu shadow, the flat fills used without glass, and the scope lookup that tells a widget
 * whether glass is on and at which quality.
 */
#include "vantor_ui/color/liquid_glass_style.h"

#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/runtime/curves.h"

#include <algorithm>
#include <functional>
#include <map>

namespace vantor_ui {

namespace {

// Multiplication binds tighter than the xor, so the running hash is spread before the next number
// enters and the order of the numbers matters. 0.0 and -0.0 hash alike, in step with ==.
void combine(std::size_t& h, double v)
{
    h = h * 1000003u ^ std::hash<double>{}(v);
}

std::map<std::uint32_t, Color>& tintCache()
{
    static std::map<std::uint32_t, Color> cache; // process-wide, UI thread only
    return cache;
}
} // namespace

Color darkGlassTint(const ColorScheme& s)
{
    auto& cache = tintCache();
    // Tested before the lookup and with a strict comparison, so the map can hold nine entries. The
    // call after that empties it, even when its own colour was among them, and computes that
    // colour again.
    if (cache.size() > 8)
        cache.clear();
    const std::uint32_t key = s.surfaceContainer.toArgb32();
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    const Color value = ColorExtension::shiftTone(s.surfaceContainer, 7.0);
    cache.emplace(key, value);
    return value;
}

std::size_t darkGlassTintCacheSize()
{
    return tintCache().size();
}

namespace {
// A haze over the backdrop in place of a blur: the pill's look, which the banner shares.
void frost(LiquidGlassStyle& g, const ColorScheme& s)
{
    g.blur = 0;
    g.haze = 0.72;
    g.hazeBlur = 15.6;
    g.saturation = s.isDark() ? 1.925 : 2.1;
}

// The refracting body of the regular, pill, menu and tinted panes.
LiquidGlassStyle refractingPane(const Color& tint)
{
    LiquidGlassStyle g;
    g.tint = tint;
    g.refraction = 60;
    g.bevel = 20;
    g.brightness = 1.0;
    return g;
}

// The light blur and finish the regular and tinted panes share.
void clearFinish(LiquidGlassStyle& g)
{
    g.blur = 2.5;
    g.highlightWidth = 1.2;
    g.finishA = 0.17;
    g.finishB = 1.0;
    g.finishC = 0.38;
}

// The dock's lens and what it magnifies: untinted, at full saturation, brighter in the dark.
LiquidGlassStyle lensBody(const ColorScheme& s)
{
    LiquidGlassStyle g;
    g.brightness = s.isDark() ? 1.33 : 1.0;
    return g;
}

// The numbers of a style in field order, for hash and lerp (edgeShadeFar aside: it is optional).
constexpr double LiquidGlassStyle::*kNumbers[] = {
    &LiquidGlassStyle::lightness,      &LiquidGlassStyle::blur,       &LiquidGlassStyle::haze,
    &LiquidGlassStyle::hazeBlur,       &LiquidGlassStyle::refraction, &LiquidGlassStyle::bevel,
    &LiquidGlassStyle::saturation,     &LiquidGlassStyle::brightness, &LiquidGlassStyle::highlight,
    &LiquidGlassStyle::highlightWidth, &LiquidGlassStyle::finishA,    &LiquidGlassStyle::finishB,
    &LiquidGlassStyle::finishC,        &LiquidGlassStyle::dispersion, &LiquidGlassStyle::reach,
    &LiquidGlassStyle::softness,       &LiquidGlassStyle::edgeShade,
};
} // namespace

LiquidGlassStyle LiquidGlassStyle::regular(const ColorScheme& s)
{
    const bool dark = s.isDark();
    // The light tint carries its alpha in the top byte: 0x8A is 138 of 255, about 0.54, against
    // 0.62 in the dark.
    LiquidGlassStyle g = refractingPane(dark ? darkGlassTint(s).withAlpha(0.62) : Color::fromArgb32(0x8AFDFDFD));
    clearFinish(g);
    g.lightness = dark ? -0.4 : 0.4;
    g.saturation = dark ? 2.84 : 2.08;
    g.highlight = 0.28;
    g.edgeShade = dark ? 0.0 : 0.25;
    // Set on its own because an empty value would follow edgeShade, which is 0 in the dark, and
    // the far edge would lose its shade there.
    g.edgeShadeFar = 0.75;
    return g;
}

LiquidGlassStyle LiquidGlassStyle::pill(const ColorScheme& s)
{
    const bool dark = s.isDark();
    LiquidGlassStyle g = refractingPane(dark ? darkGlassTint(s).withAlpha(0.48) : Color::fromArgb32(0x93F4F4F4));
    g.lightness = dark ? -0.4 : 0.4;
    frost(g, s);
    g.highlight = dark ? 0.35 : 0.6;
    g.highlightWidth = 1.3;
    // edgeShadeFar stays empty here, so both edges get this value.
    g.edgeShade = dark ? 0.0 : 0.35;
    return g;
}

LiquidGlassStyle LiquidGlassStyle::menu(const ColorScheme& s)
{
    const bool dark = s.isDark();
    // The light tint follows the scheme's surfaceBright, unlike the fixed light tints of regular
    // and pill.
    LiquidGlassStyle g = refractingPane(dark ? darkGlassTint(s).withAlpha(0.63) : s.surfaceBright.withAlpha(0.55));
    g.lightness = dark ? -0.53 : 0.0;
    g.blur = 12;
    g.saturation = dark ? 1.75 : 2.0;
    g.brightness = dark ? 1.8 : 1.1;
    g.highlight = 0;
    g.highlightWidth = 1.3;
    g.edgeShade = 0;
    return g;
}

LiquidGlassStyle LiquidGlassStyle::alert(const ColorScheme& s)
{
    // A change to menu reaches the alert too; the blur, 16 in place of 12, is the one difference.
    LiquidGlassStyle g = menu(s);
    g.blur = 16;
    return g;
}

LiquidGlassStyle LiquidGlassStyle::tinted(const ColorScheme& s, const Color& color)
{
    const bool dark = s.isDark();
    LiquidGlassStyle g = refractingPane(color.withAlpha(0.82));
    clearFinish(g);
    g.saturation = 1.2;
    g.highlight = dark ? 0.14 : 0.2;
    g.edgeShade = dark ? 0.0 : 0.34;
    g.edgeShadeFar = dark ? 0.73 : 0.5;
    return g;
}

LiquidGlassStyle LiquidGlassStyle::lens(const ColorScheme& s)
{
    LiquidGlassStyle g = lensBody(s);
    // Negative, where the other presets that set a refraction use a positive number, so a reader
    // of this field has to keep the sign.
    g.refraction = -4.3;
    g.bevel = 5.5;
    g.highlight = s.isDark() ? 0.3 : 0.6;
    g.highlightWidth = 1.1;
    g.dispersion = 0.045;
    g.reach = 6.5;
    g.softness = 1.5;
    g.edgeShade = 0.42;
    return g;
}

LiquidGlassStyle LiquidGlassStyle::lensContent(const ColorScheme& s)
{
    LiquidGlassStyle g = lensBody(s);
    g.refraction = 14;
    g.bevel = 11.2;
    g.highlight = 0;
    g.highlightWidth = 1.3;
    g.reach = 3.6;
    g.softness = 2.5;
    g.edgeShade = 0;
    return g;
}

LiquidGlassStyle LiquidGlassStyle::banner(const ColorScheme& s, std::optional<Color> color)
{
    LiquidGlassStyle g = regular(s);
    // Each branch replaces the tint that regular chose, and a given colour wins over the
    // brightness. Its own alpha gives way to 0.8.
    if (color)
        g.tint = color->withAlpha(0.8);
    else if (s.isDark())
        g.tint = ColorExtension::shiftTone(s.surfaceContainer, 18.0).withAlpha(0.42);
    else
        g.tint = Color::fromArgb32(0x86F9F9F9);
    // The regular pane's refraction, highlight and edges under the pill's haze.
    g.lightness = 0;
    // Has to follow regular, whose blur of 2.5 and dark saturation of 2.84 it replaces with 0 and
    // 1.925.
    frost(g, s);
    return g;
}

LiquidGlassStyle LiquidGlassStyle::lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t)
{
    LiquidGlassStyle g;
    g.tint = Color::lerp(a.tint, b.tint, t);
    // A number missing from kNumbers would come out at its default here and be left out of hash,
    // while the defaulted == would still compare it. t is passed on unclamped, unlike in scale.
    for (auto field : kNumbers)
        g.*field = vantor_ui::lerp(a.*field, b.*field, t);
    // Blends the resolved shades, so an empty one counts as its edgeShade: from an empty value
    // over 0 to 0.75, halfway gives 0.375. As the result is filled in, a blend at t = 0 can still
    // differ from a under ==.
    g.edgeShadeFar = vantor_ui::lerp(a.effectiveEdgeShadeFar(), b.effectiveEdgeShadeFar(), t);
    return g;
}

LiquidGlassStyle LiquidGlassStyle::scale(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    LiquidGlassStyle g = *this;
    g.tint = tint.withAlpha(tint.a * t);
    g.lightness *= t;
    g.blur *= t;
    g.haze *= t;
    g.refraction *= t;
    g.highlight *= t;
    g.dispersion *= t;
    g.reach *= t;
    g.softness *= t;
    g.edgeShade *= t;
    // An empty value stays empty and goes on following the edgeShade scaled above.
    if (g.edgeShadeFar)
        *g.edgeShadeFar *= t;
    // Saturation and brightness have no effect at 1, not at 0, so their distance from 1 is scaled:
    // 2.84 at t = 0.5 becomes 1.92, and at t = 0 it becomes 1.
    g.saturation = (saturation - 1.0) * t + 1.0;
    g.brightness = (brightness - 1.0) * t + 1.0;
    return g;
}

LiquidGlassStyle LiquidGlassStyle::copyWith(double newBlur, std::optional<double> newHazeBlur) const
{
    LiquidGlassStyle g = *this;
    g.blur = newBlur;
    if (newHazeBlur)
        g.hazeBlur = *newHazeBlur;
    return g;
}

std::size_t LiquidGlassStyle::hash() const
{
    std::size_t h = tint.hash();
    for (auto field : kNumbers)
        combine(h, this->*field);
    // Hashes the stored optional rather than the resolved shade, because == also tells an empty
    // value from one equal to edgeShade.
    h = h * 31u + (edgeShadeFar ? std::hash<double>{}(*edgeShadeFar) : 0x9e3779b9u);
    return h;
}

std::size_t LiquidGlassGlow::hash() const
{
    std::size_t h = 17;
    for (double v : {center.x(), center.y(), radius, strength, sheen})
        combine(h, v);
    return h;
}

LiquidGlassRim LiquidGlassRim::scale(double t) const
{
    // With t at 0 the result equals a default LiquidGlassRim; values above 1 cannot strengthen the
    // rim.
    t = std::clamp(t, 0.0, 1.0);
    return LiquidGlassRim{endAlpha * t, cornerAlpha * t, middleAlpha * t, shine * t};
}

std::size_t LiquidGlassRim::hash() const
{
    std::size_t h = 19;
    for (double v : {endAlpha, cornerAlpha, middleAlpha, shine})
        combine(h, v);
    return h;
}

std::vector<BoxShadow> menuShadows(const ColorScheme& s, double factor)
{
    // At factor 1 this gives 0.118 in light and 0.177 in the dark. The factor is not clamped here.
    const double alpha = 0.118 * (s.isDark() ? 1.5 : 1.0) * factor;
    return {BoxShadow{s.shadow.withAlpha(alpha), QPointF(0, 8), 29.0, 0.0}};
}

Color paintedGlassFill(const ColorScheme& s, const Color& tint)
{
    const Color base = s.isDark() ? s.surfaceContainer : s.surfaceBright;
    // The tint's alpha becomes the mixing weight and its colour is taken opaque, so an opaque
    // surface gives an opaque fill. A tint at 0.62 yields 62 percent tint and 38 percent surface.
    return Color::lerp(base, tint.withAlpha(1.0), tint.a);
}

Color glassFillOf(const ColorScheme& s)
{
    return s.isDark() ? Color::fromArgb32(0xFFFFFFFF).withAlpha(0.13) : Color::fromArgb32(0xFF000000).withAlpha(0.13);
}

LiquidGlassScope::ScopeType* LiquidGlassScope::install(QWidget* host, std::optional<LiquidGlassQuality> quality)
{
    // A missing quality still installs a scope, and that differs from having none: of is false
    // both ways, but qualityOf then reports standard instead of ultra.
    const LiquidGlassSettings settings{quality.has_value(), quality.value_or(LiquidGlassQuality::standard)};
    return installScope<ScopeType>(host, settings);
}

bool LiquidGlassScope::of(QWidget* context)
{
    auto s = ScopeType::maybeOf(context);
    return s ? s->enabled : false;
}

LiquidGlassQuality LiquidGlassScope::qualityOf(QWidget* context)
{
    auto s = ScopeType::maybeOf(context);
    // Does not look at enabled, so a quality comes back even where of says that glass is off.
    return s ? s->quality : LiquidGlassQuality::ultra;
}

} // namespace vantor_ui
