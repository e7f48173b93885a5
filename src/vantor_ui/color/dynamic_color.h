#pragma once

#include "vantor_ui/color/dynamic_scheme.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vantor_ui {

enum class TonePolarity { nearer, lighter };
[[nodiscard]] QString tonePolarityName(TonePolarity p); // "TonePolarity.nearer"

class DynamicColor;

// Two roles kept a tone distance apart.
struct ToneDeltaPair {
    const DynamicColor* roleA = nullptr;
    const DynamicColor* roleB = nullptr;
    double delta = 10.0;
    TonePolarity polarity = TonePolarity::nearer;
    bool stayTogether = false;
};

// A scheme role: a palette and a base tone, moved until it has enough contrast against what it
// sits on and, in a pair, kept apart from its partner. Roles live for the process.
class DynamicColor final {
public:
    using PaletteFn = std::function<TonalPaletteRef(const DynamicScheme&)>;
    using ToneFn = std::function<double(const DynamicScheme&)>;
    using RoleFn = std::function<const DynamicColor&(const DynamicScheme&)>;
    using PairFn = std::function<ToneDeltaPair(const DynamicScheme&)>;

    struct Options {
        bool isBackground = false;
        RoleFn background;
        RoleFn secondBackground;
        std::optional<double> contrast;
        PairFn toneDeltaPair;
    };

    DynamicColor(QString name, PaletteFn palette, ToneFn tone, Options options);
    DynamicColor(QString name, PaletteFn palette, ToneFn tone);
    DynamicColor(const DynamicColor&) = delete;
    DynamicColor& operator=(const DynamicColor&) = delete;

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] bool isBackground() const { return m_options.isBackground; }
    [[nodiscard]] TonalPaletteRef palette(const DynamicScheme& s) const { return m_palette(s); }
    // The role's base tone, before any contrast rule.
    [[nodiscard]] double tone(const DynamicScheme& s) const { return m_tone(s); }

    [[nodiscard]] std::uint32_t getArgb(const DynamicScheme& s) const { return getHct(s).toInt(); }
    [[nodiscard]] Hct getHct(const DynamicScheme& s) const;
    [[nodiscard]] double getTone(const DynamicScheme& s) const;
    [[nodiscard]] std::size_t cacheSize() const { return m_cache.size(); }

    [[nodiscard]] static bool tonePrefersLightForeground(double tone);
    [[nodiscard]] static double foregroundTone(double backgroundTone, double ratio);

private:
    QString m_name;
    PaletteFn m_palette;
    ToneFn m_tone;
    Options m_options;
    mutable std::vector<std::pair<std::uint64_t, Hct>> m_cache; // scheme serial to resolved colour
};

// Walks from a tone by one step in a direction until a colour of the requested chroma is found
// or chroma stops rising.
[[nodiscard]] double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone);

// The 44 roles of the kit's schemes at standard contrast.
namespace MaterialDynamicColors {
[[nodiscard]] const DynamicColor& highestSurface(const DynamicScheme& s);
#define VANTOR_ROLE(name) [[nodiscard]] const DynamicColor& name();
VANTOR_ROLE(primary)
VANTOR_ROLE(onPrimary)
VANTOR_ROLE(primaryContainer)
VANTOR_ROLE(primaryFixed)
VANTOR_ROLE(primaryFixedDim)
VANTOR_ROLE(onPrimaryFixed)
VANTOR_ROLE(onPrimaryFixedVariant)
VANTOR_ROLE(secondary)
VANTOR_ROLE(onSecondary)
VANTOR_ROLE(secondaryContainer)
VANTOR_ROLE(onSecondaryContainer)
VANTOR_ROLE(secondaryFixed)
VANTOR_ROLE(secondaryFixedDim)
VANTOR_ROLE(onSecondaryFixed)
VANTOR_ROLE(onSecondaryFixedVariant)
VANTOR_ROLE(tertiary)
VANTOR_ROLE(onTertiary)
VANTOR_ROLE(tertiaryContainer)
VANTOR_ROLE(onTertiaryContainer)
VANTOR_ROLE(tertiaryFixed)
VANTOR_ROLE(tertiaryFixedDim)
VANTOR_ROLE(onTertiaryFixed)
VANTOR_ROLE(onTertiaryFixedVariant)
VANTOR_ROLE(error)
VANTOR_ROLE(onError)
VANTOR_ROLE(errorContainer)
VANTOR_ROLE(onErrorContainer)
VANTOR_ROLE(surface)
VANTOR_ROLE(surfaceDim)
VANTOR_ROLE(surfaceBright)
VANTOR_ROLE(surfaceContainerLowest)
VANTOR_ROLE(surfaceContainerLow)
VANTOR_ROLE(surfaceContainer)
VANTOR_ROLE(surfaceContainerHigh)
VANTOR_ROLE(surfaceContainerHighest)
VANTOR_ROLE(onSurface)
VANTOR_ROLE(onSurfaceVariant)
VANTOR_ROLE(outline)
VANTOR_ROLE(outlineVariant)
VANTOR_ROLE(shadow)
VANTOR_ROLE(scrim)
VANTOR_ROLE(inverseSurface)
VANTOR_ROLE(inverseOnSurface)
VANTOR_ROLE(inversePrimary)
#undef VANTOR_ROLE
} // namespace MaterialDynamicColors

} // namespace vantor_ui
