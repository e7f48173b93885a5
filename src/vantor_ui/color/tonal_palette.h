#pragma once

#include "vantor_ui/color/hct.h"

#include <map>
#include <memory>

namespace vantor_ui {

// Every tone of one hue and chroma. Shared by reference; integer tones are cached for the
// palette's life. UI thread only.
class TonalPalette final {
public:
    [[nodiscard]] static std::shared_ptr<TonalPalette> of(double hue, double chroma);
    [[nodiscard]] static std::shared_ptr<TonalPalette> fromHct(const Hct& hct);

    [[nodiscard]] double hue() const { return m_hue; }
    [[nodiscard]] double chroma() const { return m_chroma; }
    // ARGB at an integer tone, cached.
    [[nodiscard]] std::uint32_t get(int tone);
    // The Hct at any tone, not cached.
    [[nodiscard]] Hct getHct(double tone) const;
    [[nodiscard]] std::size_t cacheSize() const { return m_cache.size(); }

    // Palettes are equal when hue and chroma are.
    bool operator==(const TonalPalette& o) const { return m_hue == o.m_hue && m_chroma == o.m_chroma; }

    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}

private:
    double m_hue;
    double m_chroma;
    std::map<int, std::uint32_t> m_cache;
};

using TonalPaletteRef = std::shared_ptr<TonalPalette>;

// Contrast ratios between tones (WCAG ratios of their relative luminance).
namespace Contrast {
[[nodiscard]] double ratioOfTones(double t1, double t2);
// The tone lighter (darker) than tone that reaches ratio, or -1 when none in 0..100.
[[nodiscard]] double lighter(double tone, double ratio);
[[nodiscard]] double darker(double tone, double ratio);
// As above with 100 (0) in place of -1.
[[nodiscard]] double lighterUnsafe(double tone, double ratio);
[[nodiscard]] double darkerUnsafe(double tone, double ratio);
} // namespace Contrast

} // namespace vantor_ui
