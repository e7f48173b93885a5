/*
 * Converts colours between real channels, packed ARGB integers and QColor, and blends them channel
 * by channel.
 */
#include "vantor_ui/runtime/color.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vantor_ui {

namespace {
std::uint32_t toByte(double channel)
{
    // The range is limited before the cast, as converting an out-of-range double to an integer is
    // undefined. 0.5 gives 127.5 and rounds to 128.
    const double v = std::round(channel * 255.0);
    if (!(v > 0.0)) // also catches NaN
        return 0;
    return static_cast<std::uint32_t>(std::min(v, 255.0));
}

double lerpChannel(double x, double y, double t)
{
    // This form yields y exactly at t = 1, which x + (y - x) * t may miss by rounding.
    return std::clamp(x * (1.0 - t) + y * t, 0.0, 1.0);
}
} // namespace

std::uint32_t Color::toArgb32() const
{
    return toByte(a) << 24 | toByte(r) << 16 | toByte(g) << 8 | toByte(b);
}

Color Color::lerp(const Color& from, const Color& to, double t)
{
    return Color{lerpChannel(from.a, to.a, t), lerpChannel(from.r, to.r, t), lerpChannel(from.g, to.g, t),
                 lerpChannel(from.b, to.b, t)};
}

Color Color::over(const Color& top, const Color& below)
{
    const double a = top.a + below.a * (1.0 - top.a);
    // Avoids dividing by zero alpha below.
    if (a <= 0.0)
        return Color{};
    // Weights each channel by its alpha share: half-opaque white over opaque black gives alpha 1
    // and channels of 0.5.
    auto ch = [&](double t, double b) { return (t * top.a + b * below.a * (1.0 - top.a)) / a; };
    return Color{a, ch(top.r, below.r), ch(top.g, below.g), ch(top.b, below.b)};
}

QColor Color::toQColor() const
{
    return QColor::fromRgbF(static_cast<float>(std::clamp(r, 0.0, 1.0)), static_cast<float>(std::clamp(g, 0.0, 1.0)),
                            static_cast<float>(std::clamp(b, 0.0, 1.0)), static_cast<float>(std::clamp(a, 0.0, 1.0)));
}

Color Color::fromQColor(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return Color{rgb.alphaF(), rgb.redF(), rgb.greenF(), rgb.blueF()};
}

std::size_t Color::hash() const
{
    std::size_t h = 0;
    // Multiplying before each mix makes channel order matter.
    for (double v : {a, r, g, b})
        h = h * 1000003u ^ std::hash<double>{}(v);
    return h;
}

} // namespace vantor_ui
