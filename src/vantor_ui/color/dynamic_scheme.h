#pragma once

#include "vantor_ui/color/hct.h"
#include "vantor_ui/color/tonal_palette.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace vantor_ui {

enum class Variant { content, tonalSpot, monochrome };
[[nodiscard]] QString variantName(Variant v); // "Variant.content"

// The palettes a seed becomes under a variant, light or dark. Immutable; identity matters
// (resolved roles are cached per scheme), so schemes are handled through shared pointers.
class DynamicScheme final {
public:
    DynamicScheme(const Hct& sourceColorHct, Variant variant, bool isDark, TonalPaletteRef primaryPalette,
                  TonalPaletteRef secondaryPalette, TonalPaletteRef tertiaryPalette, TonalPaletteRef neutralPalette,
                  TonalPaletteRef neutralVariantPalette);
    DynamicScheme(const DynamicScheme&) = delete;
    DynamicScheme& operator=(const DynamicScheme&) = delete;

    [[nodiscard]] static std::shared_ptr<const DynamicScheme> content(const Hct& seed, bool isDark);
    [[nodiscard]] static std::shared_ptr<const DynamicScheme> tonalSpot(const Hct& seed, bool isDark);
    [[nodiscard]] static std::shared_ptr<const DynamicScheme> monochrome(const Hct& seed, bool isDark);

    [[nodiscard]] std::uint32_t sourceColorArgb() const { return m_source.toInt(); }
    [[nodiscard]] const Hct& sourceColorHct() const { return m_source; }
    [[nodiscard]] Variant variant() const { return m_variant; }
    [[nodiscard]] bool isDark() const { return m_isDark; }
    [[nodiscard]] const TonalPaletteRef& primaryPalette() const { return m_primary; }
    [[nodiscard]] const TonalPaletteRef& secondaryPalette() const { return m_secondary; }
    [[nodiscard]] const TonalPaletteRef& tertiaryPalette() const { return m_tertiary; }
    [[nodiscard]] const TonalPaletteRef& neutralPalette() const { return m_neutral; }
    [[nodiscard]] const TonalPaletteRef& neutralVariantPalette() const { return m_neutralVariant; }
    [[nodiscard]] const TonalPaletteRef& errorPalette() const { return m_error; }
    // Unique per scheme object for the process (addresses may be reused, serials are not).
    [[nodiscard]] std::uint64_t serial() const { return m_serial; }

private:
    Hct m_source;
    Variant m_variant;
    bool m_isDark;
    TonalPaletteRef m_primary;
    TonalPaletteRef m_secondary;
    TonalPaletteRef m_tertiary;
    TonalPaletteRef m_neutral;
    TonalPaletteRef m_neutralVariant;
    TonalPaletteRef m_error;
    std::uint64_t m_serial;
};

using DynamicSchemeRef = std::shared_ptr<const DynamicScheme>;

// Moves dark yellow-greens (hue 90..111, chroma above 16, tone below 65, each rounded) to tone 70.
[[nodiscard]] Hct fixIfDisliked(const Hct& hct);
// The colour one sixth of the hue circle away from the seed, measured in temperature change.
[[nodiscard]] Hct analogueOf(const Hct& seed);
// A colour's warmth.
[[nodiscard]] double rawTemperature(const Hct& hct);

} // namespace vantor_ui
