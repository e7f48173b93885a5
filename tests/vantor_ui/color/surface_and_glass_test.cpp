/*
 * Covers how surfaces and glass get their look from a ColorScheme. Surface levels map to scheme
 * colours, and glass presets build tints, shades and shadows from them, with scale and lerp as
 * plain value arithmetic. Both kinds of setting also travel through the widget tree: install puts
 * a scope on a widget, of, raisedOf and qualityOf read it from a descendant, and a ScopeWatcher
 * counts the changes that reach it. The two schemes are shared between tests and handed out as
 * const.
 */
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/color/seeded_color_scheme.h"
#include "vantor_ui/color/surface_level.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

const ColorScheme& lightScheme()
{
    // Built on first use and kept for the whole run, so the reference stays good; a test that
    // wants another colour copies the scheme first.
    static const ColorScheme s = seededColorScheme(Brightness::light, Color::fromArgb32(0xFF6750A4), ColorStyle::soft);
    return s;
}
const ColorScheme& darkScheme()
{
    static const ColorScheme s = seededColorScheme(Brightness::dark, Color::fromArgb32(0xFF6750A4), ColorStyle::soft);
    return s;
}

TEST(SurfaceLevelTest, ColoursAndRaising)
{
    const ColorScheme& l = lightScheme();
    const ColorScheme& d = darkScheme();
    // In light, block falls back to the colour of page, so nested surfaces alternate; in dark the
    // four levels have four different roles.
    EXPECT_EQ(colorOf(SurfaceLevel::page, l), l.surfaceContainer);
    EXPECT_EQ(colorOf(SurfaceLevel::block, l), l.surfaceContainer);
    EXPECT_EQ(colorOf(SurfaceLevel::card, l), l.surfaceBright);
    EXPECT_EQ(colorOf(SurfaceLevel::page, d), d.surface);
    EXPECT_EQ(colorOf(SurfaceLevel::card, d), d.surfaceContainer);
    EXPECT_EQ(colorOf(SurfaceLevel::block, d), d.surfaceContainerHigh);
    EXPECT_EQ(colorOf(SurfaceLevel::inset, l), l.surfaceContainerHighest);
    EXPECT_EQ(colorOf(SurfaceLevel::inset, d), d.surfaceContainerHighest);

    // Three raises reach inset by way of card and block; the fourth has to stay there.
    SurfaceLevel level = SurfaceLevel::page;
    for (int i = 0; i < 4; ++i)
        level = raised(level);
    EXPECT_EQ(level, SurfaceLevel::inset);
    EXPECT_EQ(raised(SurfaceLevel::card), SurfaceLevel::block);
    EXPECT_EQ(surfaceLevelName(SurfaceLevel::block), QStringLiteral("SurfaceLevel.block"));
}

TEST(SurfaceLevelTest, ScopeThroughTheWidgetTree)
{
    QWidget root;
    auto* card = new QWidget(&root);
    auto* content = new QWidget(card);
    EXPECT_EQ(SurfaceScope::of(content), SurfaceLevel::page);
    EXPECT_EQ(SurfaceScope::raisedOf(content), SurfaceLevel::card);

    SurfaceScope::install(card, SurfaceLevel::card);
    int notified = 0;
    // Attached after the first install, so the count begins with the card level already in force.
    new ScopeWatcher(content, [&](const QByteArray&) { ++notified; });
    EXPECT_EQ(SurfaceScope::of(content), SurfaceLevel::card);
    EXPECT_EQ(SurfaceScope::of(&root), SurfaceLevel::page);

    SurfaceScope::install(card, SurfaceLevel::card); // same level: nobody hears
    EXPECT_EQ(notified, 0);
    SurfaceScope::install(card, SurfaceLevel::block);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(SurfaceScope::raisedOf(content), SurfaceLevel::inset);
}

TEST(LiquidGlassStyleTest, ScaleWeakensStrengthsAndKeepsSizes)
{
    const LiquidGlassStyle r = LiquidGlassStyle::regular(lightScheme());
    const LiquidGlassStyle h = r.scale(0.5);
    EXPECT_DOUBLE_EQ(h.tint.a, (0x8A / 255.0) * 0.5);
    EXPECT_EQ(h.tint.r, r.tint.r);
    EXPECT_DOUBLE_EQ(h.lightness, 0.2);
    EXPECT_DOUBLE_EQ(h.blur, 1.25);
    EXPECT_DOUBLE_EQ(h.refraction, 30.0);
    // Saturation fades towards its neutral value 1 rather than 0: 1.54 lies half way from 1 to
    // 2.08, and scale(0.0) below ends at exactly 1.
    EXPECT_DOUBLE_EQ(h.saturation, 1.54);
    EXPECT_DOUBLE_EQ(h.brightness, 1.0);
    EXPECT_DOUBLE_EQ(h.edgeShade, 0.125);
    EXPECT_DOUBLE_EQ(*h.edgeShadeFar, 0.375);
    EXPECT_DOUBLE_EQ(h.bevel, 20.0);
    EXPECT_DOUBLE_EQ(h.highlightWidth, 1.2);
    EXPECT_DOUBLE_EQ(h.finishB, 1.0);

    // Factors are held to 0..1: 2.0 acts as 1 and -1.0 as 0.
    EXPECT_EQ(r.scale(2.0), r);
    EXPECT_EQ(r.scale(-1.0), r.scale(0.0));
    const LiquidGlassStyle zero = r.scale(0.0);
    EXPECT_EQ(zero.tint.a, 0.0);
    EXPECT_EQ(zero.saturation, 1.0);
    EXPECT_EQ(zero.blur, 0.0);
    EXPECT_FALSE(LiquidGlassStyle::pill(lightScheme()).scale(0.3).edgeShadeFar.has_value());
}

TEST(LiquidGlassStyleTest, LerpFillsTheSecondEdgeShade)
{
    const LiquidGlassStyle pill = LiquidGlassStyle::pill(lightScheme());
    const LiquidGlassStyle regular = LiquidGlassStyle::regular(lightScheme());
    const LiquidGlassStyle mid = LiquidGlassStyle::lerp(pill, regular, 0.5);
    ASSERT_TRUE(mid.edgeShadeFar.has_value());
    // pill has no far shade, so its edgeShade stands in: (0.35 + 0.75) / 2 = 0.55, and the near
    // one is (0.35 + 0.25) / 2 = 0.3.
    EXPECT_DOUBLE_EQ(*mid.edgeShadeFar, 0.55);
    EXPECT_DOUBLE_EQ(mid.edgeShade, 0.3);
    EXPECT_DOUBLE_EQ(mid.haze, 0.36);

    LiquidGlassStyle explicitFar = pill;
    explicitFar.edgeShadeFar = pill.edgeShade;
    // An unset far shade and one set to the same number give the same effective value but do not
    // compare equal.
    EXPECT_NE(explicitFar, pill);
    EXPECT_DOUBLE_EQ(explicitFar.effectiveEdgeShadeFar(), pill.effectiveEdgeShadeFar());
}

TEST(LiquidGlassStyleTest, PresetsByBrightness)
{
    const ColorScheme& l = lightScheme();
    const ColorScheme& d = darkScheme();
    LiquidGlassStyle alert = LiquidGlassStyle::alert(l);
    EXPECT_EQ(alert.blur, 16.0);
    // In light, alert and menu differ in blur alone, 16 against 12; copyWith takes blur as its
    // first argument.
    EXPECT_EQ(alert.copyWith(12.0), LiquidGlassStyle::menu(l));
    EXPECT_EQ(LiquidGlassStyle::menu(l).tint, l.surfaceBright.withAlpha(0.55));

    const Color darkTint = ColorExtension::shiftTone(d.surfaceContainer, 7.0);
    EXPECT_EQ(LiquidGlassStyle::regular(d).tint, darkTint.withAlpha(0.62));
    EXPECT_EQ(LiquidGlassStyle::pill(d).tint, darkTint.withAlpha(0.48));
    EXPECT_EQ(LiquidGlassStyle::menu(d).tint, darkTint.withAlpha(0.63));

    EXPECT_EQ(LiquidGlassStyle::banner(l).tint.toArgb32(), 0x86F9F9F9u);
    const Color c = Color::fromArgb32(0xFF2255AA);
    // A given colour replaces the scheme's tint, with alpha 0.8 in light and dark alike.
    EXPECT_EQ(LiquidGlassStyle::banner(l, c).tint, c.withAlpha(0.8));
    EXPECT_EQ(LiquidGlassStyle::banner(d, c).tint, c.withAlpha(0.8));
    EXPECT_EQ(LiquidGlassStyle::banner(d).tint,
              ColorExtension::shiftTone(d.surfaceContainer, 18.0).withAlpha(0.42));
    const LiquidGlassStyle banner = LiquidGlassStyle::banner(l);
    EXPECT_EQ(banner.edgeShade, 0.25);
    EXPECT_EQ(banner.edgeShadeFar, 0.75);
    EXPECT_EQ(banner.highlight, 0.28);
    EXPECT_EQ(banner.haze, 0.72);

    EXPECT_EQ(LiquidGlassStyle::lensContent(d).brightness, 1.33);
    EXPECT_EQ(LiquidGlassStyle::lens(l).tint.toArgb32(), 0u);
    EXPECT_EQ(LiquidGlassStyle::tinted(d, c).edgeShadeFar, 0.73);
    EXPECT_EQ(LiquidGlassStyle::tinted(l, c).tint, c.withAlpha(0.82));

    EXPECT_EQ(LiquidGlassStyle::regular(l).hash(), LiquidGlassStyle::regular(l).hash());
    EXPECT_NE(LiquidGlassStyle::regular(l).hash(), LiquidGlassStyle::regular(l).copyWith(3.0).hash());
}

TEST(LiquidGlassStyleTest, DarkTintCacheStaysSmall)
{
    for (int i = 0; i < 10; ++i) {
        ColorScheme s = darkScheme();
        // Ten distinct greys from 0x10 to 0x2B; the steps stay within their bytes, so alpha
        // remains 0xFF.
        s.surfaceContainer = Color::fromArgb32(0xFF101010 + 0x030303 * i);
        (void)LiquidGlassStyle::regular(s);
        // Ten colours against a bound of 9: the cache cannot keep them all, and the check runs
        // after each call.
        EXPECT_LE(darkGlassTintCacheSize(), 9u);
    }
}

TEST(LiquidGlassStyleTest, HelpersAndRim)
{
    const auto light = menuShadows(lightScheme());
    ASSERT_EQ(light.size(), 1u);
    EXPECT_DOUBLE_EQ(light[0].color.a, 0.118);
    EXPECT_EQ(light[0].offset, QPointF(0, 8));
    EXPECT_EQ(light[0].blurRadius, 29.0);
    // A dark scheme makes the shadow 1.5 times as strong, and the factor applies on top: 0.118 *
    // 1.5 * 0.5 = 0.0885.
    EXPECT_DOUBLE_EQ(menuShadows(darkScheme(), 0.5)[0].color.a, 0.118 * 1.5 * 0.5);
    EXPECT_EQ(glassFillOf(darkScheme()).toArgb32(), 0x21FFFFFFu);
    EXPECT_EQ(glassFillOf(lightScheme()).toArgb32(), 0x21000000u);

    const LiquidGlassRim rim{0.2, 0.4, 0.6, 1.0};
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(rim.scale(0.5), (LiquidGlassRim{0.1, 0.2, 0.3, 0.5}));
    EXPECT_EQ(rim.scale(3.0), rim);
    EXPECT_EQ(LiquidGlassGlow{}, (LiquidGlassGlow{QPointF(0, 0), 1.0, 0.0, 0.0}));
}

TEST(LiquidGlassScopeTest, DefaultsAndChanges)
{
    QWidget root;
    auto* child = new QWidget(&root);
    EXPECT_FALSE(LiquidGlassScope::of(child));
    EXPECT_EQ(LiquidGlassScope::qualityOf(child), LiquidGlassQuality::ultra);

    LiquidGlassScope::install(&root, std::nullopt);
    EXPECT_FALSE(LiquidGlassScope::of(child));
    // With a scope that holds no quality the answer is standard, whereas with no scope at all it
    // is ultra; of() is false in both cases.
    EXPECT_EQ(LiquidGlassScope::qualityOf(child), LiquidGlassQuality::standard);

    int notified = 0;
    new ScopeWatcher(child, [&](const QByteArray&) { ++notified; });
    LiquidGlassScope::install(&root, LiquidGlassQuality::ultra);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(LiquidGlassScope::of(child));
    EXPECT_EQ(LiquidGlassScope::qualityOf(child), LiquidGlassQuality::ultra);
}

TEST(LiquidGlassStyleTest, APaintedPaneIsOpaqueSoNothingBehindShowsThrough)
{
    for (const ColorScheme* s : {&lightScheme(), &darkScheme()}) {
        for (const LiquidGlassStyle& style : {LiquidGlassStyle::alert(*s), LiquidGlassStyle::menu(*s)}) {
            // If the tint were already opaque, the check on fill below would prove nothing.
            ASSERT_LT(style.tint.a, 1.0) << "the tint alone lets the page through";
            const Color fill = paintedGlassFill(*s, style.tint);
            EXPECT_DOUBLE_EQ(fill.a, 1.0);
            // The tint still colours it: for a light scheme it stays light, for a dark one dark.
            EXPECT_EQ(fill.toQColor().lightness() > 127, !s->isDark());
        }
    }
}

} // namespace
} // namespace vantor_ui
