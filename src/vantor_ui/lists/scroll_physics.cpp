/*
 * Decides scroll positions and release behaviour from plain numbers, holding no state.
 */
#include "vantor_ui/lists/scroll_physics.h"

#include <algorithm>
#include <cmath>

namespace vantor_ui::ScrollPhysics {

bool isAtEnd(double pixels, double maxExtent) { return pixels >= maxExtent - kEndEpsilon; }

double adjustForNewDimensions(bool follow, double pixels, double oldMax, double newMin, double newMax)
{
    // The old maximum tells whether the list was at its end: at 500 of 500, growth to 620 moves a
    // following list to 620.
    if (follow && isAtEnd(pixels, oldMax))
        return newMax;
    // std::clamp needs ordered bounds, hence the inner max.
    return std::clamp(pixels, newMin, std::max(newMin, newMax));
}

BallisticPlan ballisticFor(double pixels, double minExtent, double maxExtent, double velocity,
                           double toleranceVelocity)
{
    // Out-of-range positions come before the velocity test, so even a motionless release returns
    // to the edge.
    if (pixels > maxExtent)
        return {Ballistic::springBack, maxExtent};
    if (pixels < minExtent)
        return {Ballistic::springBack, minExtent};
    if (std::abs(velocity) < toleranceVelocity)
        return {};
    if (velocity > 0 && pixels >= maxExtent)
        return {};
    if (velocity < 0 && pixels <= minExtent)
        return {};
    return {Ballistic::fling, pixels};
}

double initialPixelsInRange(double pixels, double minExtent, double maxExtent)
{
    if (std::isnan(pixels))
        return maxExtent;
    return std::clamp(pixels, minExtent, std::max(minExtent, maxExtent));
}

} // namespace vantor_ui::ScrollPhysics
