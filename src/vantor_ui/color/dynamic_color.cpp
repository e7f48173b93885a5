/*
 * Resolves a colour role to a concrete colour for one scheme. getHct asks getTone for the final
 * tone, takes that tone from the role's palette and caches the result under the scheme's serial.
 * getTone starts from the base tone and follows one of two paths: a joint calculation for paired
 * roles, or contrast against one or two backgrounds. Backgrounds are resolved through their own
 * getTone, so a chain of backgrounds must end and must not lead back to the role itself.
 */
#include "vantor_ui/color/dynamic_color.h"

#include <algorithm>
#include <cmath>

namespace vantor_ui {

QString tonePolarityName(TonePolarity p)
{
    return p == TonePolarity::nearer ? QStringLiteral("TonePolarity.nearer") : QStringLiteral("TonePolarity.lighter");
}

DynamicColor::DynamicColor(QString name, PaletteFn palette, ToneFn tone, Options options)
    : m_name(std::move(name)), m_palette(std::move(palette)), m_tone(std::move(tone)), m_options(std::move(options))
{
}

DynamicColor::DynamicColor(QString name, PaletteFn palette, ToneFn tone)
    : DynamicColor(std::move(name), std::move(palette), std::move(tone), Options{})
{
}

Hct DynamicColor::getHct(const DynamicScheme& s) const
{
    // Matching on the serial rather than the address keeps a new scheme at a reused address from
    // picking up an old colour.
    for (const auto& [serial, hct] : m_cache)
        if (serial == s.serial())
            return hct;
    const double t = getTone(s);
    const Hct answer = m_palette(s)->getHct(t);
    // The cache is emptied once it holds five entries, which bounds both memory and the linear
    // scan above.
    if (m_cache.size() > 4)
        m_cache.clear();
    m_cache.emplace_back(s.serial(), answer);
    return answer;
}

bool DynamicColor::tonePrefersLightForeground(double tone)
{
    // Rounding comes first, so 59.4 still prefers light and 59.5 does not.
    return std::round(tone) < 60.0;
}

double DynamicColor::foregroundTone(double bg, double ratio)
{
    const double lighterTone = Contrast::lighterUnsafe(bg, ratio);
    const double darkerTone = Contrast::darkerUnsafe(bg, ratio);
    // The ratios are measured again because a candidate may fall short of the requested one.
    const double lighterRatio = Contrast::ratioOfTones(lighterTone, bg);
    const double darkerRatio = Contrast::ratioOfTones(darkerTone, bg);
    if (tonePrefersLightForeground(bg)) {
        // When both sides miss the ratio by nearly the same amount, light wins: for 4.5 wanted,
        // 4.42 light beats 4.48 dark.
        const bool negligible =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighterTone : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

double DynamicColor::getTone(const DynamicScheme& s) const
{
    if (m_options.toneDeltaPair) {
        // Both partners run this same calculation and each returns its own half, so their tones
        // agree. A paired role must also have a background, which is called here without a test.
        const ToneDeltaPair pair = m_options.toneDeltaPair(s);
        const double bgTone = m_options.background(s).getTone(s);
        // With polarity lighter, roleA is the lighter one in both modes: nearer in a light scheme,
        // farther in a dark one.
        const bool aIsNearer =
            pair.polarity == TonePolarity::nearer || (pair.polarity == TonePolarity::lighter && !s.isDark());
        const DynamicColor& nearer = aIsNearer ? *pair.roleA : *pair.roleB;
        const DynamicColor& farther = aIsNearer ? *pair.roleB : *pair.roleA;
        const bool amNearer = this == &nearer;
        // The farther role sits above the nearer one in a dark scheme and below it in a light one.
        const double dir = s.isDark() ? 1.0 : -1.0;
        const double delta = pair.delta;

        const double nContrast = nearer.m_options.contrast.value_or(1.0);
        const double fContrast = farther.m_options.contrast.value_or(1.0);
        // Base tones are read with tone(); calling getTone() on a partner holding the same pair
        // would recurse without end.
        const double nInitial = nearer.tone(s);
        double nTone = Contrast::ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial
                                                                              : foregroundTone(bgTone, nContrast);
        const double fInitial = farther.tone(s);
        double fTone = Contrast::ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial
                                                                              : foregroundTone(bgTone, fContrast);

        // The farther tone moves first, and the nearer one gives way only if the clamp ate the
        // gap. Dark, delta 10, tones 95 and 90: farther becomes 100, then nearer drops to 90.
        if ((fTone - nTone) * dir < delta) {
            fTone = std::clamp(nTone + delta * dir, 0.0, 100.0);
            if ((fTone - nTone) * dir < delta)
                nTone = std::clamp(fTone - delta * dir, 0.0, 100.0);
        }

        // Tones 50-59 contrast poorly with both black and white, so step past them; a pair that
        // stays together moves as one.
        const bool nearerInBand = 50.0 <= nTone && nTone < 60.0;
        const bool fartherInBand = 50.0 <= fTone && fTone < 60.0;
        if (nearerInBand || (fartherInBand && pair.stayTogether)) {
            if (dir > 0) {
                nTone = 60.0;
                fTone = std::max(fTone, nTone + delta * dir);
            } else {
                nTone = 49.0;
                fTone = std::min(fTone, nTone + delta * dir);
            }
        } else if (fartherInBand) {
            fTone = dir > 0 ? 60.0 : 49.0;
        }
        return amNearer ? nTone : fTone;
    }

    double answer = tone(s);
    if (!m_options.background)
        return answer;
    const double bgTone = m_options.background(s).getTone(s);
    const double desired = m_options.contrast.value_or(1.0);
    if (Contrast::ratioOfTones(bgTone, answer) < desired)
        answer = foregroundTone(bgTone, desired);
    // A background avoids the 50-59 band too, going to 49 if that still meets the contrast and to
    // 60 otherwise.
    if (m_options.isBackground && 50.0 <= answer && answer < 60.0)
        answer = Contrast::ratioOfTones(49.0, bgTone) >= desired ? 49.0 : 60.0;
    if (!m_options.secondBackground)
        return answer;

    // With two backgrounds, a light answer is computed from the lighter one and a dark answer from
    // the darker one, the hardest case for each direction.
    const double bg1 = m_options.background(s).getTone(s);
    const double bg2 = m_options.secondBackground(s).getTone(s);
    const double upper = std::max(bg1, bg2);
    const double lower = std::min(bg1, bg2);
    if (Contrast::ratioOfTones(upper, answer) >= desired && Contrast::ratioOfTones(lower, answer) >= desired)
        return answer;
    const double light = Contrast::lighter(upper, desired);
    const double dark = Contrast::darker(lower, desired);
    // One background that prefers light text decides for both; a negative result means no tone was
    // found, so 100 stands in.
    if (tonePrefersLightForeground(bg1) || tonePrefersLightForeground(bg2))
        return light < 0.0 ? 100.0 : light;
    const bool hasLight = light != -1.0;
    const bool hasDark = dark != -1.0;
    if (hasLight != hasDark)
        return hasLight ? light : dark;
    return dark < 0.0 ? 0.0 : dark;
}

double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone)
{
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double peak = closest.chroma();
        while (closest.chroma() < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct candidate = Hct::from(hue, chroma, answer);
            // answer has already moved, so this returns the first tone where chroma fell: from
            // tone 40 upward with chromas 30, 34, 33 and 48 wanted, the result is 42.
            if (peak > candidate.chroma())
                break;
            if (std::abs(candidate.chroma() - chroma) < 0.4)
                break;
            if (std::abs(candidate.chroma() - chroma) < std::abs(closest.chroma() - chroma))
                closest = candidate;
            peak = std::max(peak, candidate.chroma());
        }
    }
    return answer;
}

} // namespace vantor_ui
