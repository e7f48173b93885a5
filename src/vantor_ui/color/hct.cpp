/*
 * Converts between ARGB and hue, chroma and tone, where hue and chroma follow the CAM16 model and
 * tone is L*. Reading a colour runs the model forward in hueAndChroma. Building one goes through
 * solveToInt, which first tries findResultByJ for an exact match and, if the request lies outside
 * sRGB, falls back to bisectToLimit for a colour on the edge of the RGB cube. Each Hct is then
 * measured again from the resulting ARGB, so its values describe the colour obtained and may
 * differ from those requested.
 */
#include "vantor_ui/color/hct.h"

#include "vantor_ui/color/color_utils.h"
#include "vantor_ui/color/viewing_conditions.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace vantor_ui {

namespace {

constexpr double kPi = std::numbers::pi;

// Takes linear RGB directly to the adapted, scaled cone values, so hueOf needs no XYZ step and no
// separate fl factor. It is tied to fixed viewing conditions, and kLinrgbFromScaledDiscount is its
// inverse, so the two must change together.
constexpr Mat3 kScaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};

constexpr Mat3 kLinrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// The linear values halfway between consecutive 8-bit codes.
const std::array<double, 255>& criticalPlanes()
{
    // Built once, on first use. Entry i is the border between codes i and i + 1: entry 127 is code
    // 127.5, about 21.4 in linear terms.
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> p{};
        for (int i = 0; i < 255; ++i) {
            const double v = (i + 0.5) / 255.0;
            p[i] = 100.0 * (v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return p;
    }();
    return planes;
}

struct HueChroma {
    double hue;
    double chroma;
};

HueChroma hueAndChroma(std::uint32_t argb)
{
    const ViewingConditions& vc = ViewingConditions::sRgb();
    const Vec3 xyz = ColorUtils::xyzFromArgb(argb);
    const double x = xyz[0];
    const double y = xyz[1];
    const double z = xyz[2];
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    // A fractional power needs a non-negative base, so the magnitude is raised here and signum
    // restores the sign below.
    const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
    const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
    const double rA = MathUtils::signum(rD) * 400.0 * rAF / (rAF + 27.13);
    const double gA = MathUtils::signum(gD) * 400.0 * gAF / (gAF + 27.13);
    const double bA = MathUtils::signum(bD) * 400.0 * bAF / (bAF + 27.13);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = std::atan2(b, a) * 180.0 / kPi;
    // atan2 yields -180 to 180 degrees, so -90 becomes 270.
    const double hue = atanDegrees < 0.0 ? atanDegrees + 360.0 : (atanDegrees >= 360.0 ? atanDegrees - 360.0 : atanDegrees);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    // findResultByJ undoes this by dividing the chroma by the same square root.
    return HueChroma{hue, alpha * std::sqrt(j / 100.0)};
}

double sanitizeRadians(double angle)
{
    // Adding four full turns makes the angles used here positive before fmod without changing
    // their direction: -pi/2 becomes 3pi/2.
    double r = std::fmod(angle + kPi * 8.0, kPi * 2.0);
    if (r < 0.0)
        r += kPi * 2.0;
    return r;
}

// Unlike ColorUtils::delinearized, this neither rounds nor clamps, because bisectToLimit needs the
// fractional position between two codes.
double trueDelinearized(double linear)
{
    const double v = linear / 100.0;
    const double d = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return MathUtils::signum(component) * 400.0 * af / (af + 27.13);
}

// Returns the hue in radians, from -pi to pi. Callers compare such angles through
// areInCyclicOrder, which handles the wrap.
double hueOf(const Vec3& linrgb)
{
    const Vec3 sd = MathUtils::matrixMultiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(sd[0]);
    const double gA = chromaticAdaptation(sd[1]);
    const double bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c)
{
    // Asks whether b is met before c when turning upward from a. In degrees, a = 350, b = 10, c =
    // 30 compares 20 with 40 and is true, although a is the largest number.
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis)
{
    // Source and target must differ on this axis or the division is by zero; bisectToLimit skips
    // such axes. Between two points of equal luminance the result has that luminance too.
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return Vec3{source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
                source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x)
{
    return 0.0 <= x && x <= 100.0;
}

// Finds where the plane of luminance y cuts edge n of the RGB cube. Two channels are fixed at 0 or
// 100 and the third is solved: r for n 0-3, g for 4-7, b for 8-11. With n = 6 and y = 50, b is
// 100, r is 0 and g is (50 - 7.22) / 0.7152, about 59.8. An edge that is not cut gives -1 in each
// channel.
Vec3 nthVertex(double y, int n)
{
    const double kR = kYFromLinrgb[0];
    const double kG = kYFromLinrgb[1];
    const double kB = kYFromLinrgb[2];
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    const Vec3 none{-1.0, -1.0, -1.0};
    if (n < 4) {
        const double g = coordA;
        const double b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : none;
    }
    if (n < 8) {
        const double b = coordA;
        const double r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : none;
    }
    const double r = coordA;
    const double g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : none;
}

// Finds two corners of the cut polygon whose hues enclose the target. Corners arrive in edge
// order, not hue order, so each one inside the current arc replaces the end that keeps the target
// enclosed.
std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    // Until the first cut both ends are the same corner and the arc is empty, so the next corner
    // must be accepted without the order test.
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0.0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = mid;
            right = mid;
            leftHue = midHue;
            rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 bisectToLimit(double y, double targetHue)
{
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    const auto& planes = criticalPlanes();
    for (int axis = 0; axis < 3; ++axis) {
        // No code border lies between equal values, and setCoordinate would divide by zero.
        if (left[axis] == right[axis])
            continue;
        int lPlane;
        int rPlane;
        // Rounding outward makes the planes bracket both ends: code 100.2 gives plane 99 (at 99.5)
        // as a lower end and plane 100 (at 100.5) as an upper end. The ends can be -1 or 255,
        // outside the table, but only a midpoint strictly between them is used as an index.
        if (left[axis] < right[axis]) {
            lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // Eight halvings are enough to bring a span of up to 256 planes down to 1.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, planes[static_cast<std::size_t>(mPlane)], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    // The remaining segment is short on each axis, so its midpoint stands for the answer.
    return Vec3{(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

double inverseChromaticAdaptation(double adapted)
{
    const double abs = std::abs(adapted);
    // Solves chromaticAdaptation for its input: an adapted 200 gives a base of 27.13. Magnitudes
    // above 400 turn the quotient negative, and max stops it at 0 before the power.
    const double base = std::max(0.0, 27.13 * abs / (400.0 - abs));
    return MathUtils::signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Searches for the lightness j whose colour has luminance y at the given hue and chroma. Returns 0
// when no such colour fits in sRGB; a real result cannot be 0 because its alpha is always FF.
std::uint32_t findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions& vc = ViewingConditions::sRgb();
    // A first guess close enough for the few rounds below: y = 100 starts at 110, y = 25 at 55.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // Black or a zero chroma would otherwise divide by zero or carry no colour, so alpha is
        // set to 0.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = MathUtils::matrixMultiply(scaled, kLinrgbFromScaledDiscount);
        // A negative channel lies outside the cube, so the search gives up and leaves the request
        // to the bisection.
        if (linrgb[0] < 0.0 || linrgb[1] < 0.0 || linrgb[2] < 0.0)
            return 0;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0.0)
            return 0;
        // The fifth round accepts whatever luminance it reached. The upper limit is tested only on
        // a finished result, with 0.01 allowed for rounding error.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return ColorUtils::argbFromLinrgb(linrgb);
        }
        // A Newton step that treats luminance as proportional to j squared: j = 50 with fnj = 20
        // and y = 18 moves to 47.5.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

} // namespace

namespace HctSolver {
std::uint32_t solveToInt(double hueDegrees, double chroma, double lstar)
{
    // Near-zero chroma, black and white leave hue nothing to act on, so a plain grey is returned
    // and the solvers never see y at 0 or 100.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return ColorUtils::argbFromLstar(lstar);
    hueDegrees = MathUtils::sanitizeDegreesDouble(hueDegrees);
    const double hueRadians = hueDegrees / 180.0 * kPi;
    const double y = ColorUtils::yFromLstar(lstar);
    const std::uint32_t exact = findResultByJ(hueRadians, chroma, y);
    if (exact != 0)
        return exact;
    // Hue and luminance are kept as closely as 8-bit codes permit, while chroma falls to what the
    // cube can hold.
    return ColorUtils::argbFromLinrgb(bisectToLimit(y, hueRadians));
}
} // namespace HctSolver

Hct::Hct(std::uint32_t argb) : m_argb(argb)
{
    const HueChroma hc = hueAndChroma(argb);
    m_hue = hc.hue;
    m_chroma = hc.chroma;
    m_tone = ColorUtils::lstarFromArgb(argb);
}

Hct Hct::fromInt(std::uint32_t argb)
{
    return Hct(argb);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(HctSolver::solveToInt(hue, chroma, tone));
}

} // namespace vantor_ui
