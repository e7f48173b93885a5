/*
 * Builds real application windows and checks what a widget inside them sees: the chosen theme, the
 * scopes above it, the text scale and the rendered pixels. Most tests fill in options, construct
 * the app, change one setting and look again from a page in the root overlay. Platform values live
 * in a singleton that outlasts the app, so tests that write to it hold a guard that resets it. The
 * cross-fade tests share a shown window and a hand-driven clock, so a fade advances only by the
 * time a test pumps.
 */
#include "vantor_ui/app/theme_cross_fade.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/focus/remote_focus_adapter.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

// Resets in the destructor, so the platform values are restored even when an ASSERT leaves the
// test early. Where it is declared before the app it is destroyed after it, and the reset then
// reaches no living window of that test.
class PlatformReset {
public:
    ~PlatformReset() { PlatformDispatcher::instance().resetToSystem(); }
};

// Every call creates new theme objects. Tests therefore compare with app.options(), which holds
// the ones in use, and not with a second call. With dark set to false, darkTheme stays unset,
// which is how the fallback to the light theme is reached.
VantorAppOptions withThemes(ThemeMode mode, bool dark = true)
{
    VantorAppOptions o;
    o.theme = ThemeData::create();
    if (dark)
        o.darkTheme = ThemeData::create({.brightness = Brightness::dark});
    o.themeMode = mode;
    return o;
}

TEST(VantorAppTest, ThemeModeChoosesTheThemeAndOverlayStyle)
{
    PlatformReset reset;
    struct Case {
        ThemeMode mode;
        bool hasDark;
        Brightness platform;
        bool darkShown;
    };
    const Case cases[] = {
        {ThemeMode::light, true, Brightness::dark, false},
        {ThemeMode::dark, false, Brightness::light, false}, // no dark theme: the light one
        {ThemeMode::dark, true, Brightness::light, true},
        {ThemeMode::system, true, Brightness::dark, true},
        {ThemeMode::system, true, Brightness::light, false},
    };
    for (const Case& c : cases) {
        // Set before the app is constructed, so the constructor already has to choose by it. Only
        // the system rows depend on it: mode light on a dark platform still shows the light theme.
        PlatformDispatcher::instance().setPlatformBrightness(c.platform);
        VantorApp app(withThemes(c.mode, c.hasDark));
        EXPECT_EQ(app.currentTheme()->colorScheme().isDark(), c.darkShown);
        EXPECT_EQ(app.currentTheme(), c.darkShown ? app.options().darkTheme : app.options().theme);
        // The overlay style is the opposite of the theme: light over a dark theme, dark over a
        // light one.
        EXPECT_EQ(SystemChrome::overlayStyle(), c.darkShown ? SystemUiOverlayStyle::light : SystemUiOverlayStyle::dark);
    }
}

// Menus outside the window (the status-bar menu) take their look from the application: they
// follow the theme the app shows, also when the mode changes while it runs.
TEST(VantorAppTest, MenusOutsideTheWindowFollowTheShownTheme)
{
    PlatformReset reset;
    VantorApp app(withThemes(ThemeMode::light));
    const ColorScheme& light = app.currentTheme()->colorScheme();
    // Has no parent, so it can inherit nothing from the app window. The palette and font asked for
    // below are the application's defaults for the menu class.
    QMenu loose;
    EXPECT_EQ(QApplication::palette(&loose).color(QPalette::Highlight), light.primary.toQColor());
    EXPECT_EQ(QApplication::palette(&loose).color(QPalette::HighlightedText), light.onPrimary.toQColor());
    EXPECT_EQ(QApplication::font(&loose), menuFontOf(*app.currentTheme()));

    app.setThemeMode(ThemeMode::dark);
    const ColorScheme& dark = app.currentTheme()->colorScheme();
    // Stops here if the mode did not switch. Otherwise the checks below would compare the menu
    // with the light scheme and prove nothing about the change.
    ASSERT_TRUE(dark.isDark());
    EXPECT_EQ(QApplication::palette(&loose).color(QPalette::Highlight), dark.primary.toQColor());
    EXPECT_EQ(QApplication::palette(&loose).color(QPalette::WindowText), dark.onSurface.toQColor());
}

TEST(VantorAppTest, SystemBrightnessChangeSwitchesTheTheme)
{
    PlatformReset reset;
    // Gives the test a known light start, whatever the machine's own setting is.
    PlatformDispatcher::instance().setPlatformBrightness(Brightness::light);
    VantorApp app(withThemes(ThemeMode::system));
    auto* page = new QWidget();
    app.rootOverlay()->setChild(page);
    EXPECT_FALSE(Theme::of(page)->colorScheme().isDark());
    int changes = 0;
    new ScopeWatcher(page, [&](const QByteArray&) { ++changes; });
    PlatformDispatcher::instance().setPlatformBrightness(Brightness::dark);
    EXPECT_TRUE(Theme::of(page)->colorScheme().isDark());
    // A lower bound, because the test only needs the page to hear of the switch, not how many
    // notifications one switch causes.
    EXPECT_GE(changes, 1);
}

TEST(VantorAppTest, TextScaleIsClampedForMediaAndMeasurer)
{
    PlatformReset reset;
    // The effective scale is the user's value, or the platform's if there is none, held between
    // min and max. With no user value, 2.0 is cut to 1.4; a user value of 0.5 is raised to 0.8.
    struct Case {
        std::optional<double> user;
        double platform, min, max, effective;
    };
    // Together with a minimum of 0 this leaves the range open, so the platform's 3.0 passes
    // through unchanged.
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {std::nullopt, 2.0, 0.8, 1.4, 1.4},
        {0.5, 1.0, 0.8, 1.4, 0.8},
        {1.2, 2.0, 0.8, 1.4, 1.2}, // the user's scale replaces the platform's
        {std::nullopt, 3.0, 0.0, inf, 3.0},
    };
    for (const Case& c : cases) {
        PlatformDispatcher::instance().setTextScaleFactor(c.platform);
        VantorAppOptions o = withThemes(ThemeMode::light);
        o.textScale = c.user;
        o.minTextScale = c.min;
        o.maxTextScale = c.max;
        auto* page = new QWidget();
        o.home = page;
        VantorApp app(std::move(o));
        EXPECT_DOUBLE_EQ(MediaQuery::of(page).textScale, c.effective);
        // The measurer has to carry the same clamped scale as the media data, or text would be
        // measured at one size and laid out for another.
        EXPECT_DOUBLE_EQ(MeasureScope::of(page)->textScale(), c.effective);
    }
}

TEST(VantorAppTest, EveryRebuildBringsANewMeasurer)
{
    VantorApp app(withThemes(ThemeMode::light));
    auto* page = new QWidget();
    app.rootOverlay()->setChild(page);
    const MeasureRef first = MeasureScope::of(page);
    // The value itself does not matter here. The test compares the measurer references before and
    // after, so a rebuild that kept the old measurer would fail.
    app.setTextScale(1.0);
    EXPECT_NE(MeasureScope::of(page), first);
}

TEST(VantorAppTest, ScopesLieInTheirOrder)
{
    QWidget* seenContext = nullptr;
    VantorAppOptions o = withThemes(ThemeMode::light);
    // The builder runs while the app is constructed. It receives a context for scope lookups and
    // the rest of the tree as child, and has to place that child in the widget it returns, or the
    // page would not hang below it.
    o.builder = [&](QWidget* context, QWidget* child) {
        seenContext = context;
        auto* managers = new LayerWidget(nullptr, "Managers");
        managers->setChild(child);
        return managers;
    };
    auto* page = new QWidget();
    o.home = page;
    VantorApp app(std::move(o));

    // Managers see the theme, the measurer, the glass scope and the banner host, and lie above
    // the focus adapter and the root overlay.
    ASSERT_EQ(seenContext, app.bannerHostLayer());
    EXPECT_EQ(app.bannerHostLayer()->child()->objectName(), QStringLiteral("Managers"));
    EXPECT_EQ(app.focusAdapter()->parentWidget()->objectName(), QStringLiteral("Managers"));
    QStringList chain;
    // Walks from the page up to the window and prepends each name, so the list reads from the
    // outside in. An extra unnamed widget would add an empty string and fail the comparison too.
    for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
        chain.prepend(w->objectName());
    EXPECT_EQ(chain, (QStringList{"VantorApp", "Theme", "SelectionStyle", "ThemeCrossFade", "TextScale",
                                  "LiquidGlassScope", "LiquidGlassHost", "EmojiFont", "BannerHost", "Managers",
                                  "RemoteFocusAdapter", "RootOverlay"}));
    EXPECT_EQ(Theme::of(seenContext), app.options().theme);
    EXPECT_TRUE(MeasureScope::ScopeType::maybeOf(seenContext, false));
    EXPECT_FALSE(LiquidGlassScope::of(page)); // no glass quality: off, at standard
    EXPECT_EQ(LiquidGlassScope::qualityOf(page), LiquidGlassQuality::standard);
    // The glass host stays in the chain without glass; only its property says that glass is off.
    EXPECT_FALSE(app.glassHostLayer()->property("glassEnabled").toBool());
    EXPECT_TRUE(page->isEnabled()); // pages stay enabled without glass
    EXPECT_FALSE(EmojiFont::of(page));
    EXPECT_FALSE(RemoteFocusAdapter::isEnabledOf(page));
    EXPECT_EQ(SelectionStyleScope::of(page)->cursorColor, app.options().theme->colorScheme().primary);
    EXPECT_EQ(VantorApp::of(page), &app);
}

TEST(VantorAppTest, WithoutABuilderTheBannerHostHoldsTheFocusAdapter)
{
    VantorAppOptions o = withThemes(ThemeMode::light);
    o.glassQuality = LiquidGlassQuality::ultra;
    o.emojiFont = EmojiFontData{QStringLiteral("Twemoji"), EmojiFont::defaultPattern()};
    VantorApp app(std::move(o));
    EXPECT_EQ(app.bannerHostLayer()->child(), app.focusAdapter());
    EXPECT_TRUE(LiquidGlassScope::of(app.rootOverlay()));
    EXPECT_EQ(LiquidGlassScope::qualityOf(app.rootOverlay()), LiquidGlassQuality::ultra);
    EXPECT_EQ(EmojiFont::of(app.rootOverlay())->family, QStringLiteral("Twemoji"));
    // The count belongs to a singleton, so it also shows whether apps of earlier tests have let go
    // of it.
    EXPECT_EQ(FocusMovedByKey::instance().attachCount(), 1);
}

// A page painted in the scheme's surface; it reads the theme at paint time.
class ThemedPage final : public KitWidget {
public:
    using KitWidget::KitWidget;

protected:
    // Fills the page with the primary role, the colour the fade tests sample. The scheme is looked
    // up on each paint and no colour is stored, so a repaint after a theme change shows the new
    // one.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), scheme().primary.toQColor());
    }
};

class CrossFadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VantorAppOptions o = withThemes(ThemeMode::light);
        page = new ThemedPage();
        o.home = page;
        app = std::make_unique<VantorApp>(std::move(o));
        app->resize(80, 60);
        // The window must be visible: a hidden one changes its theme without a fade.
        app->show();
    }
    QColor centre()
    {
        // An opaque window's backing store.
        QImage image(app->size(), QImage::Format_RGB32);
        // A new QImage has undefined pixels, so anything the render left uncovered would otherwise
        // give a random colour.
        image.fill(Qt::black);
        app->render(&image);
        return image.pixelColor(40, 30);
    }

    // Declared before the app, so it is destroyed after it and the app never outlives its clock.
    ManualFrameDriver driver;
    ThemedPage* page = nullptr;
    std::unique_ptr<VantorApp> app;
};

TEST_F(CrossFadeTest, ANewThemeObjectDissolvesOverTheDuration)
{
    ThemeCrossFade* fade = app->crossFade();
    EXPECT_EQ(fade->captureCount(), 0); // the first theme never fades
    // Setting the theme object already in use starts no fade.
    app->setTheme(app->options().theme);
    EXPECT_FALSE(fade->isFading());

    // Read before setTheme, which replaces the theme in the options.
    const QColor oldColour = app->options().theme->colorScheme().primary.toQColor();
    // The lambda changes a copy of the default scheme before it becomes const, so only primary
    // differs from it.
    auto red = std::make_shared<const ColorScheme>([] {
        ColorScheme s = *ThemeData::defaultScheme(Brightness::light);
        s.primary = Color::fromArgb32(0xFFFF0000);
        return s;
    }());
    app->setTheme(ThemeData::create({.colorScheme = red}));
    ASSERT_TRUE(fade->isFading());
    EXPECT_EQ(centre(), oldColour); // progress 0: only the old look shows

    // The zero pump delivers a first frame with no time passed. The next 100 ms are then half of
    // the 200 ms fade, and each channel lies midway: an old red of 100 would give 177.5. The
    // tolerance of 3 absorbs eight-bit rounding.
    driver.pump(Duration(0));
    driver.pump(std::chrono::milliseconds(100));
    const QColor mid = centre();
    EXPECT_NEAR(mid.red(), (oldColour.red() + 255) / 2.0, 3);
    EXPECT_NEAR(mid.green(), oldColour.green() / 2.0, 3);

    driver.pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(fade->isFading());
    EXPECT_EQ(centre(), QColor(255, 0, 0));
}

TEST_F(CrossFadeTest, SecondChangeRestartsFromTheComposite)
{
    ThemeCrossFade* fade = app->crossFade();
    app->setTheme(ThemeData::create());
    driver.pump(Duration(0));
    driver.pump(std::chrono::milliseconds(100));
    app->setTheme(ThemeData::create({.brightness = Brightness::dark}));
    EXPECT_EQ(fade->captureCount(), 2);
    EXPECT_DOUBLE_EQ(fade->progress(), 0.0);
    driver.pump(Duration(0));
    // Had the fade kept the first change's clock, 250 ms would have passed and it would be over.
    // After the restart only 150 of 200 ms are used.
    driver.pump(std::chrono::milliseconds(150));
    EXPECT_TRUE(fade->isFading()); // 200 ms from the second change
    driver.pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(fade->isFading());
}

TEST_F(CrossFadeTest, InstantWhenAnimationsAreOffOrTheWindowIsHidden)
{
    ThemeCrossFade* fade = app->crossFade();
    {
        // Kept in its own block so that the policy ends before the next cases, which must be
        // instant for their own reasons.
        ScopedMotionPolicy off(false);
        app->setTheme(ThemeData::create());
        EXPECT_FALSE(fade->isFading());
    }
    PlatformReset reset;
    PlatformDispatcher::instance().setLifecycleState(AppLifecycleState::hidden);
    app->setTheme(ThemeData::create());
    EXPECT_FALSE(fade->isFading());
    // Back to resumed before the window is hidden, so that the last case rests on the hidden
    // window alone.
    PlatformDispatcher::instance().setLifecycleState(AppLifecycleState::resumed);
    app->hide();
    app->setTheme(ThemeData::create());
    // Covers all three changes: an instant switch takes no snapshot at all.
    EXPECT_EQ(fade->captureCount(), 0);
}

TEST_F(CrossFadeTest, ResizeDropsTheOverlay)
{
    const ThemeDataRef dark = ThemeData::create({.brightness = Brightness::dark});
    app->setTheme(dark);
    ASSERT_TRUE(app->crossFade()->isFading());
    // The fade holds a picture 80 wide, which would not match a window 90 wide. No time is pumped,
    // so the new colour can show only because the overlay is gone.
    app->resize(90, 60);
    EXPECT_EQ(centre(), dark->colorScheme().primary.toQColor()); // no stretched snapshot
}

} // namespace
} // namespace vantor_ui

namespace vantor_ui {
namespace {

// One stripe per colour role, read from the theme at paint time.
class RoleStripes final : public KitWidget {
public:
    using KitWidget::KitWidget;
    // The macro expands to one entry per role, in list order. Painting and checking both use this
    // list, so index i means the same role in both.
    static std::vector<Color> rolesOf(const ColorScheme& s)
    {
        return {
#define VANTOR_ROLE_OF(name) s.name,
            VANTOR_COLOR_SCHEME_ROLES(VANTOR_ROLE_OF)
#undef VANTOR_ROLE_OF
        };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Stripe i covers x from 4i to 4i + 3, so role 2 fills 8 to 11. Alpha is forced to 1, or a
        // translucent role would mix with what lies below it.
        const std::vector<Color> roles = rolesOf(scheme());
        for (std::size_t i = 0; i < roles.size(); ++i)
            p.fillRect(QRect(int(i) * 4, 0, 4, height()), roles[i].withAlpha(1.0).toQColor());
    }
};

TEST(ThemeSwitchTest, EveryRoleRepaintsInTheNewTheme)
{
    // Without this the second render would catch the fade at progress 0, still showing the old
    // look.
    ScopedMotionPolicy instant(false);
    VantorAppOptions o = withThemes(ThemeMode::light);
    auto* stripes = new RoleStripes();
    o.home = stripes;
    VantorApp app(std::move(o));
    app.resize(46 * 4, 10);
    app.show();
    auto renderRoles = [&] {
        QImage image(app.size(), QImage::Format_RGB32);
        app.render(&image);
        std::vector<QRgb> out;
        // Samples inside each stripe, away from its left edge: for role 2 at x = 10.
        for (int i = 0; i < 46; ++i)
            out.push_back(image.pixel(i * 4 + 2, 5));
        return out;
    };
    const std::vector<QRgb> before = renderRoles();
    app.setThemeMode(ThemeMode::dark);
    const std::vector<QRgb> after = renderRoles();
    const std::vector<Color> light = RoleStripes::rolesOf(app.options().theme->colorScheme());
    const std::vector<Color> dark = RoleStripes::rolesOf(app.options().darkTheme->colorScheme());
    // Ties the 46 used for the window width and the loops to the real number of roles. When a role
    // is added, all of them have to change together.
    ASSERT_EQ(dark.size(), 46u);
    for (std::size_t i = 0; i < 46; ++i) {
        EXPECT_EQ(before[i], light[i].withAlpha(1.0).toQColor().rgb()) << i;
        EXPECT_EQ(after[i], dark[i].withAlpha(1.0).toQColor().rgb()) << i; // nothing stale
        // A role may have the same opaque colour in both themes, so a visible difference is
        // demanded only where the schemes differ.
        const bool unchanged = light[i].withAlpha(1.0) == dark[i].withAlpha(1.0);
        if (!unchanged)
            EXPECT_NE(before[i], after[i]) << i;
    }
    // The widget's own palette has to follow as well, not just the colours read while painting.
    EXPECT_EQ(stripes->palette().color(QPalette::Window), app.options().darkTheme->colorScheme().surface.toQColor());
}

} // namespace
} // namespace vantor_ui
