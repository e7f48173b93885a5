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
    ASSERT_TRUE(app->shown(t.xboardUpdateNodeInfo(), 20000));

    // The shop: Pro, then Buy now.
    ASSERT_TRUE(app->click(t.xboardShop()));
    ASSERT_TRUE(app->shown(QStringLiteral("Lite"), 10000));
    ASSERT_TRUE(app->click(QStringLiteral("Pro")));
    ASSERT_TRUE(app->click(t.xboardBuyNow()));

    // The purchase form: the quarter, a coupon the panel refuses, then the demo's 10 % off.
    ASSERT_TRUE(app->shown(t.xboardConfirmOrder(), 10000));
    ASSERT_TRUE(app->click(t.xboardQuarterly(), 0, 8000, true));
    ASSERT_TRUE(app->fill(t.xboardCouponHint(), QStringLiteral("NOPE")));
    ASSERT_TRUE(app->click(t.xboardVerify()));
    EXPECT_TRUE(app->shown(QStringLiteral("Invalid coupon"), 8000, true));
    ASSERT_TRUE(app->click(t.xboardCouponHint()));
    ASSERT_TRUE(app->key(QStringLiteral("A"), true));
    ASSERT_TRUE(app->type(QStringLiteral("KOLVEN10")));
    ASSERT_TRUE(app->click(t.xboardVerify()));
    EXPECT_TRUE(app->shown(QStringLiteral("22.50"), 8000, true)) << "25.00 less 10 %";
    ASSERT_TRUE(app->click(t.xboardConfirmOrder()));

    // The order: the wallet's QR code; the panel marks it paid at its third check, 5 s apart.
    ASSERT_TRUE(app->click(QStringLiteral("Demo wallet (QR code)"), 0, 10000));
    ASSERT_TRUE(app->click(t.xboardPayNow(), 0, 8000, true));
    ASSERT_TRUE(app->shown(t.xboardActivationSuccess(), 40000));
    ASSERT_TRUE(app->click(t.done()));

    // The orders list has it as completed.
    ASSERT_TRUE(app->click(t.xboardGeneralSettings()));
    ASSERT_TRUE(app->click(t.xboardOrders()));
    EXPECT_TRUE(app->shown(t.xboardCompleted(), 10000, true));

    // A second order, cancelled at its order page.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->click(t.xboardShop()));
    ASSERT_TRUE(app->click(QStringLiteral("Lite"), 0, 10000));
    ASSERT_TRUE(app->click(t.xboardBuyNow()));
    ASSERT_TRUE(app->click(t.xboardConfirmOrder(), 0, 10000));
    ASSERT_TRUE(app->click(t.xboardCancelOrder(), 0, 10000));
    ASSERT_TRUE(app->click(t.confirm(), 0, 8000));
    EXPECT_TRUE(app->shown(t.xboardCancelled(), 10000, true));
}

} // namespace kolven::journeys
