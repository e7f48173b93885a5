#pragma once

#include <QColor>

#include <cstdint>
#include <cstddef>

namespace vantor_ui {

// A colour as four real channels in 0..1 (sRGB). Colour maths (interpolation, alpha changes)
// stays exact here; the 8-bit form exists only at the edges (ARGB integers, QColor for painting).
struct Color {
    double a = 0.0;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;

    // Each 8-bit channel of 0xAARRGGBB divided by 255.
    [[nodiscard]] static constexpr Color fromArgb32(std::uint32_t argb)
    {
        return Color{((argb >> 24) & 0xFF) / 255.0, ((argb >> 16) & 0xFF) / 255.0,
                     ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0};
    }
    [[nodiscard]] static constexpr Color fromRgbo(int red, int green, int blue, double opacity)
    {
        return Color{opacity, red / 255.0, green / 255.0, blue / 255.0};
    }

    // Each channel times 255, rounded half away from zero, clamped to 0..255.
    [[nodiscard]] std::uint32_t toArgb32() const;
    [[nodiscard]] int alpha8() const { return (toArgb32() >> 24) & 0xFF; }
    [[nodiscard]] int red8() const { return (toArgb32() >> 16) & 0xFF; }
    [[nodiscard]] int green8() const { return (toArgb32() >> 8) & 0xFF; }
    [[nodiscard]] int blue8() const { return toArgb32() & 0xFF; }

    // Replaces (does not multiply) the alpha.
    [[nodiscard]] constexpr Color withAlpha(double alpha) const { return Color{alpha, r, g, b}; }
    [[nodiscard]] constexpr Color withAlpha8(int alpha) const { return Color{alpha / 255.0, r, g, b}; }
    [[nodiscard]] constexpr bool isTransparent() const { return a <= 0.0; }

    // Channel-wise interpolation, each result clamped to 0..1. t is not clamped.
    [[nodiscard]] static Color lerp(const Color& from, const Color& to, double t);
    // top composited over below (source-over, straight alpha).
    [[nodiscard]] static Color over(const Color& top, const Color& below);

    [[nodiscard]] QColor toQColor() const;
    [[nodiscard]] static Color fromQColor(const QColor& c);

    [[nodiscard]] std::size_t hash() const;

    bool operator==(const Color&) const = default;
};

} // namespace vantor_ui
