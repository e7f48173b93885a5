/*
 * Checks colour arithmetic and the schemes generated from seed colours: equality, hashing,
 * blending, tone shifts and the eight-bit form. Each test builds its own inputs, applies an
 * operation and compares the result exactly, or within a tolerance where a tone or hue is read
 * back from eight-bit colour. NaN and out-of-range values are fed in as well, to pin down where
 * they end.
 */
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/hct.h"
#include "vantor_ui/color/seeded_color_scheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui {
namespace {

// Goes through the eight-bit form, so the tone carries rounding. Tests that compare shifted tones
// therefore allow about 0.6.
double toneOf(const Color& c)
{
    return Hct::fromInt(c.toArgb32()).tone();
}

TEST(ColorSchemeTest, PureBlackOnlyForDarkSchemesWithTheFlag)
{
    auto light = std::make_shared<const ColorScheme>(
        seededColorScheme(Brightness::light, Color::fromArgb32(0xFF007AFF)));
    auto dark = std::make_shared<const ColorScheme>(seededColorScheme(Brightness::dark, Color::fromArgb32(0xFF007AFF)));
    // When nothing has to change, the very same object comes back, so callers can detect a change
    // by comparing pointers.
    EXPECT_EQ(ColorScheme::toPureBlack(light, true), light);
    EXPECT_EQ(ColorScheme::toPureBlack(dark, false), dark);

    const auto black = ColorScheme::toPureBlack(dark, true);
    ASSERT_NE(black, dark);
    for (const Color& c : {black->surface, black->surfaceDim, black->surfaceContainerLowest})
        EXPECT_EQ(c.toArgb32(), 0xFF000000u);
    // The old surface tone is subtracted from the containers, so they keep their distance from a
    // surface that is now at tone 0.
    const double surfaceTone = toneOf(dark->surface);
    EXPECT_NEAR(toneOf(black->surfaceContainer), toneOf(dark->surfaceContainer) - surfaceTone, 0.6);
    EXPECT_NEAR(toneOf(black->surfaceContainer), 9.0, 0.8);
    // Hue is kept by the shift.
    EXPECT_NEAR(Hct::fromInt(black->surfaceContainerHighest.toArgb32()).hue(),
                Hct::fromInt(dark->surfaceContainerHighest.toArgb32()).hue(), 15.0);
    EXPECT_GE(toneOf(black->surfaceContainerLow), 0.0);
    // Everything else is untouched.
    EXPECT_EQ(black->primary, dark->primary);
    EXPECT_EQ(black->outline, dark->outline);
    EXPECT_EQ(black->brightness, Brightness::dark);
}

TEST(ColorSchemeTest, EqualityAndHashCoverEveryRole)
{
    const ColorScheme a = seededColorScheme(Brightness::light, Color::fromArgb32(0xFF4CAF50), ColorStyle::soft);
    // Built separately from the same inputs, so equality has to come from the values.
    const ColorScheme b = seededColorScheme(Brightness::light, Color::fromArgb32(0xFF4CAF50), ColorStyle::soft);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    ColorScheme c = b;
    // A step of 0.01 in the alpha of a single role must already change both equality and hash.
    c.inversePrimary = c.inversePrimary.withAlpha(0.99);
    EXPECT_NE(a, c);
    EXPECT_NE(a.hash(), c.hash());
    ColorScheme d = b;
    // Brightness counts for equality even when every colour is the same.
    d.brightness = Brightness::dark;
    EXPECT_NE(a, d);
}

TEST(ColorSchemeTest, LerpSwitchesBrightnessAtHalf)
{
    const ColorScheme a = seededColorScheme(Brightness::light, Color::fromArgb32(0xFF6750A4));
    const ColorScheme b = seededColorScheme(Brightness::dark, Color::fromArgb32(0xFF6750A4));
    EXPECT_EQ(ColorScheme::lerp(a, b, 0.49).brightness, Brightness::light);
    EXPECT_EQ(ColorScheme::lerp(a, b, 0.5).brightness, Brightness::dark);
    // Brightness cannot be blended, so it switches at 0.5. NaN is not below 0.5 and therefore ends
    // on the side of b.
    EXPECT_EQ(ColorScheme::lerp(a, b, std::nan("")).brightness, Brightness::dark);
    const ColorScheme mid = ColorScheme::lerp(a, b, 0.5);
    EXPECT_DOUBLE_EQ(mid.surface.r, (a.surface.r + b.surface.r) / 2.0);
    EXPECT_EQ(ColorScheme::lerp(a, b, 0.0), a);
    EXPECT_EQ(ColorScheme::lerp(a, b, 1.0).primary, b.primary);
}

TEST(ColorSchemeTest, CopyWithReplacesOnlyTheGivenSurfaces)
{
    const ColorScheme a = seededColorScheme(Brightness::dark, Color::fromArgb32(0xFF6750A4));
    const Color red = Color::fromArgb32(0xFFFF0000);
    ColorScheme::SurfaceOverrides o;
    o.surfaceContainerHigh = red;
    const ColorScheme b = a.copyWith(o);
    EXPECT_EQ(b.surfaceContainerHigh, red);
    // The expected scheme is a with one role set by hand. Comparing whole schemes also catches a
    // role that was changed by accident.
    ColorScheme expect = a;
    expect.surfaceContainerHigh = red;
    EXPECT_EQ(b, expect);
}

TEST(ColorSchemeTest, ExtensionRolesAreFixedPerBrightness)
{
    const ColorScheme light1 = seededColorScheme(Brightness::light, Color::fromArgb32(0xFF6750A4));
    const ColorScheme light2 = seededColorScheme(Brightness::light, Color::fromArgb32(0xFFFF0000));
    const ColorScheme dark = seededColorScheme(Brightness::dark, Color::fromArgb32(0xFF6750A4));
    // Hue and chroma come from this constant, not from the scheme's seed, and only the tone
    // depends on brightness: 40 for light, 80 for dark. That is why two light schemes with
    // different seeds share one success colour.
    const Hct green = Hct::fromInt(0xFF4CAF50);
    EXPECT_EQ(ColorSchemeExtension::success(light1), ColorSchemeExtension::success(light2));
    EXPECT_EQ(ColorSchemeExtension::success(light1).toArgb32(), Hct::from(green.hue(), green.chroma(), 40).toInt());
    EXPECT_EQ(ColorSchemeExtension::success(dark).toArgb32(), Hct::from(green.hue(), green.chroma(), 80).toInt());
    const Hct orange = Hct::fromInt(0xFFFF9800);
    EXPECT_EQ(ColorSchemeExtension::warningContainer(light1).toArgb32(),
              Hct::from(orange.hue(), orange.chroma(), 90).toInt());
    EXPECT_EQ(ColorSchemeExtension::onWarningContainer(dark).toArgb32(),
              Hct::from(orange.hue(), orange.chroma(), 90).toInt());
    // These two are literal colours per brightness, not tones of a palette.
    EXPECT_EQ(ColorSchemeExtension::destructive(light1).toArgb32(), 0xFFFF383Cu);
    EXPECT_EQ(ColorSchemeExtension::destructive(dark).toArgb32(), 0xFFFF4245u);
    EXPECT_EQ(ColorSchemeExtension::alertScrim(light1), light1.scrim.withAlpha(0.2));
    EXPECT_EQ(ColorSchemeExtension::alertScrim(dark), dark.scrim.withAlpha(0.48));
}

TEST(ColorExtensionTest, OpacityToneShiftAndHex)
{
    // Half transparent on purpose: the opacity helpers replace alpha and do not multiply it, so
    // opacity38 gives 0.38 and not about 0.19.
    const Color c = Color::fromArgb32(0x80123456);
    EXPECT_EQ(ColorExtension::opacity38(c), Color(0.38, c.r, c.g, c.b));
    // 0.1 * 255 = 25.5, which rounds up to 26, or 0x1A.
    EXPECT_EQ(ColorExtension::opacity10(c).toArgb32(), 0x1A123456u);
    EXPECT_EQ(ColorExtension::opacity0(c).alpha8(), 0);

    EXPECT_EQ(ColorExtension::hex(c), QStringLiteral("#123456"));
    EXPECT_EQ(ColorExtension::hex(Color::fromArgb32(0xFF0A0B0C)), QStringLiteral("#0A0B0C"));
    // The hex text leaves out alpha, so colours that differ only in alpha give the same string.
    EXPECT_EQ(ColorExtension::hex(Color::fromArgb32(0x80ABCDEF)), ColorExtension::hex(Color::fromArgb32(0xFFABCDEF)));

    EXPECT_DOUBLE_EQ(ColorExtension::tone(c), Hct::fromInt(0xFF123456).tone());
    const Color shifted = ColorExtension::shiftTone(c, 20.0);
    EXPECT_EQ(shifted.alpha8(), 255);
    EXPECT_NEAR(ColorExtension::tone(shifted), ColorExtension::tone(c) + 20.0, 0.6);
    // The shifted tone is held at the ends of its range: -500 lands on black, while NaN comes out
    // as white. Both results are opaque although c is not.
    EXPECT_EQ(ColorExtension::shiftTone(c, -500.0).toArgb32(), 0xFF000000u);
    EXPECT_EQ(ColorExtension::shiftTone(c, std::nan("")).toArgb32(), 0xFFFFFFFFu);
}

TEST(ColorTest, EightBitFormAndLerp)
{
    EXPECT_EQ(Color::fromArgb32(0x80FF0000).toArgb32(), 0x80FF0000u);
    // 0.5 * 255 = 127.5, rounded to 128.
    EXPECT_EQ(Color(0.5, 1.0, 0.0, 0.0).alpha8(), 128); // half away from zero
    // Components are limited on conversion: alpha 2.0 becomes 1, red -1.0 becomes 0 and NaN
    // becomes 0.
    EXPECT_EQ(Color(2.0, -1.0, 0.0, std::nan("")).toArgb32(), 0xFF000000u);
    // Channels are blended without weighting by alpha. Red goes from 0 to 1 and is 0.5 midway,
    // although the second colour is fully transparent.
    const Color mid = Color::lerp(Color::fromArgb32(0xFF000000), Color::fromArgb32(0x00FFFFFF), 0.5);
    EXPECT_DOUBLE_EQ(mid.a, 0.5);
    EXPECT_DOUBLE_EQ(mid.r, 0.5);
    // Extrapolating to t = 2 would give 2.0; the result stops at 1.0.
    EXPECT_DOUBLE_EQ(Color::lerp(Color{}, Color{1, 1, 1, 1}, 2.0).r, 1.0);
    EXPECT_EQ(Color::fromArgb32(0xFF336699).toQColor(), QColor(0x33, 0x66, 0x99));
}

} // namespace
} // namespace vantor_ui
