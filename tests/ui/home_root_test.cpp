// The home root built in its place under the application's view scope.
#include "ui/home_root.h"

#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "ui/home_page.h"
#include "ui/shell_pages.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/theme/view_scope.h"
#include "warning_collector.h"

#include <gtest/gtest.h>

#include <memory>

namespace kolven::ui {
namespace {

TEST(HomeRootTest, AHomeBuiltInItsPlaceReadsTheViewScopeAboveItWithoutWarnings)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    installShellNavigationItems();
    reactive::ProviderContainer container;
    auto host = std::make_unique<QWidget>();
    host->resize(390, 800);
    vantor_ui::ViewScope::install(host.get(), {.viewSize = QSizeF(390, 800), .isMobile = true});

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

} // namespace
} // namespace kolven::ui
