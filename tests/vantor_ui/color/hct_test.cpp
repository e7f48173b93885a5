/*
 * Checks the HCT colour space against fixed reference numbers, then against itself. Hct::fromInt
 * measures a packed ARGB value as hue, chroma and tone, Hct::from and HctSolver::solveToInt go the
 * other way, and the grid test sends colours through both. The last two tests pin the viewing
 * conditions and the conversion helpers, so a drift there can be told from one in the solver.
 */
#include "vantor_ui/color/color_utils.h"
#include "vantor_ui/color/hct.h"
#include "vantor_ui/color/viewing_conditions.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

TEST(HctTest, FromIntMatchesPublishedValues)
{
    struct Case {
        std::uint32_t argb;
        double hue, chroma, tone;
    };
    // White measures a chroma of 2.869 rather than 0, and so has a hue as well; a check for a
    // neutral colour must allow for that.
    const Case cases[] = {
        {0xFF0000FF, 282.788, 87.231, 32.303}, {0xFFFF0000, 27.408, 113.358, 53.233},
        {0xFF00FF00, 142.140, 108.410, 87.737}, {0xFFFFFFFF, 209.492, 2.869, 100.0},
        {0xFF000000, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Hct h = Hct::fromInt(c.argb);
        EXPECT_NEAR(h.hue(), c.hue, 1e-3) << std::hex << c.argb;
        EXPECT_NEAR(h.chroma(), c.chroma, 1e-3) << std::hex << c.argb;
        EXPECT_NEAR(h.tone(), c.tone, 1e-3) << std::hex << c.argb;
        EXPECT_EQ(h.toInt(), c.argb);
    }
}

TEST(HctTest, AlphaNeverChangesHueChromaOrTone)
{
    const Hct opaque = Hct::fromInt(0xFF3366CC);
    const Hct clear = Hct::fromInt(0x003366CC);
    EXPECT_EQ(opaque.hue(), clear.hue());
    EXPECT_EQ(opaque.chroma(), clear.chroma());
    EXPECT_EQ(opaque.tone(), clear.tone());
}

TEST(HctTest, SolverGivesGraysAtTheEdges)
{
    // At tone 0 and tone 100 the asked hue 120 and chroma 50 drop out, and the result is opaque
    // black or white.
    EXPECT_EQ(HctSolver::solveToInt(120.0, 50.0, 0.0), 0xFF000000u);
    EXPECT_EQ(HctSolver::solveToInt(120.0, 50.0, 100.0), 0xFFFFFFFFu);
    const std::uint32_t gray = HctSolver::solveToInt(120.0, 0.0, 50.0);
    EXPECT_EQ(gray, ColorUtils::argbFromLstar(50.0));
    EXPECT_EQ(gray & 0xFF, (gray >> 8) & 0xFF);
    EXPECT_EQ(gray & 0xFF, (gray >> 16) & 0xFF);
}

// The solver finds every displayable colour from its own hue, chroma and tone.
TEST(HctTest, SolverRoundTripsTheSrgbGrid)
{
    int checked = 0;
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51) {
                // The shifts bind tighter than the ors, so each channel lands in its own byte
                // under an opaque alpha.
                const std::uint32_t argb = 0xFF000000u | r << 16 | g << 8 | b;
                const Hct h = Hct::fromInt(argb);
                const Hct back = Hct::from(h.hue(), h.chroma(), h.tone());
                // Grays carry a tiny chroma; the solver may land one code away there.
                EXPECT_NEAR(static_cast<int>((back.toInt() >> 16) & 0xFF), r, 1) << std::hex << argb;
                EXPECT_NEAR(static_cast<int>((back.toInt() >> 8) & 0xFF), g, 1) << std::hex << argb;
                EXPECT_NEAR(static_cast<int>(back.toInt() & 0xFF), b, 1) << std::hex << argb;
                ++checked;
            }
    EXPECT_EQ(checked, 216);
}

TEST(HctTest, TooMuchChromaFallsBackToTheGamutEdge)
{
    // Chroma 200 cannot be shown at this hue and tone, so chroma gives way while tone and hue stay
    // within the tolerances.
    const Hct h = Hct::from(250.0, 200.0, 50.0);
    EXPECT_LT(h.chroma(), 200.0);
    EXPECT_GT(h.chroma(), 40.0);
    EXPECT_NEAR(h.tone(), 50.0, 0.5);
    EXPECT_NEAR(h.hue(), 250.0, 1.5);
}

TEST(HctTest, NegativeHueWrapsAround)
{
    EXPECT_EQ(HctSolver::solveToInt(-30.0, 40.0, 50.0), HctSolver::solveToInt(330.0, 40.0, 50.0));
    // 360.0 has to come back below 360, and -720.5 lies more than one turn below zero, so adding
    // 360 once would not do.
    for (double hue : {-720.5, -1.0, 359.99, 360.0, 725.0}) {
        const Hct h = Hct::from(hue, 60.0, 60.0);
        EXPECT_GE(h.hue(), 0.0);
        EXPECT_LT(h.hue(), 360.0);
    }
}

TEST(HctTest, ViewingConditionsAreTheStandardOnes)
{
    const ViewingConditions& vc = ViewingConditions::sRgb();
    EXPECT_NEAR(vc.n, 0.184187, 1e-6);
    EXPECT_NEAR(vc.nbb, 1.016919, 1e-6);
    EXPECT_NEAR(vc.z, 1.909170, 1e-6);
    EXPECT_NEAR(vc.fl, 0.388481, 1e-6);
    EXPECT_NEAR(vc.aw, 29.981, 1e-3);
    EXPECT_NEAR(vc.rgbD[0], 1.021178, 1e-6);
    EXPECT_NEAR(vc.rgbD[1], 0.986308, 1e-6);
    EXPECT_NEAR(vc.rgbD[2], 0.933961, 1e-6);
    EXPECT_DOUBLE_EQ(vc.c, 0.69);
    EXPECT_DOUBLE_EQ(vc.nc, 1.0);
}

TEST(HctTest, ColorUtilsConversions)
{
    EXPECT_EQ(ColorUtils::delinearized(-5.0), 0);
    EXPECT_EQ(ColorUtils::delinearized(150.0), 255);
    for (int c = 0; c <= 255; ++c)
        ASSERT_EQ(ColorUtils::delinearized(ColorUtils::linearized(c)), c);
    // 5 lies on the straight part of the L* curve, 8 where it meets the cube and 50 well inside
    // the cube: ((50 + 16) / 116)^3 * 100 gives the 18.41865 below.
    for (double l : {0.0, 5.0, 8.0, 50.0, 99.0, 100.0})
        EXPECT_NEAR(ColorUtils::lstarFromY(ColorUtils::yFromLstar(l)), l, 1e-9);
    EXPECT_NEAR(ColorUtils::yFromLstar(50.0), 18.418651851244416, 1e-12);
    const Vec3 lab = ColorUtils::labFromArgb(0xFFFFFFFF);
    EXPECT_NEAR(lab[0], 100.0, 1e-3);
    EXPECT_NEAR(lab[1], 0.0, 1e-2);
    EXPECT_NEAR(lab[2], 0.0, 1e-2);
    EXPECT_DOUBLE_EQ(MathUtils::sanitizeDegreesDouble(-30.0), 330.0);
    EXPECT_DOUBLE_EQ(MathUtils::sanitizeDegreesDouble(720.0), 0.0);
}

} // namespace
} // namespace vantor_ui
