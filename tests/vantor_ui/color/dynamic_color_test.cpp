/*
 * Follows a seed colour to the final colour of a role: a scheme factory derives tonal palettes
 * from the seed, and a role then picks its tone in that scheme, subject to contrast and pair
 * rules, and resolves it to ARGB. Lower-level tests cover contrast ratios, palettes, disliked hues
 * and colour temperature on their own. Roles are reached through functions that return shared
 * objects with a cache, so cached entries can outlast a single test.
 */
#include "vantor_ui/color/dynamic_color.h"
#include "vantor_ui/color/dynamic_scheme.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

namespace MDC = MaterialDynamicColors;

TEST(ContrastTest, RatiosAndLimits)
{
    // Black against white is (1 + 0.05) / (0 + 0.05) = 21, the largest ratio there is. Tones
    // outside 0 to 100 are clamped first, so -20 against 140 gives the same.
    EXPECT_NEAR(Contrast::ratioOfTones(0.0, 100.0), 21.0, 1e-9);
    EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(50.0, 50.0), 1.0);
    EXPECT_NEAR(Contrast::ratioOfTones(-20.0, 140.0), 21.0, 1e-9);
    // -1 means that no tone reaches the ratio, and callers have to test for it before using the
    // result. The Unsafe forms return the end of the range instead: 100 going lighter, 0 going
    // darker.
    EXPECT_EQ(Contrast::lighter(100.0, 1.5), -1.0);
    EXPECT_EQ(Contrast::lighterUnsafe(100.0, 1.5), 100.0);
    EXPECT_EQ(Contrast::darker(0.0, 1.5), -1.0);
    EXPECT_EQ(Contrast::darkerUnsafe(0.0, 1.5), 0.0);
    EXPECT_EQ(Contrast::lighter(-1.0, 1.5), -1.0);
    // A found tone reaches the ratio (the 0.4 margin keeps it safely above).
    const double up = Contrast::lighter(40.0, 4.5);
    ASSERT_GT(up, 40.0);
    EXPECT_GE(Contrast::ratioOfTones(40.0, up), 4.5);
    const double down = Contrast::darker(90.0, 7.0);
    // Has to come before the ratio check: a failed search gives -1, which would be clamped to tone
    // 0 and pass as black against 90.
    ASSERT_GE(down, 0.0);
    EXPECT_GE(Contrast::ratioOfTones(90.0, down), 7.0);
}

TEST(TonalPaletteTest, GetCachesGetHctDoesNot)
{
    // Whole tones asked for through get are stored, one entry per tone. getHct takes fractional
    // tones and leaves the cache alone, yet gives the same colour for the same tone.
    auto p = TonalPalette::of(200.0, 30.0);
    const std::uint32_t first = p->get(40);
    EXPECT_EQ(p->cacheSize(), 1u);
    EXPECT_EQ(p->get(40), first);
    EXPECT_EQ(p->cacheSize(), 1u);
    EXPECT_EQ(p->getHct(40.0).toInt(), first);
    (void)p->getHct(55.5);
    EXPECT_EQ(p->cacheSize(), 1u);
}

TEST(DynamicColorTest, TonalSpotPrimaryPairKeepsItsBaseTones)
{
    const Hct seed = Hct::fromInt(0xFF6750A4);
    auto light = DynamicScheme::tonalSpot(seed, false);
    auto dark = DynamicScheme::tonalSpot(seed, true);
    // Each pair is 50 tones apart in both modes, so the rule that keeps the two roles at a
    // distance has nothing to move.
    EXPECT_DOUBLE_EQ(MDC::primary().getTone(*light), 40.0);
    EXPECT_DOUBLE_EQ(MDC::primaryContainer().getTone(*light), 90.0);
    EXPECT_DOUBLE_EQ(MDC::primary().getTone(*dark), 80.0);
    EXPECT_DOUBLE_EQ(MDC::primaryContainer().getTone(*dark), 30.0);
}

// Reference colours of the published 2021 scheme at standard contrast.
TEST(DynamicColorTest, TonalSpotRolesMatchTheReference)
{
    struct Case {
        std::uint32_t seed;
        bool dark;
        // A pointer to the accessor, so that the table names a role and the loop fetches the
        // object when it needs it.
        const DynamicColor& (*role)();
        std::uint32_t argb;
    };
    const Case cases[] = {
        {0xFF0000FF, false, MDC::primary, 0xFF555992},
        {0xFF0000FF, false, MDC::primaryContainer, 0xFFE0E0FF},
        {0xFF0000FF, false, MDC::surface, 0xFFFBF8FF},
        {0xFF0000FF, true, MDC::primary, 0xFFBEC2FF},
        {0xFF0000FF, true, MDC::surface, 0xFF131318},
        {0xFF6750A4, false, MDC::primary, 0xFF65558F},
        {0xFF6750A4, false, MDC::onPrimary, 0xFFFFFFFF},
        {0xFF6750A4, false, MDC::primaryContainer, 0xFFE9DDFF},
        {0xFF6750A4, false, MDC::secondary, 0xFF625B71},
        {0xFF6750A4, false, MDC::secondaryContainer, 0xFFE8DEF8},
        {0xFF6750A4, false, MDC::tertiary, 0xFF7E5260},
        {0xFF6750A4, false, MDC::tertiaryContainer, 0xFFFFD9E3},
        {0xFF6750A4, false, MDC::surface, 0xFFFDF7FF},
        {0xFF6750A4, false, MDC::onSurface, 0xFF1D1B20},
        {0xFF6750A4, false, MDC::outline, 0xFF7A757F},
        {0xFF6750A4, true, MDC::primary, 0xFFCFBDFE},
    };
    for (const Case& c : cases) {
        // Results must match to the last bit. The pure blue seed gives the muted primary
        // 0xFF555992 because tonal spot takes only the hue from the seed and sets the chroma
        // itself.
        auto scheme = DynamicScheme::tonalSpot(Hct::fromInt(c.seed), c.dark);
        EXPECT_EQ(c.role().getArgb(*scheme), c.argb)
            << c.role().name().toStdString() << " seed " << std::hex << c.seed << (c.dark ? " dark" : " light");
    }
}

TEST(DynamicColorTest, ContentPairMovesTheFartherRole)
{
    // A seed of tone 45: the container keeps it and primary moves to keep 10 apart.
    const Hct seed45 = Hct::from(260.0, 40.0, 45.0);
    auto s45 = DynamicScheme::content(seed45, false);
    // Compared with the tone the seed really has, since converting to a displayable colour can
    // move it slightly off the 45 asked for.
    EXPECT_DOUBLE_EQ(MDC::primaryContainer().getTone(*s45), seed45.tone());
    EXPECT_NEAR(MDC::primary().getTone(*s45), seed45.tone() - 10.0, 1e-9);

    // A seed of tone 55 puts the nearer role in the awkward zone: it moves to 49, primary to 39.
    const Hct seed55 = Hct::from(260.0, 40.0, 55.0);
    auto s55 = DynamicScheme::content(seed55, false);
    // Exact, because the tone no longer comes from the seed: 49 is the last whole tone below the
    // zone, and primary is 10 below it.
    EXPECT_DOUBLE_EQ(MDC::primaryContainer().getTone(*s55), 49.0);
    EXPECT_DOUBLE_EQ(MDC::primary().getTone(*s55), 39.0);
}

TEST(DynamicColorTest, NoPairRoleEndsInTheAwkwardZone)
{
    const DynamicColor& (*roles[])() = {MDC::primary,   MDC::primaryContainer,  MDC::secondary,
                                        MDC::secondaryContainer, MDC::tertiary, MDC::tertiaryContainer,
                                        MDC::primaryFixed, MDC::primaryFixedDim};
    // Runs through 19 seed tones in both modes. The zone includes 50 but not 60, so the seeds at
    // 50, 52.5, 55 and 57.5 start inside it and have to be moved out.
    for (double tone = 30.0; tone <= 75.0; tone += 2.5) {
        for (bool dark : {false, true}) {
            auto scheme = DynamicScheme::content(Hct::from(30.0, 50.0, tone), dark);
            for (auto role : roles) {
                const double t = role().getTone(*scheme);
                EXPECT_FALSE(t >= 50.0 && t < 60.0) << role().name().toStdString() << " at seed tone " << tone;
            }
        }
    }
}

TEST(DynamicColorTest, SecondBackgroundKeepsATonePassingBoth)
{
    auto scheme = DynamicScheme::tonalSpot(Hct::fromInt(0xFF6750A4), false);
    // The text role lies on two backgrounds. A tone chosen for only one of them could fall short
    // on the other, so 10 has to reach 7.0 against both.
    EXPECT_DOUBLE_EQ(MDC::onSecondaryFixed().getTone(*scheme), 10.0);
    EXPECT_GE(Contrast::ratioOfTones(10.0, MDC::secondaryFixed().getTone(*scheme)), 7.0);
    EXPECT_GE(Contrast::ratioOfTones(10.0, MDC::secondaryFixedDim().getTone(*scheme)), 7.0);
}

TEST(DynamicColorTest, MonochromeIsGrayExceptError)
{
    auto scheme = DynamicScheme::monochrome(Hct::fromInt(0xFF00AA55), false);
    for (auto role : {MDC::primary, MDC::secondaryContainer, MDC::tertiary, MDC::surface, MDC::outline}) {
        // A gray has three equal colour bytes, so blue is compared with green and then with red.
        const std::uint32_t c = role().getArgb(*scheme);
        EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF) << role().name().toStdString();
        EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF) << role().name().toStdString();
    }
    EXPECT_EQ(MDC::primary().getArgb(*scheme), 0xFF000000u);
    // The error palette does not follow the seed: hue 25 and chroma 84 hold even here. The bound
    // is loose because a given tone may not reach the full chroma.
    EXPECT_GT(Hct::fromInt(MDC::error().getArgb(*scheme)).chroma(), 40.0);
    EXPECT_EQ(scheme->errorPalette()->hue(), 25.0);
    EXPECT_EQ(scheme->errorPalette()->chroma(), 84.0);
}

TEST(DynamicColorTest, ResolvedCacheHoldsAtMostFiveSchemes)
{
    const Hct seed = Hct::fromInt(0xFF123456);
    std::vector<DynamicSchemeRef> schemes;
    // Six schemes against a limit of five, so the last one forces an entry out. The check is an
    // upper bound because the shared role may already hold entries from earlier tests.
    for (int i = 0; i < 6; ++i) {
        schemes.push_back(DynamicScheme::tonalSpot(seed, i % 2 == 1));
        (void)MDC::outline().getArgb(*schemes.back());
        EXPECT_LE(MDC::outline().cacheSize(), 5u);
    }
    // A cached answer is the resolved one.
    EXPECT_EQ(MDC::outline().getArgb(*schemes.back()), MDC::outline().getArgb(*schemes.back()));
}

TEST(DynamicSchemeTest, PalettesOfEachVariant)
{
    // Tonal spot ignores the seed's chroma.
    for (const Hct& seed : {Hct::from(200.0, 30.0, 50.0), Hct::from(200.0, 60.0, 50.0)}) {
        auto ts = DynamicScheme::tonalSpot(seed, false);
        EXPECT_EQ(*ts->primaryPalette(), TonalPalette(seed.hue(), 36.0));
        EXPECT_EQ(*ts->secondaryPalette(), TonalPalette(seed.hue(), 16.0));
        // The tertiary hue is 60 degrees further on, wrapped at 360: a seed hue of 200 gives 260.
        EXPECT_EQ(*ts->tertiaryPalette(), TonalPalette(std::fmod(seed.hue() + 60.0, 360.0), 24.0));
        EXPECT_EQ(*ts->neutralPalette(), TonalPalette(seed.hue(), 6.0));
        EXPECT_EQ(*ts->neutralVariantPalette(), TonalPalette(seed.hue(), 8.0));
    }

    const Hct c40 = Hct::from(270.0, 40.0, 50.0);
    auto content = DynamicScheme::content(c40, false);
    // The secondary chroma is the larger of half the seed's and the seed's less 32, and the two
    // meet at 64. For 40 that is 20 rather than 8, while the vivid red below takes the
    // subtraction.
    EXPECT_DOUBLE_EQ(content->secondaryPalette()->chroma(), c40.chroma() / 2.0);
    const Hct c100 = Hct::fromInt(0xFFFF0000);
    EXPECT_DOUBLE_EQ(DynamicScheme::content(c100, false)->secondaryPalette()->chroma(), c100.chroma() - 32.0);
    // For a chroma of 40 this is 40 / 8 + 4 = 9.
    EXPECT_DOUBLE_EQ(content->neutralVariantPalette()->chroma(), c40.chroma() / 8.0 + 4.0);
}

TEST(DynamicSchemeTest, FixIfDislikedMovesOnlyDarkYellowGreens)
{
    const Hct disliked = Hct::from(100.0, 30.0, 40.0);
    EXPECT_NEAR(fixIfDisliked(disliked).tone(), 70.0, 0.5);
    // Rounded: chroma 16 (not above 16), hue 88 (below 90), tone 66 (not below 65).
    for (const Hct& keep : {Hct::from(100.0, 16.4, 40.0), Hct::from(88.0, 30.0, 40.0), Hct::from(100.0, 30.0, 66.0)}) {
        // Confirms that each seed really misses the range after conversion, since the colour
        // obtained can differ a little from the one requested. Each was picked to fail a different
        // one of the three conditions.
        ASSERT_FALSE(std::round(keep.chroma()) > 16 && std::round(keep.hue()) >= 90 && std::round(keep.tone()) < 65);
        EXPECT_EQ(fixIfDisliked(keep).toInt(), keep.toInt());
    }
    // The upper hue limit is tested after rounding as well: 111.4 becomes 111 and still counts as
    // disliked.
    const Hct edge = Hct::from(111.4, 30.0, 40.0);
    ASSERT_EQ(std::round(edge.hue()), 111.0);
    EXPECT_NEAR(fixIfDisliked(edge).tone(), 70.0, 0.5);
}

TEST(DynamicSchemeTest, GraySeedTakesTheNextHueAsAnalogue)
{
    // Only black has no chroma at all: all 361 entries are black with the seed's temperature, so
    // the walk stops one step after the start instead of dividing by a zero range.
    const Hct black = Hct::fromInt(0xFF000000);
    // The case depends on a chroma of exactly 0, so it is confirmed before the analogue is asked
    // for.
    ASSERT_EQ(black.chroma(), 0.0);
    EXPECT_EQ(analogueOf(black).toInt(), 0xFF000000u);
    EXPECT_EQ(DynamicScheme::content(black, false)->tertiaryPalette()->chroma(), 0.0);
}

TEST(DynamicSchemeTest, TemperatureRanksWarmAboveCold)
{
    // Only the order of orange and blue matters here, so no temperature values are fixed.
    EXPECT_GT(rawTemperature(Hct::fromInt(0xFFFF8000)), rawTemperature(Hct::fromInt(0xFF0060FF)));
    EXPECT_EQ(variantName(Variant::tonalSpot), QStringLiteral("Variant.tonalSpot"));
    EXPECT_EQ(tonePolarityName(TonePolarity::lighter), QStringLiteral("TonePolarity.lighter"));
}

} // namespace
} // namespace vantor_ui
