/*
 * Turns a seed colour, a brightness and a style into a complete ColorScheme. The seed becomes an
 * Hct and the style a variant; together they give a DynamicScheme, from which the role definitions
 * supply many of the fields. The primary pair, the primary container pair and the surfaces follow
 * rules of their own, which is where vivid and tinted part ways with the plain roles. The last
 * DynamicScheme stays in one static slot without a lock, so calls must not overlap on different
 * threads.
 */
#include "vantor_ui/color/seeded_color_scheme.h"

#include "vantor_ui/color/dynamic_color.h"
#include "vantor_ui/runtime/enum_name.h"

#include <algorithm>
#include <utility>

namespace vantor_ui {

namespace MDC = MaterialDynamicColors;

QString colorStyleKey(ColorStyle s)
{
    // The names have to stay in the order of the enumerators, as enumName gets nothing but the
    // value and this array.
    static const char* const names[] = {"vivid", "tinted", "soft", "monochrome"};
    return enumName(s, names);
}

QString colorStyleName(ColorStyle s)
{
    return QStringLiteral("ColorStyle.") + colorStyleKey(s);
}

std::optional<ColorStyle> colorStyleFromKey(const QString& key)
{
    // Compares against colorStyleKey, so writing and reading share one table. The match is exact:
    // "Vivid" or the longer form from colorStyleName gives nullopt. A new style must be added to
    // this list to be found.
    for (ColorStyle s : {ColorStyle::vivid, ColorStyle::tinted, ColorStyle::soft, ColorStyle::monochrome})
        if (colorStyleKey(s) == key)
            return s;
    return std::nullopt;
}

Variant variantOf(ColorStyle s)
{
    switch (s) {
    case ColorStyle::vivid:
    case ColorStyle::tinted:
        return Variant::content;
    case ColorStyle::soft:
        return Variant::tonalSpot;
    case ColorStyle::monochrome:
        return Variant::monochrome;
    }
    // Reached just for a value outside the enumerators, since the switch covers the four styles.
    return Variant::content;
}

namespace {

DynamicSchemeRef& lastScheme()
{
    static DynamicSchemeRef scheme;
    return scheme;
}

DynamicSchemeRef dynamicScheme(const Hct& seedHct, bool isDark, ColorStyle style)
{
    const Variant variant = variantOf(style);
    DynamicSchemeRef& last = lastScheme();
    DynamicSchemeRef result;
    // Brightness is left out of the test on purpose: the palettes are taken over as they are when
    // the user switches between light and dark, which holds as long as they do not depend on
    // isDark. Vivid and tinted share a variant, so switching between them reuses the palettes too.
    if (last && last->sourceColorArgb() == seedHct.toInt() && last->variant() == variant) {
        result = std::make_shared<const DynamicScheme>(seedHct, variant, isDark, last->primaryPalette(),
                                                       last->secondaryPalette(), last->tertiaryPalette(),
                                                       last->neutralPalette(), last->neutralVariantPalette());
    } else if (variant == Variant::content) {
        result = DynamicScheme::content(seedHct, isDark);
    } else if (variant == Variant::tonalSpot) {
        result = DynamicScheme::tonalSpot(seedHct, isDark);
    } else {
        result = DynamicScheme::monochrome(seedHct, isDark);
    }
    // One slot, replaced on each call, so alternating between two seeds builds the palettes anew
    // every time.
    last = result;
    return result;
}

std::pair<Color, Color> accent(const Color& seed, const Hct& seedHct, bool isDark)
{
    const double tone = seedHct.tone();
    // Keeps the accent in a usable range. In the dark a seed of tone 30 rises to 50, 60 becomes 63
    // and 80 drops to 75; in light 20 rises to 35 and 80 drops to 60.
    const double t = isDark ? std::clamp(tone + 3.0, 50.0, 75.0) : std::clamp(tone, 35.0, 60.0);
    const Color primary =
        t == tone ? seed : Color::fromArgb32(Hct::from(seedHct.hue(), seedHct.chroma(), t).toInt());
    // In light t ends at 60, so the text is white there. In the dark a seed of tone 57 still gets
    // white, while 58 gives t = 61 and a text of tone 10 in the seed's hue.
    const Color onPrimary = t <= 60.0 ? Color::fromArgb32(0xFFFFFFFF)
                                      : Color::fromArgb32(TonalPalette(seedHct.hue(), seedHct.chroma()).get(10));
    return {primary, onPrimary};
}

} // namespace

DynamicSchemeRef lastDynamicSchemeForTesting()
{
    return lastScheme();
}

ColorScheme seededColorScheme(Brightness brightness, const Color& seed, ColorStyle style)
{
    const bool isDark = brightness == Brightness::dark;
    const Hct seedHct = Hct::fromInt(seed.toArgb32());
    // Holds a share of the scheme, so the reference s stays valid even if the slot is given
    // another one.
    const DynamicSchemeRef scheme = dynamicScheme(seedHct, isDark, style);
    const DynamicScheme& s = *scheme;
    // The chroma is capped at 48 for the primary container and its text; a palette of chroma 80 is
    // cut to 48 and one of 30 is kept.
    TonalPalette container(s.primaryPalette()->hue(), std::min(s.primaryPalette()->chroma(), 48.0));
    // A sixth of the seed's chroma, at most 10: a seed of 48 gives 8, and from 60 upwards it is
    // 10. Empty for the other styles, which makes neutral use its caps.
    const std::optional<double> tintedChroma =
        style == ColorStyle::tinted ? std::optional<double>(std::min(seedHct.chroma() / 6.0, 10.0)) : std::nullopt;

    Color primary;
    Color onPrimary;
    if (style == ColorStyle::vivid || style == ColorStyle::tinted) {
        std::tie(primary, onPrimary) = accent(seed, seedHct, isDark);
    } else {
        primary = Color::fromArgb32(MDC::primary().getArgb(s));
        onPrimary = Color::fromArgb32(MDC::onPrimary().getArgb(s));
    }

    auto dyn = [&s](const DynamicColor& role) { return Color::fromArgb32(role.getArgb(s)); };
    // For tinted the chroma replaces both the palette's chroma and the cap, so it may exceed
    // chromaCap. darkTone overrides the role's tone in the dark and is ignored in light. The hue
    // remains the palette's.
    auto neutral = [&](const DynamicColor& role, double chromaCap, std::optional<double> darkTone = std::nullopt) {
        const TonalPaletteRef palette = role.palette(s);
        const double chroma = tintedChroma ? *tintedChroma : std::min(palette->chroma(), chromaCap);
        const double tone = isDark && darkTone ? *darkTone : role.getTone(s);
        return Color::fromArgb32(Hct::from(palette->hue(), chroma, tone).toInt());
    };

    ColorScheme cs;
    cs.brightness = brightness;
    cs.primary = primary;
    cs.onPrimary = onPrimary;
    // Fixed tones in place of the role, which would follow the seed's tone for vivid and tinted.
    // The text below uses the same two tones swapped.
    cs.primaryContainer = Color::fromArgb32(container.get(isDark ? 30 : 90));
    cs.onPrimaryContainer = Color::fromArgb32(container.get(isDark ? 90 : 30));
    cs.primaryFixed = dyn(MDC::primaryFixed());
    cs.primaryFixedDim = dyn(MDC::primaryFixedDim());
    cs.onPrimaryFixed = dyn(MDC::onPrimaryFixed());
    cs.onPrimaryFixedVariant = dyn(MDC::onPrimaryFixedVariant());
    cs.secondary = dyn(MDC::secondary());
    cs.onSecondary = dyn(MDC::onSecondary());
    cs.secondaryContainer = dyn(MDC::secondaryContainer());
    cs.onSecondaryContainer = dyn(MDC::onSecondaryContainer());
    cs.secondaryFixed = dyn(MDC::secondaryFixed());
    cs.secondaryFixedDim = dyn(MDC::secondaryFixedDim());
    cs.onSecondaryFixed = dyn(MDC::onSecondaryFixed());
    cs.onSecondaryFixedVariant = dyn(MDC::onSecondaryFixedVariant());
    cs.tertiary = dyn(MDC::tertiary());
    cs.onTertiary = dyn(MDC::onTertiary());
    cs.tertiaryContainer = dyn(MDC::tertiaryContainer());
    cs.onTertiaryContainer = dyn(MDC::onTertiaryContainer());
    cs.tertiaryFixed = dyn(MDC::tertiaryFixed());
    cs.tertiaryFixedDim = dyn(MDC::tertiaryFixedDim());
    cs.onTertiaryFixed = dyn(MDC::onTertiaryFixed());
    cs.onTertiaryFixedVariant = dyn(MDC::onTertiaryFixedVariant());
    cs.error = dyn(MDC::error());
    cs.onError = dyn(MDC::onError());
    cs.errorContainer = dyn(MDC::errorContainer());
    cs.onErrorContainer = dyn(MDC::onErrorContainer());
    cs.outline = dyn(MDC::outline());
    // Brighter in the dark than the role's 90; light keeps the role.
    cs.onSurface = isDark ? Color::fromArgb32(s.neutralPalette()->get(97)) : dyn(MDC::onSurface());
    cs.onSurfaceVariant = dyn(MDC::onSurfaceVariant());
    cs.inverseSurface = dyn(MDC::inverseSurface());
    cs.inverseOnSurface = dyn(MDC::inverseOnSurface());
    cs.inversePrimary = dyn(MDC::inversePrimary());
    cs.shadow = dyn(MDC::shadow());
    cs.scrim = dyn(MDC::scrim());
    // Limits the chroma of surface and surfaceBright more tightly in light; tinted passes over it.
    const double baseCap = isDark ? 3.0 : 1.5;
    cs.surface = neutral(MDC::surface(), baseCap);
    cs.surfaceBright = neutral(MDC::surfaceBright(), baseCap);
    cs.surfaceDim = neutral(MDC::surfaceDim(), 3.0);
    cs.surfaceContainerLowest = neutral(MDC::surfaceContainerLowest(), 3.0);
    cs.surfaceContainerLow = neutral(MDC::surfaceContainerLow(), 3.0);
    // The dark tones 15, 21 and 27 replace the roles' 12, 17 and 22, while light keeps 94, 92 and
    // 90. darkGlassTint starts from this colour, so moving it also moves the dark glass panes.
    cs.surfaceContainer = neutral(MDC::surfaceContainer(), 3.0, 15.0);
    cs.surfaceContainerHigh = neutral(MDC::surfaceContainerHigh(), 3.0, 21.0);
    cs.surfaceContainerHighest = neutral(MDC::surfaceContainerHighest(), 3.0, 27.0);
    cs.outlineVariant = neutral(MDC::outlineVariant(), 4.0);
    cs.surfaceTint = primary;
    return cs;
}

} // namespace vantor_ui
