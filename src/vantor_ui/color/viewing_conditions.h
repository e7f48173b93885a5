#pragma once

#include "vantor_ui/color/color_utils.h"

namespace vantor_ui {

// The CAM16 viewing conditions of every HCT colour: D65 white, adapting luminance from L* 50,
// average surround, no discounting. One instance for the process.
struct ViewingConditions {
    double n = 0.0;
    double aw = 0.0;
    double nbb = 0.0;
    double ncb = 0.0;
    double c = 0.0;
    double nc = 0.0;
    Vec3 rgbD{};
    double fl = 0.0;
    double z = 0.0;

    [[nodiscard]] static const ViewingConditions& sRgb();
};

} // namespace vantor_ui
