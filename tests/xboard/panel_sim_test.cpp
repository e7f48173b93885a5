// The simulated panel that scripts/run and the journeys start, against the real panel client:
// what it answers must be what the client understands.
#include "panel_sim_world.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using panelsim::DemoPanel;
using panelsim::SimAuthority;
using panelsim::SimHttpsServer;
using runtime::blockOn;
using testing::kGiB;
using testing::pumpUntil;
using testing::SimWorld;

TEST(PanelSim, TheClientDocumentPointsAtTheSimulatedPanelAndItsAuthority)
{
    SimWorld w;
    EXPECT_EQ(w.config.baseUrl, w.origin);
    EXPECT_EQ(w.config.name, "KOLVEN Demo");
    EXPECT_EQ(w.config.extensionText("trustedCaPem").toUtf8(), w.authority.caPem);
    // A second start reuses the authority, so a build that trusts it goes on trusting it.
    const SimAuthority again = SimAuthority::inFolder(w.dir.path() + "/ca");
    EXPECT_EQ(again.caPem, w.authority.caPem);
    EXPECT_EQ(again.serverCertPem, w.authority.serverCertPem);
}

TEST(PanelSim, AWrongPasswordIsRefusedThenTheDemoAccountGetsItsSubscription)
{
    SimWorld w;
    blockOn(w.controller->login(DemoPanel::kDemoEmail, "wrong password", false));
    EXPECT_FALSE(w.controller->session());
    EXPECT_EQ(w.controller->error(), XBoardFailure::credentials);
    EXPECT_FALSE(w.controller->errorMessage()) << "the client words it in the user's language";

    blockOn(w.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(w.controller->session());
    EXPECT_FALSE(w.controller->error());
    const auto& sub = w.controller->subscription();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->planName, "Pro");
    // kGiB is a 64-bit constant, so the product is 64-bit too: 200 * 1073741824 = 214748364800,
    // more than 32 bits can hold.
    EXPECT_EQ(sub->transferEnable, 200 * kGiB);
    // The simulated panel reads this same fake clock, cut to seconds, so both sides judge the
    // expiry from one time source and the real date plays no part.
    EXPECT_EQ(sub->statusAt(w.clock.wallClockMs()), XBoardSubscriptionStatus::active);
    EXPECT_TRUE(w.controller->profileReady());
    const auto profile = w.host->profile(w.controller->session()->profileId);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->currentGroupName, "KOLVEN Demo");
}

TEST(PanelSim, PasswordChangeAndTheEndOfEverySession)
{
    SimWorld w;
    blockOn(w.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(w.controller->session());
    try {
        blockOn(w.controller->changePassword("new-password-1", "not the password"));
        // Without this line a panel that took the wrong password would go unnoticed, because the
        // check in the handler would simply not run.
        ADD_FAILURE() << "a wrong current password was taken";
    } catch (const XBoardException& e) {
        // Here a wrong current password is a refused answer, not the credentials failure that
        // login reports. The session outlives it, since the next change is made without signing in
        // again.
        EXPECT_EQ(e.failure(), XBoardFailure::response);
    }
    blockOn(w.controller->changePassword("new-password-1", DemoPanel::kDemoPassword));
    blockOn(w.controller->logout());
    blockOn(w.controller->login(DemoPanel::kDemoEmail, "new-password-1", false));
    ASSERT_TRUE(w.controller->session());

    // The sessions end on the panel's side. The controller keeps its own until the refresh meets
    // the refusal and drops it.
    w.demo->expireSessions();
    blockOn(w.controller->refresh());
    EXPECT_FALSE(w.controller->session());
    EXPECT_EQ(w.controller->error(), XBoardFailure::unauthorized);
}

TEST(PanelSim, ACheckedOutOrderTurnsPaidAfterAFewStatusChecksAndTheAccountTakesThePlan)
{
    SimWorld w;
    blockOn(w.controller->login("fresh@kolven.test", DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(w.controller->session());
    EXPECT_EQ(w.controller->subscription()->statusAt(w.clock.wallClockMs()), XBoardSubscriptionStatus::noPlan);
    EXPECT_EQ(w.call("user/plan/fetch").size(), 3u);
    EXPECT_EQ(w.call("user/comm/config")["currency"], "USD");

    // The answer's data is the bare trade number, which the detail and checkout calls below need
    // to name the order.
    const Json tradeNo = w.call("user/order/save", Json{{"plan_id", 1}, {"period", "month_price"}});
    ASSERT_TRUE(tradeNo.is_string());
    const Json query{{"trade_no", tradeNo}};
    EXPECT_EQ(w.call("user/order/detail", std::nullopt, query)["status"], 0);
    EXPECT_EQ(w.call("user/order/getPaymentMethod").size(), 2u);
    // Asked through the controller and not through call(), which would keep only "data": the type
    // stands beside it.
    const Json paid = blockOn(w.controller->request("user/order/checkout", Json{{"trade_no", tradeNo}, {"method", 1}}));
    EXPECT_EQ(paid["type"], 1);
    int checks = 0;
    // Status 0 means still unpaid. The bound stops an order that never turns paid from looping for
    // ever: the tenth unpaid answer fails the test.
    while (w.call("user/order/detail", std::nullopt, query)["status"] == 0)
        ASSERT_LT(++checks, 10);
    // The last check leaves the loop without being counted, hence the + 1: two unpaid answers and
    // then a paid one are three polls. The detail read before checkout is not among them.
    EXPECT_EQ(checks + 1, DemoPanel::kPollsUntilPaid);

    // Polling the order does not touch the subscription the controller read at login, so it has to
    // be refreshed before the new plan can be seen.
    blockOn(w.controller->refresh());
    const auto& sub = w.controller->subscription();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->planName, "Lite");
    EXPECT_EQ(sub->statusAt(w.clock.wallClockMs()), XBoardSubscriptionStatus::active);
    EXPECT_TRUE(w.controller->profileReady());
}

TEST(PanelSim, NoticesComeNewestFirstAndSignedOutCallsAreRefused)
{
    SimWorld w;
    blockOn(w.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    w.demo->publishNotice("Fresh news", "**bold** text");
    const Json notices = w.call("user/notice/fetch", std::nullopt, Json{{"current", 1}});
    // Three notices were there before the published one. The new one leads and id 1, the oldest,
    // comes last.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0]["title"], "Fresh news");
    EXPECT_EQ(notices[3]["id"], 1);
    blockOn(w.controller->logout());
    EXPECT_THROW((void)w.call("user/notice/fetch"), XBoardException);
}

} // namespace
} // namespace kolven::xboard
