// The support chat's engine in its helper process: the chat loads there with every check made
// here, the helper goes when support is released for good (and comes again for the next
// sign-in), and a helper that dies leaves the application running with the page's error and
// its retry, which starts a new helper.
#include "support_engine.h"

#include "views/support/live_support_page.h"
#include "views/support/support_web_host.h"
#include "views/support/support_web_view.h"
#include "vantor_ui/controls/button.h"

#include <QDir>
#include <gtest/gtest.h>

#include <csignal>

namespace kolven::views::support {
namespace {

using xboard::testing::LiveSupportWorld;
using xboard::testing::pumpUntil;

bool processExists(qint64 pid)
{
    return pid > 0 && QDir(QStringLiteral("/proc/%1").arg(pid)).exists();
}

struct SupportWebHostTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(testing::kEngineSetUp);
        // The choice holds for the process: each test runs in one of its own.
        if (!setSupportWebMode(SupportWebMode::helper))
            GTEST_SKIP() << "the engine already ran in this process";
        if (!supportWebEngineAvailable())
            GTEST_SKIP() << "this build has no web engine";
    }

    // Opens the chat on the stand-in desk and shows its view.
    static std::unique_ptr<SupportWebElement> openChat(LiveSupportWorld& w)
    {
        w.desk.on(QStringLiteral("/widget/"), testing::html(testing::deskChat()));
        w.client->open({});
        if (!pumpUntil([&] { return w.client->transport() != nullptr; }))
            return nullptr;
        auto element = std::make_unique<SupportWebElement>(w.client->transport());
        element->setAttribute(Qt::WA_DontShowOnScreen);
        element->resize(320, 480);
        element->show();
        return element;
    }
    static ::testing::AssertionResult loaded(LiveSupportWorld& w)
    {
        if (!pumpUntil([&] { return !w.client->loading() || w.client->failure(); }, 30000))
            return ::testing::AssertionFailure() << "still loading";
        if (w.client->failure())
            return ::testing::AssertionFailure() << "failed to load";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SupportWebHostTest, TheHelperGoesWhenSupportIsReleasedAndTheNextSignInStartsAnother)
{
    qint64 first = 0;
    {
        LiveSupportWorld w(supportWebViews(QStringLiteral("KVMAC/test")), testing::shippedAsset);
        EXPECT_EQ(supportWebHostProcess(), 0) << "a helper before support was opened";
        const auto element = openChat(w);
        ASSERT_TRUE(element);
        ASSERT_TRUE(loaded(w));
        first = supportWebHostProcess();
        ASSERT_TRUE(processExists(first));
        EXPECT_EQ(w.desk.count(QStringLiteral("/widget/")), 1) << "the helper loaded the desk's chat";
        // Sign-out: the client is disposed and its last page goes.
        w.client->dispose();
        EXPECT_TRUE(pumpUntil([&] { return !processExists(first); }, 10000)) << "the helper outlived support";
        EXPECT_EQ(supportWebHostProcess(), 0);
    }
    LiveSupportWorld again(supportWebViews(QStringLiteral("KVMAC/test")), testing::shippedAsset);
    const auto element = openChat(again);
    ASSERT_TRUE(element);
    ASSERT_TRUE(loaded(again));
    const qint64 second = supportWebHostProcess();
    EXPECT_TRUE(processExists(second));
    EXPECT_NE(second, first);
}

TEST_F(SupportWebHostTest, AKilledHelperShowsThePagesErrorAndRetryStartsAnother)
{
    LiveSupportWorld w(supportWebViews(QStringLiteral("KVMAC/test")), testing::shippedAsset);
    w.desk.on(QStringLiteral("/widget/"), testing::html(testing::deskChat()));
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    auto page = std::make_unique<LiveSupportPage>(w.client);
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(420, 640);
    page->show();
    w.client->open({});
    ASSERT_TRUE(loaded(w));
    ASSERT_EQ(page->stateText(), QString()) << "the chat shows";
    const qint64 helper = supportWebHostProcess();
    ASSERT_TRUE(processExists(helper));

    ASSERT_EQ(::kill(pid_t(helper), SIGKILL), 0);
    ASSERT_TRUE(pumpUntil([&] { return w.client->failure().has_value(); }, 10000)) << "the page never heard";
    EXPECT_EQ(page->stateText(), t.xboardSupportUnavailable());

    vantor_ui::FilledButton* retry = nullptr;
    for (auto* button : page->findChildren<vantor_ui::FilledButton*>())
        if (button->isVisibleTo(page.get()))
            retry = button;
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(pumpUntil([&] { return w.client->loading() || !w.client->failure(); }));
    ASSERT_TRUE(loaded(w));
    EXPECT_EQ(page->stateText(), QString());
    EXPECT_TRUE(processExists(supportWebHostProcess()));
    EXPECT_NE(supportWebHostProcess(), helper);
}

} // namespace
} // namespace kolven::views::support
