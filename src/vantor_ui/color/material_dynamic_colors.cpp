/*
 * Defines the colour roles of a scheme, one function per role, which returns a single DynamicColor
 * built on the first call. A role holds functions for its palette and its tone, plus options that
 * name the background it is measured against, the contrast wanted and a partner to keep a tone
 * distance from. These functions receive the scheme when a colour is asked for, so the same role
 * objects serve light and dark and the different variants. Roles refer to one another through
 * function pointers, which lets two partners name each other without either having to exist first.
 */
#include "vantor_ui/color/dynamic_color.h"

namespace vantor_ui::MaterialDynamicColors {

namespace {
using S = const DynamicScheme&;

bool mono(S s)
{
    return s.variant() == Variant::monochrome;
}
// Vivid and tinted styles both map to this variant, so its branches below serve the two of them.
bool content(S s)
{
    return s.variant() == Variant::content;
}
// The light tone comes first and the dark one second; swapping them would still compile.
double ld(S s, double light, double dark)
{
    return s.isDark() ? dark : light;
}

// Like the five getters after it, reads the palette from the scheme it is handed, so a role object
// holds no palette of its own.
TonalPaletteRef primaryP(S s)
{
    return s.primaryPalette();
}
TonalPaletteRef secondaryP(S s)
{
    return s.secondaryPalette();
}
TonalPaletteRef tertiaryP(S s)
{
    return s.tertiaryPalette();
}
TonalPaletteRef neutralP(S s)
{
    return s.neutralPalette();
}
TonalPaletteRef neutralVariantP(S s)
{
    return s.neutralVariantPalette();
}
TonalPaletteRef errorP(S s)
{
    return s.errorPalette();
}

// The choice waits until a scheme is known, because the surface to measure against changes with
// brightness.
DynamicColor::RoleFn hs()
{
    return [](S s) -> const DynamicColor& { return highestSurface(s); };
}

// Keeps the function pointer and calls it when the background is needed. Calling it while a role
// is being built would tie the construction of one static to that of another.
DynamicColor::RoleFn role(const DynamicColor& (*fn)())
{
    return [fn](S) -> const DynamicColor& { return fn(); };
}

// Both partners must be given the same pair in the same order, since the polarity is read against
// that order. The calls below put the container before its accent and the fixed colour before its
// dim one, with a distance of 10 tones.
DynamicColor::PairFn pairOf(const DynamicColor& (*a)(), const DynamicColor& (*b)(), TonePolarity polarity,
                            bool stayTogether)
{
    // The addresses stay valid after the call because they point to the static objects inside the
    // role functions.
    return [a, b, polarity, stayTogether](S) { return ToneDeltaPair{&a(), &b(), 10.0, polarity, stayTogether}; };
}

// A contrast of 1.0 is the ratio of two equal tones, so the containers and fixed fills ask for no
// real distance from the surface, while text roles ask for 4.5 or 7. The second background is for
// text that sits on two fills: onPrimaryFixed names primaryFixedDim first and primaryFixed second.
DynamicColor::Options background(bool isBackground, DynamicColor::RoleFn bg, double contrast,
                                 DynamicColor::PairFn pair = {}, DynamicColor::RoleFn second = {})
{
    DynamicColor::Options o;
    o.isBackground = isBackground;
    o.background = std::move(bg);
    o.secondBackground = std::move(second);
    o.contrast = contrast;
    o.toneDeltaPair = std::move(pair);
    return o;
}

// For the surfaces, which name no background. highestSurface returns one of them, so measuring
// them against it would make surfaceDim or surfaceBright depend on itself.
DynamicColor::Options plainBackground()
{
    DynamicColor::Options o;
    o.isBackground = true;
    return o;
}

// The function's name also becomes the colour's name. The variadic part carries the palette, the
// tone and the options, which shadow, scrim and inverseSurface leave out. The local static is
// built on first use, so the order of the roles in the file does not matter.
#define ROLE(name, ...)                                                                                                \
    const DynamicColor& name()                                                                                         \
    {                                                                                                                  \
        static const DynamicColor c(QStringLiteral(#name), __VA_ARGS__);                                               \
        return c;                                                                                                      \
    }
} // namespace

// Picks the hardest surface for a foreground. Of the surface tones below, 87 is the lowest in
// light and 24 the highest in the dark, so dark text that has enough contrast on 87 has at least
// as much on 90 or 98, and light text on 24 likewise on 6 or 12.
const DynamicColor& highestSurface(const DynamicScheme& s)
{
    return s.isDark() ? surfaceBright() : surfaceDim();
}

ROLE(primary, primaryP, [](S s) { return mono(s) ? ld(s, 0, 100) : ld(s, 40, 80); },
     background(true, hs(), 4.5, pairOf(primaryContainer, primary, TonePolarity::nearer, false)))
ROLE(onPrimary, primaryP, [](S s) { return mono(s) ? ld(s, 90, 10) : ld(s, 100, 20); },
     background(false, role(primary), 7.0))
ROLE(primaryContainer, primaryP,
     [](S s) {
         // The container starts from the seed's own tone in both brightnesses: a seed of tone 55
         // gives 55 in light and in the dark.
         if (content(s))
             return s.sourceColorHct().tone();
         // Monochrome turns the usual order round: the container is dark (25) in light mode and
         // light (85) in the dark, which keeps it on the side of its primary, at 0 and 100.
         return mono(s) ? ld(s, 25, 85) : ld(s, 90, 30);
     },
     background(true, hs(), 1.0, pairOf(primaryContainer, primary, TonePolarity::nearer, false)))
ROLE(primaryFixed, primaryP, [](S s) { return mono(s) ? 40.0 : 90.0; },
     background(true, hs(), 1.0, pairOf(primaryFixed, primaryFixedDim, TonePolarity::lighter, true)))
ROLE(primaryFixedDim, primaryP, [](S s) { return mono(s) ? 30.0 : 80.0; },
     background(true, hs(), 1.0, pairOf(primaryFixed, primaryFixedDim, TonePolarity::lighter, true)))
ROLE(onPrimaryFixed, primaryP, [](S s) { return mono(s) ? 100.0 : 10.0; },
     background(false, role(primaryFixedDim), 7.0, {}, role(primaryFixed)))
ROLE(onPrimaryFixedVariant, primaryP, [](S s) { return mono(s) ? 90.0 : 30.0; },
     background(false, role(primaryFixedDim), 4.5, {}, role(primaryFixed)))

ROLE(secondary, secondaryP, [](S s) { return ld(s, 40, 80); },
     background(true, hs(), 4.5, pairOf(secondaryContainer, secondary, TonePolarity::nearer, false)))
ROLE(onSecondary, secondaryP, [](S s) { return s.isDark() ? (mono(s) ? 10.0 : 20.0) : 100.0; },
     background(false, role(secondary), 7.0))
ROLE(secondaryContainer, secondaryP,
     [](S s) {
         // Handled first because the tones below belong to the coloured variants.
         if (mono(s))
             return ld(s, 85, 30);
         const double initial = ld(s, 90, 30);
         if (!content(s))
             return initial;
         // A very light or very dark tone may be unable to carry the palette's chroma, so content
         // searches for a tone instead of taking a fixed one. The search starts from 90 with the
         // flag true in light, and from 30 with it false in the dark.
         return findDesiredChromaByTone(s.secondaryPalette()->hue(), s.secondaryPalette()->chroma(), initial,
                                        !s.isDark());
     },
     background(true, hs(), 1.0, pairOf(secondaryContainer, secondary, TonePolarity::nearer, false)))
ROLE(onSecondaryContainer, secondaryP,
     [](S s) {
         if (mono(s))
             return ld(s, 10, 90);
         // The container's tone is the outcome of a search here, so a fixed text tone could end up
         // too close to it. The text tone is derived from the container's tone function instead;
         // that function does not read this role, so there is no loop.
         if (content(s))
             return DynamicColor::foregroundTone(secondaryContainer().tone(s), 4.5);
         // Mirrors the container: 30 on 90 in light and 90 on 30 in the dark, a contrast of about
         // 7.2 both ways.
         return ld(s, 30, 90);
     },
     background(false, role(secondaryContainer), 4.5))
ROLE(secondaryFixed, secondaryP, [](S s) { return mono(s) ? 80.0 : 90.0; },
     background(true, hs(), 1.0, pairOf(secondaryFixed, secondaryFixedDim, TonePolarity::lighter, true)))
ROLE(secondaryFixedDim, secondaryP, [](S s) { return mono(s) ? 70.0 : 80.0; },
     background(true, hs(), 1.0, pairOf(secondaryFixed, secondaryFixedDim, TonePolarity::lighter, true)))
ROLE(onSecondaryFixed, secondaryP, [](S) { return 10.0; },
     background(false, role(secondaryFixedDim), 7.0, {}, role(secondaryFixed)))
ROLE(onSecondaryFixedVariant, secondaryP, [](S s) { return mono(s) ? 25.0 : 30.0; },
     background(false, role(secondaryFixedDim), 4.5, {}, role(secondaryFixed)))

ROLE(tertiary, tertiaryP, [](S s) { return mono(s) ? ld(s, 25, 90) : ld(s, 40, 80); },
     background(true, hs(), 4.5, pairOf(tertiaryContainer, tertiary, TonePolarity::nearer, false)))
ROLE(onTertiary, tertiaryP, [](S s) { return mono(s) ? ld(s, 90, 10) : ld(s, 100, 20); },
     background(false, role(tertiary), 7.0))
ROLE(tertiaryContainer, tertiaryP,
     [](S s) {
         if (mono(s))
             return ld(s, 49, 60);
         // Looks up the tertiary palette at the seed's tone and lets fixIfDisliked replace the
         // colour. Just the tone of the outcome is kept, as hue and chroma come from the role's
         // palette.
         if (content(s))
             return fixIfDisliked(s.tertiaryPalette()->getHct(s.sourceColorHct().tone())).tone();
         return ld(s, 90, 30);
     },
     background(true, hs(), 1.0, pairOf(tertiaryContainer, tertiary, TonePolarity::nearer, false)))
ROLE(onTertiaryContainer, tertiaryP,
     [](S s) {
         // Fits the middle tones of the monochrome container: white on 49 has a contrast of about
         // 4.6, and black on 60 about 6.6. The 30 and 90 used further down would be too close to
         // those tones.
         if (mono(s))
             return ld(s, 100, 0);
         // Takes the container's tone after fixIfDisliked, so the text follows a tone that was
         // moved there.
         if (content(s))
             return DynamicColor::foregroundTone(tertiaryContainer().tone(s), 4.5);
         return ld(s, 30, 90);
     },
     background(false, role(tertiaryContainer), 4.5))
ROLE(tertiaryFixed, tertiaryP, [](S s) { return mono(s) ? 40.0 : 90.0; },
     background(true, hs(), 1.0, pairOf(tertiaryFixed, tertiaryFixedDim, TonePolarity::lighter, true)))
ROLE(tertiaryFixedDim, tertiaryP, [](S s) { return mono(s) ? 30.0 : 80.0; },
     background(true, hs(), 1.0, pairOf(tertiaryFixed, tertiaryFixedDim, TonePolarity::lighter, true)))
ROLE(onTertiaryFixed, tertiaryP, [](S s) { return mono(s) ? 100.0 : 10.0; },
     background(false, role(tertiaryFixedDim), 7.0, {}, role(tertiaryFixed)))
ROLE(onTertiaryFixedVariant, tertiaryP, [](S s) { return mono(s) ? 90.0 : 30.0; },
     background(false, role(tertiaryFixedDim), 4.5, {}, role(tertiaryFixed)))

ROLE(error, errorP, [](S s) { return ld(s, 40, 80); },
     background(true, hs(), 4.5, pairOf(errorContainer, error, TonePolarity::nearer, false)))
ROLE(onError, errorP, [](S s) { return ld(s, 100, 20); }, background(false, role(error), 7.0))
ROLE(errorContainer, errorP, [](S s) { return ld(s, 90, 30); },
     background(true, hs(), 1.0, pairOf(errorContainer, error, TonePolarity::nearer, false)))
ROLE(onErrorContainer, errorP, [](S s) { return s.isDark() ? 90.0 : (mono(s) ? 10.0 : 30.0); },
     background(false, role(errorContainer), 4.5))

ROLE(surface, neutralP, [](S s) { return ld(s, 98, 6); }, plainBackground())
ROLE(surfaceDim, neutralP, [](S s) { return ld(s, 87, 6); }, plainBackground())
ROLE(surfaceBright, neutralP, [](S s) { return ld(s, 98, 24); }, plainBackground())
ROLE(surfaceContainerLowest, neutralP, [](S s) { return ld(s, 100, 4); }, plainBackground())
ROLE(surfaceContainerLow, neutralP, [](S s) { return ld(s, 96, 10); }, plainBackground())
ROLE(surfaceContainer, neutralP, [](S s) { return ld(s, 94, 12); }, plainBackground())
ROLE(surfaceContainerHigh, neutralP, [](S s) { return ld(s, 92, 17); }, plainBackground())
ROLE(surfaceContainerHighest, neutralP, [](S s) { return ld(s, 90, 22); }, plainBackground())

ROLE(onSurface, neutralP, [](S s) { return ld(s, 10, 90); }, background(false, hs(), 7.0))
ROLE(onSurfaceVariant, neutralVariantP, [](S s) { return ld(s, 30, 80); }, background(false, hs(), 4.5))
ROLE(outline, neutralVariantP, [](S s) { return ld(s, 50, 60); }, background(false, hs(), 3.0))
ROLE(outlineVariant, neutralVariantP, [](S s) { return ld(s, 80, 30); }, background(false, hs(), 1.0))
ROLE(shadow, neutralP, [](S) { return 0.0; })
ROLE(scrim, neutralP, [](S) { return 0.0; })
ROLE(inverseSurface, neutralP, [](S s) { return ld(s, 20, 90); })
ROLE(inverseOnSurface, neutralP, [](S s) { return ld(s, 95, 20); }, background(false, role(inverseSurface), 7.0))
ROLE(inversePrimary, primaryP, [](S s) { return ld(s, 80, 40); }, background(false, role(inverseSurface), 4.5))

#undef ROLE

} // namespace vantor_ui::MaterialDynamicColors
