// The support page over a chat in the real web engine: its Refresh is greyed while the chat
// connects, and pressing it starts the chat again.
#include "support_engine.h"

#include "views/support/live_support_page.h"
#include "views/support/support_web_view.h"
#include "vantor_ui/controls/button.h"

#include <gtest/gtest.h>

namespace kolven::views::support {
namespace {

using xboard::testing::LiveSupportWorld;
using xboard::testing::pumpUntil;
using xboard::testing::Reply;

TEST(LiveSupportPageTest, RefreshIsGreyedWhileTheChatConnects)
{
    if (!supportWebEngineAvailable())
        GTEST_SKIP() << "this build has no web engine";
    ASSERT_TRUE(testing::kEngineSetUp);
    LiveSupportWorld w(supportWebViews(QStringLiteral("KVMAC/test")), testing::shippedAsset);
    // The panel's support settings are slow to come: the chat is connecting meanwhile.
    w.world.panel.on(w.world.api("support-sync-lite/config"), Reply{.hold = true});
    w.desk.on(QStringLiteral("/widget/"), testing::html(testing::deskChat()));
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();

    auto page = std::make_unique<LiveSupportPage>(w.client);
    page->resize(420, 640);
    page->show();
    ASSERT_TRUE(pumpUntil([&] { return w.world.panel.heldCount() == 1; }));
    EXPECT_EQ(page->stateText(), t.xboardSupportLoading());
    EXPECT_FALSE(page->refreshEnabled()) << "Refresh is live while the chat connects";

    w.world.panel.answerHeld(Reply::json(R"({"message": "none"})", 404));
    ASSERT_TRUE(pumpUntil([&] { return !w.client->loading() || w.client->failure(); }, 30000));
    ASSERT_FALSE(w.client->failure());
    EXPECT_EQ(page->stateText(), QString()) << "the chat shows";
    EXPECT_TRUE(page->refreshEnabled());

    // Refresh starts the chat again with a new key, greyed until it has connected.
    const QString key = w.client->bridgeKey();
    w.world.panel.on(w.world.api("support-sync-lite/config"), Reply{.hold = true});
    vantor_ui::IconButton* refresh = nullptr;
    for (auto* button : page->findChildren<vantor_ui::IconButton*>())
        if (button->accessibleName() == t.xboardRefresh())
            refresh = button;
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    ASSERT_TRUE(pumpUntil([&] { return w.client->loading(); }));
    EXPECT_FALSE(page->refreshEnabled());
    ASSERT_TRUE(pumpUntil([&] { return w.world.panel.heldCount() == 1; }));
    EXPECT_FALSE(page->refreshEnabled());
    w.world.panel.answerHeld(Reply::json(R"({"message": "none"})", 404));
    ASSERT_TRUE(pumpUntil([&] { return !w.client->loading() || w.client->failure(); }, 30000));
    EXPECT_NE(w.client->bridgeKey(), key);
    EXPECT_TRUE(page->refreshEnabled());
}

} // namespace
} // namespace kolven::views::support
