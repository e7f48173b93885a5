// The home root built in its place under the application's view scope.
#include "ui/home_root.h"

#include "l10n/app_localizations.h"
#include "manager/desktop/color_schemes.h"
#include "platform/reactive/provider_container.h"
#include "providers/settings_state.h"
#include "vantor_ui/app/vantor_app.h"
#include "ui/home_page.h"
#include "ui/shell_pages.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/theme/view_scope.h"
#include "warning_collector.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace kolven::ui {
namespace {

// A phone-sized host under the application's view scope, in English.
class HomeRootTest : public ::testing::Test {
protected:
    HomeRootTest()
    {
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
        installShellNavigationItems();
        host->resize(390, 800);
        vantor_ui::ViewScope::install(host.get(), {.viewSize = QSizeF(390, 800), .isMobile = true});
    }

    reactive::ProviderContainer container;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
};

TEST_F(HomeRootTest, AHomeBuiltInItsPlaceReadsTheViewScopeAboveItWithoutWarnings)
{

    kolven::test_support::WarningCollector warnings;
    QWidget* root = buildHomeRoot(container, host.get());
    warnings.stop();

    EXPECT_EQ(root->parentWidget(), host.get());
    const QStringList unscoped = warnings.containing(QStringLiteral("ViewScope"));
    EXPECT_TRUE(unscoped.isEmpty()) << unscoped.join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(root->findChild<HomePage*>(), nullptr);
    const auto bars = root->findChildren<vantor_ui::AppBar*>();
    ASSERT_FALSE(bars.empty());
    for (auto* bar : bars)
        EXPECT_TRUE(bar->compact());

    host.reset();
    EXPECT_EQ(vantor_ui::rootNavigator(), nullptr);
}

// A new theme colour reaches the whole application, not only the previews that ask for their
// own scheme: the root took the scheme while the colour setting was still being published and
// kept the one of the colour before.
TEST_F(HomeRootTest, ANewThemeColourColoursTheWholeApplication)
{
    (void)buildHomeRoot(container, host.get());
    auto* app = host->findChild<vantor_ui::VantorApp*>();
    ASSERT_NE(app, nullptr);
    const auto schemeOf = [&](vantor_ui::Brightness brightness) {
        return container.read(manager::desktop::genColorSchemeProvider(
            manager::desktop::ColorSchemeRequest{brightness, std::nullopt, std::nullopt}));
    };

    for (const qint64 colour : {qint64(0xFFFF2D55), qint64(0xFF34C759)}) {
        container.read(providers::themeSettingProvider.notifier())->update([colour](models::ThemeProps t) {
            t.primaryColor = colour;
            return t;
        });
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(app->options().theme->colorScheme().primary.toArgb32(),
                  schemeOf(vantor_ui::Brightness::light).primary.toArgb32()) << std::hex << colour;
        EXPECT_EQ(app->options().darkTheme->colorScheme().primary.toArgb32(),
                  schemeOf(vantor_ui::Brightness::dark).primary.toArgb32()) << std::hex << colour;
        EXPECT_EQ(app->options().theme->colorScheme(), schemeOf(vantor_ui::Brightness::light));
    }
    host.reset();
}

} // namespace
} // namespace kolven::ui
