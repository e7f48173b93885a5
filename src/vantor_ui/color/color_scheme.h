/*
 * Defines the colour scheme as a plain value type whose colour fields are generated from one macro
 * list. The same list drives blending and hashing in the implementation, so a role added to it
 * reaches the fields, the comparison, lerp and hash together. Schemes are changed by making
 * copies: copyWith replaces chosen surfaces, toPureBlack builds on it, and lerp mixes two schemes.
 * Two groups of free functions add colours computed from a scheme and helpers that work on a
 * single colour.
 */
#pragma once

#include "util/brightness.h"
#include "vantor_ui/runtime/color.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

namespace vantor_ui {

using Brightness = kolven::util::Brightness;

// The 46 colour roles of a scheme, in declaration order.
#define VANTOR_COLOR_SCHEME_ROLES(X)                                                                                   \
    X(primary)                                                                                                         \
    X(onPrimary)                                                                                                       \
    X(primaryContainer)                                                                                                \
    X(onPrimaryContainer)                                                                                              \
    X(primaryFixed)                                                                                                    \
    X(primaryFixedDim)                                                                                                 \
    X(onPrimaryFixed)                                                                                                  \
    X(onPrimaryFixedVariant)                                                                                           \
    X(secondary)                                                                                                       \
    X(onSecondary)                                                                                                     \
    X(secondaryContainer)                                                                                              \
    X(onSecondaryContainer)                                                                                            \
    X(secondaryFixed)                                                                                                  \
    X(secondaryFixedDim)                                                                                               \
    X(onSecondaryFixed)                                                                                                \
    X(onSecondaryFixedVariant)                                                                                         \
    X(tertiary)                                                                                                        \
    X(onTertiary)                                                                                                      \
    X(tertiaryContainer)                                                                                               \
    X(onTertiaryContainer)                                                                                             \
    X(tertiaryFixed)                                                                                                   \
    X(tertiaryFixedDim)                                                                                                \
    X(onTertiaryFixed)                                                                                                 \
    X(onTertiaryFixedVariant)                                                                                          \
    X(error)                                                                                                           \
    X(onError)                                                                                                         \
    X(errorContainer)                                                                                                  \
    X(onErrorContainer)                                                                                                \
    X(surface)                                                                                                         \
    X(onSurface)                                                                                                       \
    X(surfaceDim)                                                                                                      \
    X(surfaceBright)                                                                                                   \
    X(surfaceContainerLowest)                                                                                          \
    X(surfaceContainerLow)                                                                                             \
    X(surfaceContainer)                                                                                                \
    X(surfaceContainerHigh)                                                                                            \
    X(surfaceContainerHighest)                                                                                         \
    X(onSurfaceVariant)                                                                                                \
    X(outline)                                                                                                         \
    X(outlineVariant)                                                                                                  \
    X(shadow)                                                                                                          \
    X(scrim)                                                                                                           \
    X(inverseSurface)                                                                                                  \
    X(inverseOnSurface)                                                                                                \
    X(inversePrimary)                                                                                                  \
    X(surfaceTint)

// The kit's colour scheme: a brightness and 46 colour roles. Immutable once shared.
struct ColorScheme {
    // A default-made scheme is light; lerp starts from one and then overwrites the brightness and
    // each role.
    Brightness brightness = Brightness::light;
#define VANTOR_DECLARE_ROLE(name) Color name;
    // Each role becomes a public Color field, in list order. The order matters beyond layout:
    // hash() mixes the roles in this sequence.
    VANTOR_COLOR_SCHEME_ROLES(VANTOR_DECLARE_ROLE)
#undef VANTOR_DECLARE_ROLE

    [[nodiscard]] bool isDark() const { return brightness == Brightness::dark; }

    // Names the surfaces copyWith may replace. An empty field means "keep the present colour", so
    // a caller sets just what it wants to change; onSurface, surfaceTint and the other roles
    // cannot be changed this way. toPureBlack fills all eight fields.
    struct SurfaceOverrides {
        // The reference for toPureBlack: the tone this role had before the change is the amount
        // taken off the lighter surfaces.
        std::optional<Color> surface;
        // Shifted, not blackened, by toPureBlack, so it still stands out from the black surface.
        std::optional<Color> surfaceBright;
        std::optional<Color> surfaceContainer;
        std::optional<Color> surfaceContainerHigh;
        std::optional<Color> surfaceContainerHighest;
        // Shifted like the higher containers. A tone that would fall below 0 stops at 0, so a
        // container no lighter than the surface ends up black.
        std::optional<Color> surfaceContainerLow;
        // Becomes exact black in toPureBlack, together with surface and surfaceDim, whatever tone
        // it had.
        std::optional<Color> surfaceContainerLowest;
        std::optional<Color> surfaceDim;
    };
    // The scheme with the given surface roles replaced; everything else (brightness included) kept.
    [[nodiscard]] ColorScheme copyWith(const SurfaceOverrides& o) const;

    // Brightness of a below t 0.5, else of b (also for NaN); every colour interpolated.
    [[nodiscard]] static ColorScheme lerp(const ColorScheme& a, const ColorScheme& b, double t);

    // A dark scheme with black base surfaces and the other surfaces lowered by the surface's tone.
    // Light schemes and an unset flag come back unchanged.
    [[nodiscard]] ColorScheme toPureBlack(bool pureBlack) const;
    // The same, keeping the very same object when nothing changes.
    [[nodiscard]] static std::shared_ptr<const ColorScheme> toPureBlack(std::shared_ptr<const ColorScheme> scheme,
                                                                        bool pureBlack);

    // Covers the brightness and all roles, the same members that operator== compares. Different
    // schemes may share a hash, so a match still needs the comparison.
    [[nodiscard]] std::size_t hash() const;

    // Compares member by member: two schemes built separately with the same values are equal, and
    // a difference in a single role or in the brightness makes them unequal.
    bool operator==(const ColorScheme&) const = default;
};

// Roles the scheme does not store, computed on every read.
namespace ColorSchemeExtension {
// Tone 40 in a light scheme and 80 in a dark one, from a fixed green. The scheme supplies only its
// brightness, so its own primary colour has no influence.
[[nodiscard]] Color success(const ColorScheme& s);
// Tone 90 in light and 30 in dark, from the same palette as success.
[[nodiscard]] Color successContainer(const ColorScheme& s);
// The container's tones the other way round, 30 in light and 90 in dark, so content keeps a tone
// distance of 60 from successContainer.
[[nodiscard]] Color onSuccessContainer(const ColorScheme& s);
// Uses the same tones as success, 40 and 80, on a fixed orange, so the two carry similar visual
// weight.
[[nodiscard]] Color warning(const ColorScheme& s);
// Pairs with onWarningContainer; both read the brightness from the scheme passed in, so pass the
// same scheme to both.
[[nodiscard]] Color warningContainer(const ColorScheme& s);
// Meant for content on warningContainer, not on warning: in a light scheme warning has tone 40,
// just 10 away from the 30 used here.
[[nodiscard]] Color onWarningContainer(const ColorScheme& s);
// One of two fixed reds, chosen by brightness. It does not follow the scheme's error role, so
// changing that role leaves this colour as it is.
[[nodiscard]] Color destructive(const ColorScheme& s);
// The scheme's own scrim colour at alpha 0.2 in light and 0.48 in dark. Unlike the colours above,
// it changes when the scheme's scrim role does.
[[nodiscard]] Color alertScrim(const ColorScheme& s);
} // namespace ColorSchemeExtension

// Fixed-alpha copies, HCT tone and tone shifts of any colour.
namespace ColorExtension {
// Fully transparent, but derived from the given colour instead of being a fixed transparent black.
[[nodiscard]] inline Color opacity0(const Color& c) { return c.withAlpha(0.0); }
// The number in these names is the alpha in percent: 10 stands for 0.1, 38 for 0.38. The alpha is
// set, not multiplied, so applying opacity50 twice still gives 0.5.
[[nodiscard]] inline Color opacity10(const Color& c) { return c.withAlpha(0.1); }
[[nodiscard]] inline Color opacity15(const Color& c) { return c.withAlpha(0.15); }
[[nodiscard]] inline Color opacity30(const Color& c) { return c.withAlpha(0.3); }
[[nodiscard]] inline Color opacity38(const Color& c) { return c.withAlpha(0.38); }
[[nodiscard]] inline Color opacity50(const Color& c) { return c.withAlpha(0.5); }
[[nodiscard]] inline Color opacity60(const Color& c) { return c.withAlpha(0.6); }
[[nodiscard]] inline Color opacity80(const Color& c) { return c.withAlpha(0.8); }
// L* of the colour's red, green and blue.
[[nodiscard]] double tone(const Color& c);
// Same hue and chroma, tone moved by delta (clamped to 0..100; NaN becomes 100); always opaque.
[[nodiscard]] Color shiftTone(const Color& c, double delta);
// "#RRGGBB", upper case, alpha not shown.
[[nodiscard]] QString hex(const Color& c);
} // namespace ColorExtension

} // namespace vantor_ui
