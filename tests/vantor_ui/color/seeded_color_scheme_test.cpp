/*
 * Pins down what seededColorScheme makes of a seed colour, a brightness and a style. A table of
 * expected roles runs first and catches shifts in the output; the tests after it derive single
 * rules, such as tone ranges, chroma caps and alpha, from the seed's own hue, chroma and tone
 * through Hct and TonalPalette. One test looks behind the result with lastDynamicSchemeForTesting,
 * which reflects the latest call, so it has to be read before the next scheme is built.
 */
#include "vantor_ui/color/dynamic_color.h"
#include "vantor_ui/color/seeded_color_scheme.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantor_ui {
namespace {

// One row of expected output. roles is positional: its order has to match the got array in
// SchemesOfTheKitSeeds, and a new role means changing the size here, the rows, that array and the
// loop bound together.
struct SchemeCase {
    std::uint32_t seed;
    ColorStyle style;
    bool dark;
    // primary, onPrimary, primaryContainer, secondaryContainer, tertiary, onTertiaryContainer,
    // surface, surfaceContainerHighest, onSurface, outline
    std::uint32_t roles[10];
};

// The kit's seeds (theme default, start-up screens, the success colour) in every style.
const SchemeCase kSchemes[] = {
    {0xFF6750A4, ColorStyle::vivid, false, {0xFF6750A4, 0xFFFFFFFF, 0xFFE9DDFF, 0xFFE1D4FD, 0xFF762A5B, 0xFFFFCAE5, 0xFFFDF8F9, 0xFFE6E1E4, 0xFF1D1B20, 0xFF7A7582}},
    {0xFF6750A4, ColorStyle::vivid, true, {0xFF8069BF, 0xFFFFFFFF, 0xFF4F378A, 0xFF4D4465, 0xFFFFAEDB, 0xFFFFCAE5, 0xFF141315, 0xFF413F42, 0xFFFBF4FD, 0xFF948E9C}},
    {0xFF6750A4, ColorStyle::tinted, false, {0xFF6750A4, 0xFFFFFFFF, 0xFFE9DDFF, 0xFFE1D4FD, 0xFF762A5B, 0xFFFFCAE5, 0xFFFDF7FF, 0xFFE7E0EB, 0xFF1D1B20, 0xFF7A7582}},
    {0xFF6750A4, ColorStyle::tinted, true, {0xFF8069BF, 0xFFFFFFFF, 0xFF4F378A, 0xFF4D4465, 0xFFFFAEDB, 0xFFFFCAE5, 0xFF14121A, 0xFF423E47, 0xFFFBF4FD, 0xFF948E9C}},
    {0xFF6750A4, ColorStyle::soft, false, {0xFF65558F, 0xFFFFFFFF, 0xFFE9DDFF, 0xFFE8DEF8, 0xFF7E5260, 0xFF633B48, 0xFFFDF8F9, 0xFFE6E1E4, 0xFF1D1B20, 0xFF7A757F}},
    {0xFF6750A4, ColorStyle::soft, true, {0xFFCFBDFE, 0xFF36275D, 0xFF4D3D75, 0xFF4A4458, 0xFFEFB8C8, 0xFFFFD9E3, 0xFF141315, 0xFF413F42, 0xFFFBF4FD, 0xFF948F99}},
    {0xFF6750A4, ColorStyle::monochrome, false, {0xFF000000, 0xFFE2E2E2, 0xFFE2E2E2, 0xFFD4D4D4, 0xFF3B3B3B, 0xFFFFFFFF, 0xFFF9F9F9, 0xFFE2E2E2, 0xFF1B1B1B, 0xFF777777}},
    {0xFF6750A4, ColorStyle::monochrome, true, {0xFFFFFFFF, 0xFF1B1B1B, 0xFF474747, 0xFF474747, 0xFFE2E2E2, 0xFF000000, 0xFF131313, 0xFF404040, 0xFFF6F6F6, 0xFF919191}},
    {0xFF007AFF, ColorStyle::vivid, false, {0xFF007AFF, 0xFFFFFFFF, 0xFFD8E2FF, 0xFFA1BEFD, 0xFF8E2CB1, 0xFFFFFBFF, 0xFFFCF8F9, 0xFFE4E2E4, 0xFF181C23, 0xFF717786}},
    {0xFF007AFF, ColorStyle::vivid, true, {0xFF2F83FF, 0xFFFFFFFF, 0xFF0E448E, 0xFF26467D, 0xFFEEB1FF, 0xFF290039, 0xFF131315, 0xFF404042, 0xFFF5F6FF, 0xFF8B90A0}},
    {0xFF007AFF, ColorStyle::tinted, false, {0xFF007AFF, 0xFFFFFFFF, 0xFFD8E2FF, 0xFFA1BEFD, 0xFF8E2CB1, 0xFFFFFBFF, 0xFFF9F9FF, 0xFFDFE2EF, 0xFF181C23, 0xFF717786}},
    {0xFF007AFF, ColorStyle::tinted, true, {0xFF2F83FF, 0xFFFFFFFF, 0xFF0E448E, 0xFF26467D, 0xFFEEB1FF, 0xFF290039, 0xFF0F131C, 0xFF3C404A, 0xFFF5F6FF, 0xFF8B90A0}},
    {0xFF007AFF, ColorStyle::soft, false, {0xFF445E91, 0xFFFFFFFF, 0xFFD8E2FF, 0xFFDBE2F9, 0xFF715573, 0xFF583E5B, 0xFFFCF8F9, 0xFFE4E2E4, 0xFF1A1B20, 0xFF74777F}},
    {0xFF007AFF, ColorStyle::soft, true, {0xFFADC6FF, 0xFF102F60, 0xFF2B4678, 0xFF3F4759, 0xFFDEBCDF, 0xFFFBD7FC, 0xFF131315, 0xFF404042, 0xFFF6F6FD, 0xFF8E9099}},
    {0xFF007AFF, ColorStyle::monochrome, false, {0xFF000000, 0xFFE2E2E2, 0xFFE2E2E2, 0xFFD4D4D4, 0xFF3B3B3B, 0xFFFFFFFF, 0xFFF9F9F9, 0xFFE2E2E2, 0xFF1B1B1B, 0xFF777777}},
    {0xFF007AFF, ColorStyle::monochrome, true, {0xFFFFFFFF, 0xFF1B1B1B, 0xFF474747, 0xFF474747, 0xFFE2E2E2, 0xFF000000, 0xFF131313, 0xFF404040, 0xFFF6F6F6, 0xFF919191}},
    {0xFF4CAF50, ColorStyle::vivid, false, {0xFF41A447, 0xFFFFFFFF, 0xFFAAF5A3, 0xFFC3EEBB, 0xFF006492, 0xFF003652, 0xFFFBF9F6, 0xFFE3E3DE, 0xFF171D16, 0xFF6F7A6B}},
    {0xFF4CAF50, ColorStyle::vivid, true, {0xFF54B757, 0xFF002204, 0xFF065315, 0xFF2B4F2A, 0xFF8CCEFF, 0xFF003652, 0xFF121411, 0xFF3F403D, 0xFFF3F8EC, 0xFF899484}},
    {0xFF4CAF50, ColorStyle::tinted, false, {0xFF41A447, 0xFFFFFFFF, 0xFFAAF5A3, 0xFFC3EEBB, 0xFF006492, 0xFF003652, 0xFFF3FCEC, 0xFFDCE5D6, 0xFF171D16, 0xFF6F7A6B}},
    {0xFF4CAF50, ColorStyle::tinted, true, {0xFF54B757, 0xFF002204, 0xFF065315, 0xFF2B4F2A, 0xFF8CCEFF, 0xFF003652, 0xFF0E150C, 0xFF3A4237, 0xFFF3F8EC, 0xFF899484}},
    {0xFF4CAF50, ColorStyle::soft, false, {0xFF3B6939, 0xFFFFFFFF, 0xFFBCF0B4, 0xFFD5E8CF, 0xFF38656A, 0xFF1F4D52, 0xFFFBF9F6, 0xFFE3E3DE, 0xFF191D17, 0xFF72796F}},
    {0xFF4CAF50, ColorStyle::soft, true, {0xFFA1D39A, 0xFF0A390F, 0xFF235024, 0xFF3B4B38, 0xFFA0CFD4, 0xFFBCEBF0, 0xFF121411, 0xFF3F403D, 0xFFF4F8EE, 0xFF8C9388}},
    {0xFF4CAF50, ColorStyle::monochrome, false, {0xFF000000, 0xFFE2E2E2, 0xFFE2E2E2, 0xFFD4D4D4, 0xFF3B3B3B, 0xFFFFFFFF, 0xFFF9F9F9, 0xFFE2E2E2, 0xFF1B1B1B, 0xFF777777}},
    {0xFF4CAF50, ColorStyle::monochrome, true, {0xFFFFFFFF, 0xFF1B1B1B, 0xFF474747, 0xFF474747, 0xFFE2E2E2, 0xFF000000, 0xFF131313, 0xFF404040, 0xFFF6F6F6, 0xFF919191}},
};

TEST(SeededColorSchemeTest, SchemesOfTheKitSeeds)
{
    // Rows can be checked against each other: for one seed and brightness, vivid and tinted differ
    // only in surface and surfaceContainerHighest, and the monochrome rows are the same for all
    // three seeds.
    for (const SchemeCase& c : kSchemes) {
        const ColorScheme s = seededColorScheme(c.dark ? Brightness::dark : Brightness::light,
                                                Color::fromArgb32(c.seed), c.style);
        const Color got[10] = {s.primary, s.onPrimary, s.primaryContainer, s.secondaryContainer, s.tertiary,
                               s.onTertiaryContainer, s.surface, s.surfaceContainerHighest, s.onSurface,
                               s.outline};
        // EXPECT keeps going after a mismatch, so one run lists every role that moved; the message
        // turns hex on for the seed and goes back to decimal for the role index.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(got[i].toArgb32(), c.roles[i]) << "seed " << std::hex << c.seed << " style "
                                                     << colorStyleName(c.style).toStdString()
                                                     << (c.dark ? " dark" : " light") << " role " << std::dec << i;
        EXPECT_EQ(s.brightness, c.dark ? Brightness::dark : Brightness::light);
        EXPECT_EQ(s.surfaceTint, s.primary);
    }
}

TEST(SeededColorSchemeTest, LightAndDarkOfOneSeedSharePalettes)
{
    const Color seed = Color::fromArgb32(0xFF336699);
    (void)seededColorScheme(Brightness::light, seed, ColorStyle::vivid);
    // Taken right after the call that made it, since the next call replaces it. This reference is
    // still compared after three more schemes have been built.
    const DynamicSchemeRef light = lastDynamicSchemeForTesting();
    (void)seededColorScheme(Brightness::dark, seed, ColorStyle::vivid);
    const DynamicSchemeRef dark = lastDynamicSchemeForTesting();
    EXPECT_NE(light, dark);
    EXPECT_EQ(light->primaryPalette(), dark->primaryPalette());
    EXPECT_EQ(light->tertiaryPalette(), dark->tertiaryPalette());
    EXPECT_EQ(light->neutralVariantPalette(), dark->neutralVariantPalette());
    // The error palette is the exception: light and dark have different ones although seed and
    // style agree.
    EXPECT_NE(light->errorPalette(), dark->errorPalette());

    // tinted is the same variant, so it shares too; soft or another seed does not.
    (void)seededColorScheme(Brightness::light, seed, ColorStyle::tinted);
    EXPECT_EQ(lastDynamicSchemeForTesting()->secondaryPalette(), light->secondaryPalette());
    (void)seededColorScheme(Brightness::light, seed, ColorStyle::soft);
    EXPECT_NE(lastDynamicSchemeForTesting()->primaryPalette(), light->primaryPalette());
    (void)seededColorScheme(Brightness::light, Color::fromArgb32(0xFF336698), ColorStyle::soft);
    // The new seed is one step of blue away, so a result kept from the old seed would show up here
    // as 0xFF336699.
    EXPECT_EQ(lastDynamicSchemeForTesting()->sourceColorArgb(), 0xFF336698u);
}

TEST(SeededColorSchemeTest, VividPrimaryFollowsTheSeed)
{
    struct Case {
        double seedTone;
        bool dark;
        double primaryTone;
        bool whiteOnPrimary;
    };
    // In light the tone is held to 35..60: 50 stays and 20 rises to 35. In dark 3 is added first
    // and the range is 50..75: 70 becomes 73, and 30 becomes 33 and is raised to 50.
    const Case cases[] = {{50, false, 50, true}, {20, false, 35, true}, {70, true, 73, false}, {30, true, 50, true}};
    for (const Case& c : cases) {
        const Hct seedHct = Hct::from(250.0, 40.0, c.seedTone);
        const Color seed = Color::fromArgb32(seedHct.toInt());
        const ColorScheme s = seededColorScheme(c.dark ? Brightness::dark : Brightness::light, seed);
        const Hct primary = Hct::fromInt(s.primary.toArgb32());
        // Works from the measured tone of the seed, as rounding to 8-bit channels can move it
        // slightly off the asked seedTone, and the exact comparison below would notice.
        const double target = c.seedTone == c.primaryTone ? seedHct.tone()
                                                           : (c.dark ? std::clamp(seedHct.tone() + 3, 50.0, 75.0)
                                                                     : std::clamp(seedHct.tone(), 35.0, 60.0));
        // 50 in light is the one row where the two tones match; there the seed has to come through
        // without a trip through the solver, which could land a code away.
        if (!c.dark && c.seedTone == c.primaryTone)
            EXPECT_EQ(s.primary, seed); // the seed itself, unchanged
        else
            EXPECT_EQ(s.primary.toArgb32(), Hct::from(seedHct.hue(), seedHct.chroma(), target).toInt());
        EXPECT_NEAR(primary.tone(), c.primaryTone, 0.6);
        // A primary at tone 73 is too light for white text, so the foreground there is tone 10 of
        // the seed's own hue and chroma.
        if (c.whiteOnPrimary)
            EXPECT_EQ(s.onPrimary.toArgb32(), 0xFFFFFFFFu);
        else
            EXPECT_EQ(s.onPrimary.toArgb32(), TonalPalette(seedHct.hue(), seedHct.chroma()).get(10));
    }
}

TEST(SeededColorSchemeTest, TranslucentSeedKeepsItsAlphaAsPrimary)
{
    // Tone 50 lies inside the light range of 35..60, so the seed is passed on as it is; comparing
    // whole colours instead of toArgb32 values covers the alpha of 0.5.
    const Hct seedHct = Hct::from(250.0, 40.0, 50.0);
    const Color seed = Color::fromArgb32(seedHct.toInt()).withAlpha(0.5);
    EXPECT_EQ(seededColorScheme(Brightness::light, seed).primary, seed);
}

TEST(SeededColorSchemeTest, MonochromePrimaryIsBlackOrWhite)
{
    // A strongly coloured seed, so a trace of its hue in primary would break the exact black and
    // white.
    const Color seed = Color::fromArgb32(0xFF00AA55);
    EXPECT_EQ(seededColorScheme(Brightness::light, seed, ColorStyle::monochrome).primary.toArgb32(), 0xFF000000u);
    EXPECT_EQ(seededColorScheme(Brightness::dark, seed, ColorStyle::monochrome).primary.toArgb32(), 0xFFFFFFFFu);
}

TEST(SeededColorSchemeTest, TintedNeutralsTakeTheSeedChroma)
{
    struct Case {
        double seedChroma;
        double neutralChroma;
    };
    // A sixth of the seed's chroma, at most 10: 90 / 6 = 15 is cut to 10, while 30 / 6 = 5 goes
    // through.
    for (const Case c : {Case{90.0, 10.0}, Case{30.0, 5.0}}) {
        const Hct seedHct = Hct::from(145.0, c.seedChroma, 80.0);
        // Stops if the gamut has cut the seed's chroma, because the row would then no longer test
        // the amount it names.
        ASSERT_NEAR(seedHct.chroma(), c.seedChroma, 0.5);
        const double expected = std::min(seedHct.chroma() / 6.0, 10.0);
        for (bool dark : {false, true}) {
            const ColorScheme s = seededColorScheme(dark ? Brightness::dark : Brightness::light,
                                                    Color::fromArgb32(seedHct.toInt()), ColorStyle::tinted);
            EXPECT_NEAR(expected, c.neutralChroma, 0.1);
            // Mid tones can carry the chroma exactly.
            const Hct outlineVariant = Hct::fromInt(s.outlineVariant.toArgb32());
            EXPECT_NEAR(outlineVariant.chroma(), expected, 0.6) << dark;
            const Hct container = Hct::fromInt(s.surfaceContainerHighest.toArgb32());
            EXPECT_NEAR(container.chroma(), expected, 1.0) << dark;
        }
    }
}

TEST(SeededColorSchemeTest, DarkSurfaceTones)
{
    const Color seed = Color::fromArgb32(0xFF6750A4);
    const ColorScheme s = seededColorScheme(Brightness::dark, seed, ColorStyle::soft);
    // Tones are read back from 8-bit colours, hence the margin of 0.5 around the whole numbers.
    auto tone = [](const Color& c) { return Hct::fromInt(c.toArgb32()).tone(); };
    EXPECT_NEAR(tone(s.surfaceContainer), 15.0, 0.5);
    EXPECT_NEAR(tone(s.surfaceContainerHigh), 21.0, 0.5);
    EXPECT_NEAR(tone(s.surfaceContainerHighest), 27.0, 0.5);
    EXPECT_NEAR(tone(s.surface), 6.0, 0.5);
    EXPECT_NEAR(tone(s.onSurface), 97.0, 0.5);
    // onSurface keeps the neutral palette's full chroma (6 for tonal spot), surfaces are capped at 3.
    EXPECT_EQ(s.onSurface.toArgb32(), TonalPalette(Hct::fromInt(0xFF6750A4).hue(), 6.0).get(97));
    // The limit is the cap of 3 plus half a unit for rounding to 8-bit channels.
    EXPECT_LT(Hct::fromInt(s.surfaceContainer.toArgb32()).chroma(), 3.5);
}

TEST(SeededColorSchemeTest, PrimaryContainerChromaIsCapped)
{
    // Above both caps tested here, 48 for vivid and 36 for soft, so both have to cut it.
    const Hct seedHct = Hct::fromInt(0xFF0000FF); // chroma 87
    const ColorScheme vivid = seededColorScheme(Brightness::light, Color::fromArgb32(seedHct.toInt()));
    EXPECT_EQ(vivid.primaryContainer.toArgb32(), Hct::from(seedHct.hue(), 48.0, 90.0).toInt());
    // Tone 30 is tested beside tone 90, where caps can be masked: seed 0xFF007AFF has the same
    // light primaryContainer, 0xFFD8E2FF, under vivid and soft in the table above.
    EXPECT_EQ(vivid.onPrimaryContainer.toArgb32(), Hct::from(seedHct.hue(), 48.0, 30.0).toInt());
    const ColorScheme soft =
        seededColorScheme(Brightness::light, Color::fromArgb32(seedHct.toInt()), ColorStyle::soft);
    EXPECT_EQ(soft.primaryContainer.toArgb32(), Hct::from(seedHct.hue(), 36.0, 90.0).toInt());
}

TEST(SeededColorSchemeTest, StyleNames)
{
    EXPECT_EQ(colorStyleName(ColorStyle::monochrome), QStringLiteral("ColorStyle.monochrome"));
    EXPECT_EQ(colorStyleFromKey(QStringLiteral("soft")), ColorStyle::soft);
    // Keys are matched with their case, and an unknown one gives an empty optional instead of a
    // default style.
    EXPECT_FALSE(colorStyleFromKey(QStringLiteral("Soft")).has_value());
    // Adding or moving a style ahead of monochrome changes this number and fails here.
    EXPECT_EQ(static_cast<int>(ColorStyle::monochrome), 3);
}

} // namespace
} // namespace vantor_ui
