/*
 * Solves colours along one hue and chroma, and finds tones that reach a wanted contrast ratio. The
 * palette solves an integer tone on first request and then serves it from its map. The contrast
 * functions turn tones into luminance, solve the ratio formula for the unknown side, and turn the
 * result back into a tone.
 */
#include "vantor_ui/color/tonal_palette.h"

#include "vantor_ui/color/color_utils.h"

#include <algorithm>
#include <cmath>

namespace vantor_ui {

std::shared_ptr<TonalPalette> TonalPalette::of(double hue, double chroma)
{
    return std::make_shared<TonalPalette>(hue, chroma);
}

std::shared_ptr<TonalPalette> TonalPalette::fromHct(const Hct& hct)
{
    return of(hct.hue(), hct.chroma());
}

std::uint32_t TonalPalette::get(int tone)
{
    // An entry cannot go stale, because hue and chroma are fixed at construction.
    auto it = m_cache.find(tone);
    if (it != m_cache.end())
        return it->second;
    const std::uint32_t argb = HctSolver::solveToInt(m_hue, m_chroma, tone);
    m_cache.emplace(tone, argb);
    return argb;
}

Hct TonalPalette::getHct(double tone) const
{
    return Hct::from(m_hue, m_chroma, tone);
}

namespace Contrast {
namespace {
double ratioOfYs(double y1, double y2)
{
    const double lighterY = std::max(y1, y2);
    const double darkerY = std::min(y1, y2);
    return (lighterY + 5.0) / (darkerY + 5.0);
}
} // namespace

double ratioOfTones(double t1, double t2)
{
    t1 = std::clamp(t1, 0.0, 100.0);
    t2 = std::clamp(t2, 0.0, 100.0);
    return ratioOfYs(ColorUtils::yFromLstar(t1), ColorUtils::yFromLstar(t2));
}

double lighter(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = ColorUtils::yFromLstar(tone);
    // The ratio formula solved for the lighter side: tone 0 and ratio 4.5 give 4.5 * 5 - 5 = 17.5,
    // a tone of about 48.9, returned as about 49.3 after the margin below.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    const double delta = std::abs(real - ratio);
    if (real < ratio && delta > 0.04)
        return -1.0;
    const double value = ColorUtils::lstarFromY(lightY) + 0.4;
    if (value < 0.0 || value > 100.0)
        return -1.0;
    return value;
}

double darker(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = ColorUtils::yFromLstar(tone);
    // For tone 100 and ratio 4.5 this is 105 / 4.5 - 5 = 18.3, or about tone 49.5 after the
    // margin. A negative result ends below tone 0 and returns -1.
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    const double delta = std::abs(real - ratio);
    if (real < ratio && delta > 0.04)
        return -1.0;
    const double value = ColorUtils::lstarFromY(darkY) - 0.4;
    if (value < 0.0 || value > 100.0)
        return -1.0;
    return value;
}

double lighterUnsafe(double tone, double ratio)
{
    const double v = lighter(tone, ratio);
    return v < 0.0 ? 100.0 : v;
}

double darkerUnsafe(double tone, double ratio)
{
    const double v = darker(tone, ratio);
    return v < 0.0 ? 0.0 : v;
}
} // namespace Contrast

} // namespace vantor_ui
