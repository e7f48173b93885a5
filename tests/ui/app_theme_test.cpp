// The root element's themes and the media guard below the app.
#include "ui/app_theme.h"

#include "providers/settings_state.h"
#include "vantor_ui/theme/media.h"

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

const QList<QLocale> kEnglishPlatform{QLocale(QStringLiteral("en_US"))};

// The changes add up: the font stays set while the language changes, so each new theme is compared
// with the one just before it and differs by one input.
TEST(AppThemeTest, SameInputsGiveTheSameThemeAndAnyChangeRebuildsIt)
{
    reactive::ProviderContainer container;
    const auto light = watchAppTheme(container, vantor_ui::Brightness::light, kEnglishPlatform);
    EXPECT_EQ(watchAppTheme(container, vantor_ui::Brightness::light, kEnglishPlatform), light);
    const auto dark = watchAppTheme(container, vantor_ui::Brightness::dark, kEnglishPlatform);
    EXPECT_NE(dark, light);
    EXPECT_TRUE(dark->colorScheme().isDark());
    EXPECT_TRUE(dark->elevatedColorScheme()) << "the dark theme carries its elevated scheme";
    EXPECT_FALSE(light->elevatedColorScheme());

    // The font family, the language setting and the platform's locales are inputs.
    auto theme = container.read(providers::themeSettingProvider);
    // The state was read into a copy, so the change takes effect only through setState().
    theme.fontFamily = QStringLiteral("Noto Sans");
    container.read(providers::themeSettingProvider.notifier())->setState(theme);
    const auto withFont = watchAppTheme(container, vantor_ui::Brightness::light, kEnglishPlatform);
    EXPECT_NE(withFont, light);
    EXPECT_EQ(withFont->fontFamily(), QStringLiteral("Noto Sans"));

    auto settings = container.read(providers::appSettingProvider);
    settings.locale = QStringLiteral("zh_CN");
    container.read(providers::appSettingProvider.notifier())->setState(settings);
    const auto chinese = watchAppTheme(container, vantor_ui::Brightness::light, kEnglishPlatform);
    EXPECT_NE(chinese, withFont);
    // Repeats the call with nothing changed, to show that a theme built after a settings change is
    // kept as well.
    EXPECT_EQ(watchAppTheme(container, vantor_ui::Brightness::light, kEnglishPlatform), chinese);
    EXPECT_NE(watchAppTheme(container, vantor_ui::Brightness::light, {QLocale(QStringLiteral("ja_JP"))}), chinese);

    // The setting's locale comes first, then the platform's.
    const auto locales = appThemeLocales(QStringLiteral("zh_CN"), kEnglishPlatform);
    // Stops the test here on a wrong size, since the element access below would otherwise run out
    // of range.
    ASSERT_EQ(locales.size(), 2);
    EXPECT_EQ(locales[0].name(), QStringLiteral("zh_CN"));
    // Without a language setting the platform's list comes back as it is, with nothing put in
    // front.
    EXPECT_EQ(appThemeLocales(std::nullopt, kEnglishPlatform), kEnglishPlatform);
}

// Of a height of 800, a top inset of 300 is replaced by 20 while 200 is kept. The exact limit
// between them is not pinned down here, and the bottom inset of 34 stays untouched in both cases.
TEST(AppMediaQueryTest, AnImplausibleTopInsetBecomes20)
{
    QWidget parent;
    vantor_ui::MediaData media;
    media.size = QSizeF(400, 800);
    media.padding = QMarginsF(0, 300, 0, 34);
    vantor_ui::MediaQuery::install(&parent, media);
    auto* child = new QWidget;
    auto* guard = new AppMediaQuery(child, &parent);
    guard->resize(400, 800);
    // Looked up from the child, so this is what the guard hands down, not the 300 installed on the
    // parent.
    EXPECT_EQ(vantor_ui::MediaQuery::of(child).padding, QMarginsF(0, 20, 0, 34));

    // It follows the media above.
    media.padding = QMarginsF(0, 200, 0, 34);
    // Installed again after the guard was built, so the guard has to pick up a later change and
    // not just the values it started with.
    vantor_ui::MediaQuery::install(&parent, media);
    EXPECT_EQ(vantor_ui::MediaQuery::of(child).padding, QMarginsF(0, 200, 0, 34));
}

} // namespace
} // namespace kolven::ui
