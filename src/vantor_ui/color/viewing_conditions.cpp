/*
 * Computes the constants that CAM16 needs for one fixed viewing environment. The white point goes
 * through the cone matrix, is adapted and compressed, and ends as the achromatic response of
 * white. The work is done once, on the first call of sRgb, and callers share the result by
 * reference.
 */
#include "vantor_ui/color/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui {

namespace {
ViewingConditions make()
{
    const Vec3 white{95.047, 100.0, 108.883};
    const double adaptingLuminance = (200.0 / std::numbers::pi) * ColorUtils::yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;

    const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
    const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
    const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;

    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    // The degree of adaptation: with f = 1 and an adapting luminance of about 11.7 it comes to
    // about 0.85, so white is mostly but not fully discounted.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);

    ViewingConditions vc;
    vc.nc = f;
    vc.c = c;
    vc.rgbD = Vec3{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    // The two terms of fl blend dim and bright behaviour; here k is about 0.017, so the cube root
    // term decides and fl is about 0.39.
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::pow(5.0 * adaptingLuminance, 1.0 / 3.0);
    vc.n = ColorUtils::yFromLstar(backgroundLstar) / white[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    const Vec3 factors{std::pow(vc.fl * vc.rgbD[0] * rW / 100.0, 0.42), std::pow(vc.fl * vc.rgbD[1] * gW / 100.0, 0.42),
                       std::pow(vc.fl * vc.rgbD[2] * bW / 100.0, 0.42)};
    const Vec3 rgbA{400.0 * factors[0] / (factors[0] + 27.13), 400.0 * factors[1] / (factors[1] + 27.13),
                    400.0 * factors[2] / (factors[2] + 27.13)};
    // Needs nbb, rgbD and fl, so it comes last.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}
} // namespace

const ViewingConditions& ViewingConditions::sRgb()
{
    static const ViewingConditions vc = make();
    return vc;
}

} // namespace vantor_ui
