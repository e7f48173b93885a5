/*
 * Turns a seed colour into the set of palettes that makes up a scheme. Each variant factory
 * derives hues and chromas from the seed and passes the palettes to the one constructor, which
 * adds the error palette and a fresh serial. The content variant also searches for a tertiary
 * colour by temperature: analogueOf samples the hue circle, rates the samples with rawTemperature
 * and walks round it, and fixIfDisliked then adjusts the result.
 */
#include "vantor_ui/color/dynamic_scheme.h"

#include "vantor_ui/color/color_utils.h"
#include "vantor_ui/runtime/enum_name.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

namespace vantor_ui {

QString variantName(Variant v)
{
    // Kept in the order of the Variant enumerators; change both together.
    static const char* const names[] = {"content", "tonalSpot", "monochrome"};
    return enumName(v, names, QLatin1String("Variant."));
}

namespace {
std::uint64_t nextSerial()
{
    // Counting starts at 1, and two schemes built from the same seed still get different serials
    // and so separate cached colours.
    static std::uint64_t serial = 0;
    return ++serial;
}
} // namespace

DynamicScheme::DynamicScheme(const Hct& sourceColorHct, Variant variant, bool isDark, TonalPaletteRef primaryPalette,
                             TonalPaletteRef secondaryPalette, TonalPaletteRef tertiaryPalette,
                             TonalPaletteRef neutralPalette, TonalPaletteRef neutralVariantPalette)
    : m_source(sourceColorHct), m_variant(variant), m_isDark(isDark), m_primary(std::move(primaryPalette)),
      m_secondary(std::move(secondaryPalette)), m_tertiary(std::move(tertiaryPalette)),
      m_neutral(std::move(neutralPalette)), m_neutralVariant(std::move(neutralVariantPalette)),
      m_error(TonalPalette::of(25.0, 84.0)), m_serial(nextSerial())
{
}

DynamicSchemeRef DynamicScheme::content(const Hct& seed, bool isDark)
{
    const double h = seed.hue();
    const double c = seed.chroma();
    // The secondary chroma drops by 32 or by half, whichever leaves more: 80 gives 48, 40 gives
    // 20. The two rules meet at 64.
    return std::make_shared<const DynamicScheme>(seed, Variant::content, isDark, TonalPalette::of(h, c),
                                                 TonalPalette::of(h, std::max(c - 32.0, c * 0.5)),
                                                 TonalPalette::fromHct(fixIfDisliked(analogueOf(seed))),
                                                 TonalPalette::of(h, c / 8.0), TonalPalette::of(h, c / 8.0 + 4.0));
}

DynamicSchemeRef DynamicScheme::tonalSpot(const Hct& seed, bool isDark)
{
    const double h = seed.hue();
    // Only the seed's hue shapes these palettes. The tertiary hue is wrapped, so 330 + 60 gives
    // 30.
    return std::make_shared<const DynamicScheme>(
        seed, Variant::tonalSpot, isDark, TonalPalette::of(h, 36.0), TonalPalette::of(h, 16.0),
        TonalPalette::of(MathUtils::sanitizeDegreesDouble(h + 60.0), 24.0), TonalPalette::of(h, 6.0),
        TonalPalette::of(h, 8.0));
}

DynamicSchemeRef DynamicScheme::monochrome(const Hct& seed, bool isDark)
{
    const double h = seed.hue();
    return std::make_shared<const DynamicScheme>(seed, Variant::monochrome, isDark, TonalPalette::of(h, 0.0),
                                                 TonalPalette::of(h, 0.0), TonalPalette::of(h, 0.0),
                                                 TonalPalette::of(h, 0.0), TonalPalette::of(h, 0.0));
}

Hct fixIfDisliked(const Hct& hct)
{
    const double hue = std::round(hct.hue());
    const double chroma = std::round(hct.chroma());
    const double tone = std::round(hct.tone());
    // Rounding serves the test only: hue 89.6 qualifies as 90, chroma 16.4 fails as 16. The new
    // colour keeps the unrounded hue and chroma.
    if (hue >= 90.0 && hue <= 111.0 && chroma > 16.0 && tone < 65.0)
        return Hct::from(hct.hue(), hct.chroma(), 70.0);
    return hct;
}

double rawTemperature(const Hct& hct)
{
    const Vec3 lab = ColorUtils::labFromArgb(hct.toInt());
    const double hue = MathUtils::sanitizeDegreesDouble(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    // The cosine peaks at L*a*b* hue 50 and is lowest at 230, scaled by chroma, so a colour
    // without chroma scores -0.5.
    return -0.5 + 0.02 * std::pow(chroma, 1.07) *
                      std::cos(MathUtils::sanitizeDegreesDouble(hue - 50.0) * std::numbers::pi / 180.0);
}

Hct analogueOf(const Hct& seed)
{
    std::vector<Hct> byHue;
    byHue.reserve(361);
    // Entry 360 is needed because a seed hue such as 359.7 rounds to 360 and is used as an index
    // below.
    for (int hue = 0; hue <= 360; ++hue)
        byHue.push_back(Hct::fromInt(HctSolver::solveToInt(hue, seed.chroma(), seed.tone())));

    std::vector<double> temps;
    temps.reserve(byHue.size());
    for (const Hct& h : byHue)
        temps.push_back(rawTemperature(h));
    const double seedTemp = rawTemperature(seed);
    // The seed joins the range because its exact hue may fall between the whole-degree samples.
    const double coldest = std::min(*std::min_element(temps.begin(), temps.end()), seedTemp);
    const double warmest = std::max(*std::max_element(temps.begin(), temps.end()), seedTemp);
    const double range = warmest - coldest;
    // Equal temperatures everywhere would divide by zero, so each then counts as 0.5.
    auto relative = [&](std::size_t index) { return range == 0.0 ? 0.5 : (temps[index] - coldest) / range; };

    const auto start = static_cast<std::size_t>(std::round(seed.hue()));
    double last = relative(start);
    double total = 0.0;
    for (std::size_t i = 0; i < 360; ++i) {
        const double r = relative((start + i) % 360);
        total += std::abs(r - last);
        last = r;
    }
    // Distance is the summed absolute change, so warming and cooling both add to it. A total of
    // 2.4 gives a step of 0.4, and the walk below stops at the first hue where its own sum reaches
    // that.
    const double step = total / 6.0;

    last = relative(start);
    double sum = 0.0;
    for (std::size_t j = 1; j <= 360; ++j) {
        const std::size_t k = (start + j) % 360;
        const double r = relative(k);
        sum += std::abs(r - last);
        if (sum >= step)
            return byHue[k];
        last = r;
    }
    return byHue[start % 360];
}

} // namespace vantor_ui
