// Buying a plan as a user does it: the shop, a plan and period, a coupon the panel refuses and
// one it takes, the order paid by QR code until the panel marks it paid, the success screen,
// the order among the orders as completed, and a second order cancelled.
#include "journey_fixture.h"

namespace kolven::journeys {

TEST_F(Journey, APlanIsBoughtWithACouponPaidAndListedAndASecondOrderIsCancelled)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(app->shown(t.xboardLogin(), 20000));
    ASSERT_TRUE(signIn(*app, QStringLiteral("kolven-demo"), QStringLiteral("buyer@kolven.test")));
    // The home of an account without a plan: its guidance, no cards.
    ASSERT_TRUE(app->shown(t.xboardPlanNeeded(), 20000));

    // The shop: Pro, then Buy now.
    ASSERT_TRUE(app->click(t.xboardShop()));
    ASSERT_TRUE(app->shown(QStringLiteral("Lite"), 10000));
    ASSERT_TRUE(app->click(QStringLiteral("Pro")));
    ASSERT_TRUE(app->click(t.xboardBuyNow()));

    // The purchase form: the quarter, a coupon the panel refuses, then the demo's 10 % off.
    ASSERT_TRUE(app->shown(t.xboardConfirmOrder(), 10000, true));
    ASSERT_TRUE(app->click(t.xboardQuarterly(), 0, 8000, true));
    ASSERT_TRUE(app->fill(t.xboardCouponHint(), QStringLiteral("NOPE")));
    ASSERT_TRUE(app->settled());
    ASSERT_TRUE(app->click(t.xboardVerify()));
    // The refusal is drawn under the field, which tells no reader; the price stays whole.
    EXPECT_TRUE(app->shown(t.xboardCouponVerifyFirst(), 8000));
    EXPECT_TRUE(app->shown(t.xboardConfirmOrder() + QStringLiteral("  USD 25")));
    ASSERT_TRUE(app->click(t.xboardCouponHint()));
    ASSERT_TRUE(app->key(QStringLiteral("A"), true));
    ASSERT_TRUE(app->type(QStringLiteral("KOLVEN10")));
    ASSERT_TRUE(app->click(t.xboardVerify()));
    EXPECT_TRUE(app->shown(QStringLiteral("22.50"), 8000, true)) << "25.00 less 10 %";
    ASSERT_TRUE(app->click(t.xboardConfirmOrder(), 0, 8000, true));

    // The order: the wallet's QR code; the panel marks it paid at its third check, 5 s apart.
    ASSERT_TRUE(app->click(QStringLiteral("Demo wallet (QR code)"), 0, 10000));
    // 22.50 and the wallet's fee of 1.5 % and 0.10.
    ASSERT_TRUE(app->click(t.xboardPayNow() + QStringLiteral("  USD 22.94"), 0, 8000));
    // The page checks every 5 s while in front; a window under the offscreen platform may not
    // count as in front, so the user's own check runs too.
    for (int i = 0; i < 4 && !app->shown(t.xboardActivationSuccess(), 6000); ++i)
        (void)app->click(t.xboardCheckPayment(), 0, 2000);
    ASSERT_TRUE(app->shown(t.xboardActivationSuccess(), 8000));
    ASSERT_TRUE(app->click(t.done()));

    // The orders list has it as completed.
    ASSERT_TRUE(app->click(t.xboardGeneralSettings()));
    ASSERT_TRUE(app->click(t.xboardOrders()));
    EXPECT_TRUE(app->shown(t.xboardCompleted(), 10000, true));

    // A second order, cancelled at its order page.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->click(t.xboardShop()));
    // Another term of the plan now held (a renewal asks nothing).
    ASSERT_TRUE(app->click(QStringLiteral("Pro"), 0, 10000));
    ASSERT_TRUE(app->click(t.xboardBuyNow()));
    ASSERT_TRUE(app->click(t.xboardConfirmOrder(), 0, 10000, true));
    ASSERT_TRUE(app->click(t.xboardCancelOrder(), 0, 10000));
    ASSERT_TRUE(app->click(t.confirm(), 0, 8000));
    EXPECT_TRUE(app->shown(t.xboardCancelled(), 10000, true));
}

} // namespace kolven::journeys
