/*
 * Declares stateless colour and angle arithmetic that works on plain numbers and on triples stored
 * as arrays of doubles.
 */
#pragma once

#include <array>
#include <cstdint>

namespace vantor_ui {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Conversions between 32-bit ARGB, linear RGB (0..100), CIE XYZ, L*a*b* and L*.
namespace ColorUtils {
[[nodiscard]] double linearized(int component);
// Input outside 0..100 is clamped to the nearest code, 0 or 255.
[[nodiscard]] int delinearized(double linear);
[[nodiscard]] std::uint32_t argbFromLinrgb(const Vec3& linrgb);
[[nodiscard]] Vec3 xyzFromArgb(std::uint32_t argb);
[[nodiscard]] Vec3 labFromArgb(std::uint32_t argb);
[[nodiscard]] double yFromLstar(double lstar);
[[nodiscard]] double lstarFromY(double y);
[[nodiscard]] double lstarFromArgb(std::uint32_t argb);
[[nodiscard]] std::uint32_t argbFromLstar(double lstar);
[[nodiscard]] double labF(double t);
} // namespace ColorUtils

namespace MathUtils {
[[nodiscard]] double sanitizeDegreesDouble(double degrees);
// Treats m as rows: output i is the dot product of v with m[i].
[[nodiscard]] Vec3 matrixMultiply(const Vec3& v, const Mat3& m);
[[nodiscard]] double signum(double x);
} // namespace MathUtils

} // namespace vantor_ui
