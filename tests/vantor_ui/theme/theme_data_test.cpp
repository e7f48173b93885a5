/*
 * Checks how theme data fills in what its caller leaves out, and how a theme reaches widgets
 * through a scope. Themes are compared by identity, so two built from equal inputs still differ,
 * while the default colour scheme behind them is shared. Installing a different theme first
 * announces the change with the old one still in place, then notifies the widgets that read it and
 * updates the palette of stock widgets.
 */
#include "vantor_ui/color/seeded_color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui {
namespace {

TEST(ThemeDataTest, DefaultsFollowThePlatform)
{
    const ThemeDataRef t = ThemeData::create();
    EXPECT_EQ(t->colorScheme(), seededColorScheme(Brightness::light, Color::fromArgb32(0xFF6750A4), ColorStyle::soft));
    EXPECT_EQ(t->platform(), TargetPlatform::macOS);
    EXPECT_EQ(t->visualDensity(), VisualDensity::compact());
    EXPECT_EQ(t->tapTargetSize(), TapTargetSize::shrinkWrap);
    EXPECT_EQ(t->scaffoldBackgroundColor(), colorOf(SurfaceLevel::page, t->colorScheme()));
    EXPECT_FALSE(t->fontFamily());
    EXPECT_FALSE(t->fontFamilyFallback());
    EXPECT_FALSE(t->elevatedColorScheme());
    EXPECT_EQ(t->bodyTextStyle().fontFamily, QStringLiteral(".AppleSystemUIFont"));
    EXPECT_EQ(&t->bodyTextStyle(), &t->bodyTextStyle()); // computed once and kept

    // Density and tap target follow the platform when not given: compact and shrink-wrapped on
    // macOS, standard and padded on Android.
    const ThemeDataRef android = ThemeData::create({.platform = TargetPlatform::android});
    EXPECT_EQ(android->visualDensity(), VisualDensity::standard());
    EXPECT_EQ(android->tapTargetSize(), TapTargetSize::padded);
    EXPECT_EQ(android->displayTextStyle().fontFamily, QStringLiteral("Roboto"));
    EXPECT_EQ(android->bodyTextStyle().color, android->colorScheme().onSurface);
    EXPECT_FALSE(android->bodyTextStyle().inherit);

    const ThemeDataRef dark1 = ThemeData::create({.brightness = Brightness::dark});
    const ThemeDataRef dark2 = ThemeData::create({.brightness = Brightness::dark});
    EXPECT_NE(dark1, dark2);
    EXPECT_EQ(dark1->colorSchemeRef(), dark2->colorSchemeRef()); // one default scheme per brightness
    EXPECT_TRUE(dark1->colorScheme().isDark());
    EXPECT_EQ(dark1->iconTheme().color, Color::fromArgb32(0xFFFFFFFF));
    EXPECT_EQ(t->iconTheme().color, Color::fromArgb32(0xDD000000));
}

TEST(ThemeDataTest, CopyWithRecomputesTheBackgroundOnlyForANewScheme)
{
    const Color custom = Color::fromArgb32(0xFF123456);
    // The background is given explicitly here, so the copies below show when such a value
    // survives.
    const ThemeDataRef t = ThemeData::create({.fontFamily = QStringLiteral("Inter"), .scaffoldBackgroundColor = custom});
    const ColorSchemeRef dark = ThemeData::defaultScheme(Brightness::dark);

    // A new scheme replaces even an explicit background with the page colour of that scheme, while
    // the font family carries over.
    const ThemeDataRef rescheme = t->copyWith({.colorScheme = dark});
    EXPECT_EQ(rescheme->scaffoldBackgroundColor(), colorOf(SurfaceLevel::page, *dark));
    EXPECT_EQ(rescheme->fontFamily(), QStringLiteral("Inter"));

    const ThemeDataRef dense = t->copyWith({.visualDensity = VisualDensity::standard()});
    EXPECT_EQ(dense->scaffoldBackgroundColor(), custom);
    EXPECT_EQ(dense->colorSchemeRef(), t->colorSchemeRef());
    EXPECT_EQ(dense->visualDensity(), VisualDensity::standard());
    // The tap target is copied as it was, not derived again from the new density.
    EXPECT_EQ(dense->tapTargetSize(), t->tapTargetSize());
    EXPECT_EQ(dense->fontFamily(), t->fontFamily());
}

TEST(ThemeDataTest, EstimatedBrightness)
{
    // Worked through for the two greys below: (0.352 + 0.05)² is about 0.161, above the 0.15 limit
    // and so light; (0.332 + 0.05)² is about 0.146 and so dark.
    EXPECT_EQ(ThemeData::estimateBrightnessForColor(Color::fromArgb32(0xFFFFFFFF)), Brightness::light);
    EXPECT_EQ(ThemeData::estimateBrightnessForColor(Color::fromArgb32(0xFF000000)), Brightness::dark);
    // (L + 0.05)² = 0.15 lies at L ≈ 0.3373; a grey on either side of it.
    EXPECT_EQ(ThemeData::estimateBrightnessForColor(Color::fromArgb32(0xFFA0A0A0)), Brightness::light); // L 0.352
    EXPECT_EQ(ThemeData::estimateBrightnessForColor(Color::fromArgb32(0xFF9C9C9C)), Brightness::dark);  // L 0.332
}

TEST(ThemeDataTest, EffectiveConstraintsClampTheAdjustedMinimum)
{
    struct Case {
        BoxConstraints in;
        double minW, minH;
    };
    // Compact density takes 8 off both minimums: 40 becomes 32, and 4 would become -4 but stops at
    // 0. In the last row 32 is above the maximums of 30 and 20, so those become the minimums. The
    // initialiser order is minimum and maximum width, then minimum and maximum height.
    const Case cases[] = {
        {{40, 100, 40, 100}, 32, 32},
        {{4, 100, 4, 100}, 0, 0}, // never negative
        {{40, 30, 40, 20}, 30, 20}, // above the maximum: the maximum
    };
    for (const Case& c : cases) {
        const BoxConstraints out = effectiveConstraints(VisualDensity::compact(), c.in);
        EXPECT_EQ(out.minWidth, c.minW);
        EXPECT_EQ(out.minHeight, c.minH);
        EXPECT_EQ(out.maxWidth, c.in.maxWidth);
    }
}

// Counts the scope notices it gets, so a test can tell a real theme change from a repeated
// install.
class Reader final : public KitWidget {
public:
    using KitWidget::KitWidget;
    int changes = 0;
    // Reading with the default arguments also makes this widget a dependant of the theme; until it
    // has been called, no change is expected to arrive.
    ThemeDataRef read() { return Theme::of(this); }

protected:
    void scopeChanged(const QByteArray& key) override
    {
        ++changes;
        // The base class still gets the notice, so the widget's normal reaction to a scope change
        // is kept.
        KitWidget::scopeChanged(key);
    }
};

TEST(ThemeScopeTest, IdentityDecidesAChangeAndStockWidgetsFollow)
{
    QWidget root;
    const ThemeDataRef light = ThemeData::create();
    ThemeScope* scope = Theme::install(&root, light);
    auto* reader = new Reader(&root);
    auto* edit = new QLineEdit(&root);
    EXPECT_EQ(reader->read(), light);

    int announced = 0;
    // The lambda captures locals by reference and has no context object to end the connection, so
    // it must not be called after this test's variables are gone.
    QObject::connect(scope, &ThemeScope::aboutToChange, [&](const ThemeDataRef& from, const ThemeDataRef& to) {
        ++announced;
        EXPECT_EQ(from, light);
        // Passing false reads without listening, so this check inside the announcement adds no
        // dependency of its own.
        EXPECT_EQ(Theme::of(reader, false), light); // still the old theme while announcing
        EXPECT_NE(to, light);
    });

    Theme::install(&root, light);
    EXPECT_EQ(reader->changes, 0);
    // Same inputs but another object, which is enough to count as a change; installing the very
    // same reference above was not.
    const ThemeDataRef lookalike = ThemeData::create();
    Theme::install(&root, lookalike);
    EXPECT_EQ(reader->changes, 1);
    EXPECT_EQ(announced, 1);

    const ThemeDataRef dark = ThemeData::create({.brightness = Brightness::dark});
    // The handler expects the outgoing theme to be the first light one. At the next install it is
    // the lookalike, so the handler has to go before that.
    QObject::disconnect(scope, &ThemeScope::aboutToChange, nullptr, nullptr);
    Theme::install(&root, dark);
    // The line edit knows nothing of themes and gets these colours through its palette alone.
    EXPECT_EQ(edit->palette().color(QPalette::Base), dark->colorScheme().surfaceContainerLowest.toQColor());
    EXPECT_EQ(edit->palette().color(QPalette::Text), dark->colorScheme().onSurface.toQColor());
    EXPECT_EQ(Theme::brightnessOf(reader), Brightness::dark);
}

TEST(ThemeScopeTest, FallbackWithoutAScope)
{
    QWidget lone;
    EXPECT_EQ(Theme::of(&lone), Theme::of(&lone));
    // Without a scope each lookup gives the one shared fallback, so repeated reads compare equal
    // by identity. A null widget is accepted too.
    EXPECT_EQ(Theme::of(&lone), ThemeData::fallback());
    EXPECT_EQ(Theme::of(nullptr)->platform(), TargetPlatform::macOS);
}

TEST(ThemeScopeTest, SelectionColours)
{
    const ColorScheme light = *ThemeData::defaultScheme(Brightness::light);
    const ColorScheme dark = *ThemeData::defaultScheme(Brightness::dark);
    EXPECT_DOUBLE_EQ(textSelectionColorOf(light).a, 0.2);
    EXPECT_DOUBLE_EQ(textSelectionColorOf(dark).a, 0.35);
    // Setting both alphas to 1 leaves only the colour channels to compare: the selection is the
    // primary colour made translucent.
    EXPECT_EQ(textSelectionColorOf(dark).withAlpha(1.0), dark.primary.withAlpha(1.0));
}

} // namespace
} // namespace vantor_ui
