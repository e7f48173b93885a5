/*
 * Converts colours between packed ARGB, linear RGB, XYZ, L*a*b* and L*, with the angle and matrix
 * helpers this needs. Decoding goes through linearized, kSrgbToXyz and labF; encoding comes back
 * through yFromLstar and delinearized. No function keeps state, and linear RGB and XYZ share a
 * scale on which white has Y = 100.
 */
#include "vantor_ui/color/color_utils.h"

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
// Each row sums to the matching kWhiteD65 entry divided by 100, so RGB (100, 100, 100) lands on
// that white and greys get a* and b* close to 0.
constexpr Mat3 kSrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                           {0.2126, 0.7152, 0.0722},
                           {0.01932141, 0.11916382, 0.95034478}}};
constexpr Vec3 kWhiteD65{95.047, 100.0, 108.883};
// kEpsilon * kKappa is 8, the L* at which the cube and straight-line branches meet.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;
} // namespace

namespace MathUtils {
double sanitizeDegreesDouble(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, hence the extra turn: -30 becomes 330, while 750 is
    // already 30.
    if (degrees < 0.0)
        degrees += 360.0;
    return degrees;
}

Vec3 matrixMultiply(const Vec3& v, const Mat3& m)
{
    return Vec3{v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2], v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
                v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

double signum(double x)
{
    return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0);
}
} // namespace MathUtils

namespace ColorUtils {
double linearized(int component)
{
    const double v = component / 255.0;
    // The cut equals 0.0031308 * 12.92, the point where delinearized changes branch, so the two
    // functions stay inverses.
    if (v <= 0.040449936)
        return v / 12.92 * 100.0;
    return std::pow((v + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear)
{
    const double v = linear / 100.0;
    const double d = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    const double rounded = std::round(d * 255.0);
    return static_cast<int>(std::clamp(rounded, 0.0, 255.0));
}

std::uint32_t argbFromLinrgb(const Vec3& linrgb)
{
    const auto r = static_cast<std::uint32_t>(delinearized(linrgb[0]));
    const auto g = static_cast<std::uint32_t>(delinearized(linrgb[1]));
    const auto b = static_cast<std::uint32_t>(delinearized(linrgb[2]));
    return 0xFF000000u | r << 16 | g << 8 | b;
}

Vec3 xyzFromArgb(std::uint32_t argb)
{
    const Vec3 lin{linearized((argb >> 16) & 0xFF), linearized((argb >> 8) & 0xFF), linearized(argb & 0xFF)};
    return MathUtils::matrixMultiply(lin, kSrgbToXyz);
}

double labF(double t)
{
    if (t > kEpsilon)
        return std::pow(t, 1.0 / 3.0); // pow, not cbrt: matches the reference to the last bit
    return (kKappa * t + 16.0) / 116.0;
}

Vec3 labFromArgb(std::uint32_t argb)
{
    const Vec3 xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / kWhiteD65[0]);
    const double fy = labF(xyz[1] / kWhiteD65[1]);
    const double fz = labF(xyz[2] / kWhiteD65[2]);
    return Vec3{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double yFromLstar(double lstar)
{
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    if (ft3 > kEpsilon)
        return 100.0 * ft3;
    return 100.0 * (116.0 * ft - 16.0) / kKappa;
}

double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

double lstarFromArgb(std::uint32_t argb)
{
    return lstarFromY(xyzFromArgb(argb)[1]);
}

std::uint32_t argbFromLstar(double lstar)
{
    // The luminance weights add up to 1, so a grey's Y is also its linear channel value and can be
    // encoded directly.
    const auto c = static_cast<std::uint32_t>(delinearized(yFromLstar(lstar)));
    return 0xFF000000u | c << 16 | c << 8 | c;
}
} // namespace ColorUtils

} // namespace vantor_ui
