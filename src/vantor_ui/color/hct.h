#pragma once

#include <cstdint>

namespace vantor_ui {

// A colour as CAM16 hue and chroma plus tone (CIE L*). Always made from an ARGB value, so a
// colour asked for by hue, chroma and tone reports what was actually found.
class Hct final {
public:
    [[nodiscard]] static Hct fromInt(std::uint32_t argb);
    // The displayable colour nearest to the request (chroma lowered when the tone cannot carry it).
    [[nodiscard]] static Hct from(double hue, double chroma, double tone);

    [[nodiscard]] std::uint32_t toInt() const { return m_argb; }
    [[nodiscard]] double hue() const { return m_hue; }
    [[nodiscard]] double chroma() const { return m_chroma; }
    [[nodiscard]] double tone() const { return m_tone; }

    bool operator==(const Hct& o) const { return m_argb == o.m_argb; }

private:
    explicit Hct(std::uint32_t argb);
    std::uint32_t m_argb;
    double m_hue;
    double m_chroma;
    double m_tone;
};

// Finds the sRGB colour for a hue, chroma and tone: Newton iteration on CAM16 lightness, with a
// bisection along the gamut boundary when that fails.
namespace HctSolver {
[[nodiscard]] std::uint32_t solveToInt(double hueDegrees, double chroma, double lstar);
} // namespace HctSolver

} // namespace vantor_ui
