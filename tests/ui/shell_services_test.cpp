// The shell's services: failures of the guarded runners and of the database layer reach the
// kit's banner queue of the root element; the start-up roots are the kit's root element.
#include "manager/init_error_app.h"
#include "ui/shell_services.h"
#include "manager/startup_splash.h"

#include "database/failure_banner.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/global_state.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/surfaces/banner.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace kolven;

namespace {

// The kit's root with a root navigator, as the application builds it.
struct ShellRoot {
    // The navigator gets its home route and is registered as the root before the app is built
    // around it; banners() later looks up the banner host from that same navigator. Events are
    // processed once so that the shown window has caught up before a test raises anything.
    ShellRoot()
    {
        navigator = new vantor_ui::Navigator;
        navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget; }));
        vantor_ui::setRootNavigator(navigator);
        vantor_ui::VantorAppOptions options;
        options.home = navigator;
        root = std::make_unique<vantor_ui::VantorApp>(std::move(options));
        root->resize(480, 320);
        root->show();
        QApplication::processEvents();
    }
    // The destructor body runs before the members are destroyed, so the global root navigator is
    // cleared before root takes the widgets down.
    ~ShellRoot() { vantor_ui::setRootNavigator(nullptr); }
    // Lists the banners on display first and the waiting ones after them, so the result keeps the
    // order in which they were raised. If no host is found for the navigator, the list is empty.
    [[nodiscard]] std::vector<std::pair<QString, vantor_ui::BannerLevel>> banners() const
    {
        std::vector<std::pair<QString, vantor_ui::BannerLevel>> out;
        if (auto* host = vantor_ui::BannerHost::maybeOf(navigator)) {
            for (const auto& entry : *host->queue().entries())
                out.emplace_back(entry.message.text, entry.message.level);
            for (const auto& waiting : host->queue().pending())
                out.emplace_back(waiting.text, waiting.level);
        }
        return out;
    }
    // Declared first, so it exists before the constructor body builds the widgets and is destroyed
    // after root.
    runtime::FakeScheduler clock;
    vantor_ui::Navigator* navigator;
    std::unique_ptr<vantor_ui::VantorApp> root;
};

} // namespace

TEST(ShellServicesTest, FailuresReachTheBannerQueueOfTheRootElement)
{
    // The assertions compare English texts, so the language has to be loaded before any message is
    // made.
    l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
    ShellRoot shell;
    ui::installShellServices();
    // Three separate paths feed one queue: the services' error banner, the database layer's banner
    // and the list of named failures. The indexes checked below depend on this order of calls.
    providers::globalState().services().showErrorBanner(QStringLiteral("Core refused the change"));
    database::FailureBanner::current()->showError(database::kDatabaseWriteFailedTip, database::kDatabaseWriteFailedTipEnglish);
    providers::globalState().services().showFailures({{QStringLiteral("Work"), QStringLiteral("timed out")}});
    const auto shown = shell.banners();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (std::pair{QStringLiteral("Core refused the change"), vantor_ui::BannerLevel::error}));
    EXPECT_EQ(shown[1].first, QStringLiteral("Failed to save the change; it has been rolled back"));
    EXPECT_TRUE(shown[2].first.contains(QStringLiteral("Work")));
    for (const auto& [text, level] : shown)
        EXPECT_EQ(level, vantor_ui::BannerLevel::error) << text.toStdString();
    EXPECT_EQ(providers::globalState().services().tipTitle(), QStringLiteral("Tip"));
    // Both registrations are process-wide and would outlive this shell, so they are taken out
    // again before a later test can run into them.
    database::FailureBanner::install(nullptr);
    providers::globalState().setServices(nullptr);
}

TEST(ShellServicesTest, TheStartUpScreensStandOnTheKitsRootElementFollowingTheSystem)
{
    runtime::FakeScheduler clock;
    manager::InitErrorArgs args;
    args.error = QStringLiteral("Boom");
    // Both actions are coroutines that finish at once; the test builds the screen but does not
    // trigger them.
    args.clearData = []() -> QCoro::Task<void> { co_return; };
    args.exit = []() -> QCoro::Task<void> { co_return; };
    std::unique_ptr<vantor_ui::VantorApp> error(manager::buildInitErrorApp(std::move(args)));
    std::unique_ptr<QWidget> splash(manager::buildXBoardStartupApp());
    // The cast gives both pointers one type, which the braced list needs. The qobject_cast then
    // proves that the splash, held as a plain QWidget, is the kit's root element as well.
    for (QWidget* root : {static_cast<QWidget*>(error.get()), splash.get()}) {
        auto* app = qobject_cast<vantor_ui::VantorApp*>(root);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->options().themeMode, vantor_ui::ThemeMode::system);
        EXPECT_FALSE(app->options().glassQuality);
        EXPECT_FALSE(app->options().emojiFont);
        EXPECT_EQ(app->options().supportedLocales.size(), 7);
        EXPECT_EQ(app->options().title, QStringLiteral("KOLVEN"));
        // Light and dark are both seeded from the default blue.
        EXPECT_NE(app->options().theme->colorScheme().primary, app->options().darkTheme->colorScheme().primary);
    }
    error->resize(720, 600);
    error->show();
    QApplication::processEvents();
    // The screen is looked up among all descendants of the root, and only after the window was
    // shown and its events were processed.
    EXPECT_TRUE(error->findChild<manager::InitErrorScreen*>());
}
