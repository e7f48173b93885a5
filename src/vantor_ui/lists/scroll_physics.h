#pragma once

#include <optional>

namespace vantor_ui {

// The clamping scroll physics the kit's lists rest on, as pure decisions.
namespace ScrollPhysics {
inline constexpr double kEndEpsilon = 1e-10;
inline constexpr double kMinFlingVelocity = 50.0;

// At the end: pixels >= max - 1e-10.
[[nodiscard]] bool isAtEnd(double pixels, double maxExtent);
// The position after the content extents changed: a list that follows its end and was there
// stays at the new end; otherwise the position is kept, clamped into the new range (content
// that shrank below the position snaps to the new maximum without a spring).
[[nodiscard]] double adjustForNewDimensions(bool follow, double pixels, double oldMax, double newMin, double newMax);

// What a release with a velocity does.
enum class Ballistic { none, springBack, fling };
struct BallisticPlan {
    Ballistic kind = Ballistic::none;
    // springBack: the violated extent, reached at once.
    double target = 0.0;
};
[[nodiscard]] BallisticPlan ballisticFor(double pixels, double minExtent, double maxExtent, double velocity,
                                         double toleranceVelocity = kMinFlingVelocity);

// A fresh position restored beyond its first extents starts inside them (not a number: max).
[[nodiscard]] double initialPixelsInRange(double pixels, double minExtent, double maxExtent);
} // namespace ScrollPhysics

} // namespace vantor_ui
