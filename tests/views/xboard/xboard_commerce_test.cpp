// Panel commerce: the money, price, fee, coupon and checkout rules, and the purchase walked
// against the simulated panel from the shop's plans to the paid order in the orders list.
#include "panel_sim_world.h"
#include "vantor_ui/theme/elision.h"
#include "views/dashboard/dashboard_test_support.h"

#include "l10n/app_localizations.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "ui/qr_code_view.h"
#include "ui/dialogs.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/routes/routes_fixture.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/media.h"
#include "views/xboard/xboard_commerce.h"
#include "views/xboard/xboard_plan_sheets.h"
#include "views/xboard/xboard_texts.h"
#include "xboard/xboard_errors.h"
#include "xboard/xboard_providers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#if KOLVEN_HAVE_ZXING
#include <ZXing/ReadBarcode.h>
#endif

namespace kolven::views::xboard {
namespace {

using kolven::runtime::blockOn;
using kolven::xboard::XBoardException;
using kolven::xboard::XBoardFailure;
using kolven::xboard::XBoardSubscription;
using kolven::xboard::testing::DemoPanel;
using kolven::xboard::testing::pumpUntil;
using kolven::xboard::testing::SimWorld;

// Loading also makes English the current language for the process, so a test calls this even when
// it has no use for the returned texts, as the fixture's constructor does.
l10n::AppLocalizations english()
{
    return l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
}

// Turns a thrown panel error into a value that EXPECT_EQ can compare. A call that returns normally
// gives nullopt, so a rule that fails to refuse its input shows up as a mismatch. Exceptions of
// other types pass through and fail the test by themselves.
template <class F>
std::optional<XBoardFailure> failureOf(F f)
{
    try {
        f();
    } catch (const XBoardException& e) {
        return e.failure();
    }
    return std::nullopt;
}

// Amounts are whole hundredths of the currency. The plan form drops the decimals when they are
// zero and otherwise keeps both: 1000 reads as 10, while 1250 reads as 12.50, not 12.5.
TEST(XBoardMoney, AmountsReadAsTheCurrencyAndNeverRound)
{
    const auto t = english();
    EXPECT_EQ(xboardMoney(1234), QStringLiteral("12.34"));
    EXPECT_EQ(xboardMoney(-5, QStringLiteral("USD")), QStringLiteral("USD -0.05"));
    EXPECT_EQ(xboardMoney(1000, QStringLiteral("USD")), QStringLiteral("USD 10.00"));
    // The lowest 64-bit value has no positive counterpart in that type, so a formatter that simply
    // negated it would overflow. Working in integers also keeps the last digits, which a double
    // could not hold at this size.
    EXPECT_EQ(xboardMoney(std::numeric_limits<std::int64_t>::min()), QStringLiteral("-92233720368547758.08"));
    EXPECT_EQ(xboardPlanMoney(t, 1000, QStringLiteral("USD")), QStringLiteral("USD 10"));
    EXPECT_EQ(xboardPlanMoney(t, 1250, QStringLiteral("USD")), QStringLiteral("USD 12.50"));
    // The last argument asks for the short sign in place of the localized yuan wording on the next
    // line. The two lines also spell the currency differently, so its case must not matter.
    EXPECT_EQ(xboardPlanMoney(t, 1000, QStringLiteral("cny"), true), QStringLiteral("¥10"));
    EXPECT_EQ(xboardPlanMoney(t, 1055, QStringLiteral("CNY")), t.xboardYuanAmount(QStringLiteral("10.55")));
    EXPECT_EQ(xboardPlanMoney(t, 700, QString()), QStringLiteral("7"));
}

// The fee is worked out in hundredths. For 1000 at 2.5 % it is 25 plus the fixed 30, so 55. For
// 270 at 1.5 % it is 4.05 plus 10, and 14.05 rounds to 14.
TEST(XBoardMoney, FeesArePercentPlusFixedRoundedHalfAway)
{
    const Json method{{"id", 1}, {"handling_fee_percent", "2.5"}, {"handling_fee_fixed", 30}};
    EXPECT_EQ(xboardPaymentFee(1000, method), 55);
    EXPECT_EQ(xboardPaymentFee(270, Json{{"handling_fee_percent", "1.5"}, {"handling_fee_fixed", 10}}), 14);
    EXPECT_EQ(xboardPaymentFee(100, Json{{"handling_fee_percent", 0.5}}), 1) << "0.5 rounds away from zero";
    // A zero amount returns before the method's fields are parsed. The same unreadable percentage
    // is refused below, where the amount is 1000.
    EXPECT_EQ(xboardPaymentFee(0, Json{{"handling_fee_percent", "odd"}}), 0) << "a free order reads no fee";
    EXPECT_EQ(xboardPaymentFee(1000, Json{{"id", 1}}), 0);
    // A method without fee fields costs nothing, but a field that is present must be readable and
    // not negative. Treating these as zero would show the buyer a fee the panel did not state.
    for (const Json& odd : {Json{{"handling_fee_percent", "odd"}}, Json{{"handling_fee_fixed", -1}},
                            Json{{"handling_fee_percent", Json::array()}}})
        EXPECT_EQ(failureOf([&] { (void)xboardPaymentFee(1000, odd); }), XBoardFailure::response) << odd.dump();
    // The amount is checked as well as the method: a negative one is refused even when the method
    // has no fee at all.
    EXPECT_EQ(failureOf([] { (void)xboardPaymentFee(-1, Json::object()); }), XBoardFailure::response);
}

// A price is kept when it is a whole number of at least zero, written as a number or as text, so
// the free month and the year's "8800" both count. The 12.5, the "12.5", the -1 and the null are
// left out without an error. The reset price stands first in the JSON but comes last in the table.
TEST(XBoardPrices, WholeNonNegativePricesInPeriodOrderAndTheResetOnlyForThePlanInForce)
{
    const Json plan = Json::parse(R"({"id": 2, "reset_price": 500, "year_price": "8800", "month_price": 0,
        "quarter_price": 12.5, "half_year_price": "12.5", "two_year_price": -1, "onetime_price": null})");
    const XBoardPriceTable all = xboardPrices(plan);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], std::pair(QStringLiteral("month_price"), std::int64_t(0)));
    EXPECT_EQ(all[1], std::pair(QStringLiteral("year_price"), std::int64_t(8800)));
    EXPECT_EQ(all[2], std::pair(QStringLiteral("reset_price"), std::int64_t(500)));

    // The time is passed in, in milliseconds, so the result does not depend on when the test runs.
    // The subscription held is for the same plan and ends one day later.
    const std::int64_t now = 1'700'000'000'000;
    XBoardSubscription held;
    held.planId = 2;
    held.transferEnable = 100;
    held.expiresAtMs = now + 86'400'000;
    // Asks the list a buyer would see, not the raw table above, which contains the reset price
    // whoever is asking.
    const auto hasReset = [&](const std::optional<XBoardSubscription>& s) {
        return xboardPriceOf(xboardPurchasePrices(plan, s, now), QStringLiteral("reset_price")).has_value();
    };
    EXPECT_TRUE(hasReset(held));
    EXPECT_FALSE(hasReset(std::nullopt));
    // Each variant copies the subscription that does get the reset and changes one field: the
    // plan, the end date or the traffic allowance. A failure therefore names the one condition
    // that stopped working.
    auto other = held;
    other.planId = 1;
    EXPECT_FALSE(hasReset(other));
    auto ended = held;
    ended.expiresAtMs = now - 1000;
    EXPECT_FALSE(hasReset(ended));
    auto empty = held;
    empty.transferEnable = 0;
    EXPECT_FALSE(hasReset(empty));
}

// Type 1 takes off a fixed amount and type 2 a percentage. Fifteen percent of 999 is 149.85 and
// gives 149; a fixed 2000 off a price of 1500 gives 1500, so the total cannot fall below zero.
TEST(XBoardCoupons, DiscountsAreFloorsWithinThePrice)
{
    EXPECT_EQ(xboardCouponDiscount(Json{{"type", 2}, {"value", 15}}, 999), 149);
    EXPECT_EQ(xboardCouponDiscount(Json{{"type", 1}, {"value", "2000"}}, 1500), 1500);
    EXPECT_EQ(xboardCouponDiscount(Json{{"type", "1"}, {"value", 99.9}}, 1500), 99);
    // Refused as bad answers: a percentage over 100, a negative value, text that is no number, an
    // unknown type and a missing value. An oversized percentage is not cut down to the price the
    // way an oversized fixed amount is.
    for (const Json& odd : {Json{{"type", 2}, {"value", 120}}, Json{{"type", 1}, {"value", -1}},
                            Json{{"type", 1}, {"value", "lots"}}, Json{{"type", 3}, {"value", 10}}, Json{{"type", 1}}})
        EXPECT_EQ(failureOf([&] { (void)xboardCouponDiscount(odd, 1000); }), XBoardFailure::response) << odd.dump();
}

// The type decides how the data is read: 0 is text to paint as a QR code, 1 is a page to open and
// -1 means that nothing is left to pay.
TEST(XBoardCheckout, AnswersAreAQrCodeAnHttpsPageOrNothingToPay)
{
    const auto qr = XBoardPayment::fromJson(Json{{"type", 0}, {"data", "wallet://pay/1"}});
    EXPECT_EQ(qr.type, 0);
    EXPECT_EQ(qr.data, QStringLiteral("wallet://pay/1"));
    // The answer may arrive wrapped in another data object and with its type as text; both are
    // unwrapped to the same result.
    const auto page = XBoardPayment::fromJson(Json{{"data", Json{{"type", "1"}, {"data", "https://pay.example/x"}}}});
    EXPECT_EQ(page.type, 1);
    // Here the data is a bare true that confirms the order, so no text is kept from it. With
    // false, in the list below, the same type is an error.
    const auto free = XBoardPayment::fromJson(Json{{"type", -1}, {"data", true}});
    EXPECT_EQ(free.type, -1);
    EXPECT_FALSE(free.data);
    // A page must use https, name a host and carry no user name or password. An empty QR text is
    // refused too, since there would be nothing to scan.
    for (const Json& odd : {Json{{"type", 1}, {"data", "http://pay.example/x"}},
                            Json{{"type", 1}, {"data", "https://user:pw@pay.example/x"}},
                            Json{{"type", 1}, {"data", "https:///nohost"}}, Json{{"type", 2}, {"data", "x"}},
                            Json{{"type", 0}, {"data", ""}}, Json{{"type", -1}, {"data", false}}})
        EXPECT_EQ(failureOf([&] { (void)XBoardPayment::fromJson(odd); }), XBoardFailure::response) << odd.dump();
    // The opener checks the address itself and does not count on its caller having come through
    // fromJson. False means that no page was opened.
    EXPECT_FALSE(openXBoardPaymentPage(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(openXBoardPaymentPage(QStringLiteral("file:///etc/passwd")));
}

TEST(XBoardLabels, OrderTimesAndPeriods)
{
    const auto t = english();
    // Zero, negative, non-numeric and missing times give no text at all. The long number is one
    // second past the latest time accepted, which the next check uses.
    for (const Json& none : {Json(0), Json(-5), Json("soon"), Json(253402214401LL), Json()})
        EXPECT_FALSE(xboardOrderTime(none)) << none.dump();
    EXPECT_TRUE(xboardOrderTime(Json(253402214400LL)));
    // A time given as text is read like a number. Nineteen characters is the length of a full date
    // and time such as 2024-01-01 00:00:00; the check leaves the digits themselves open.
    EXPECT_EQ(xboardOrderTime(Json("1704067200"))->size(), 19);
    EXPECT_EQ(xboardShopPeriod(t, QStringLiteral("month_price")), t.xboardPerMonth());
    // The month has its own wording, while the quarter is a slash before its plain name. A period
    // the client does not know is shown as the panel sent it, but an unknown status number becomes
    // the word for unknown.
    EXPECT_EQ(xboardShopPeriod(t, QStringLiteral("quarter_price")), QStringLiteral("/") + t.xboardQuarterly());
    EXPECT_EQ(xboardPeriod(t, QStringLiteral("weekly")), QStringLiteral("weekly"));
    EXPECT_EQ(xboardOrderStatus(t, Json("3")), t.xboardCompleted());
    EXPECT_EQ(xboardOrderStatus(t, Json(9)), t.unknown());
}

TEST(XBoardPlanText, DescriptionsAreFeaturesOrCleanText)
{
    // Tags have to go before entities are decoded, or the decoded <c> would be removed as a tag
    // itself. The ampersand is decoded before the angle brackets: &amp;lt; becomes &lt; and then
    // <. Closing paragraphs count as line breaks in either letter case.
    EXPECT_EQ(xboardText(Json("a<br/>b</P>&amp;lt;c&gt;")), QStringLiteral("a\nb\n<c>"));
    EXPECT_EQ(xboardText(Json("   ")), QString());
    EXPECT_EQ(xboardText(Json()), QString());

    // Text that is not JSON is treated as HTML. The break left by the last closing paragraph is
    // trimmed, so no empty line ends the description.
    const auto html = xboardPlanDescription(Json("<p>Fast</p><p>Stable</p>"));
    EXPECT_TRUE(html.features.empty());
    EXPECT_EQ(html.text, QStringLiteral("Fast\nStable"));

    // A description may be a JSON document inside a string. Of its four entries the one with an
    // empty name is dropped, which leaves three. Support is read from 1 and from the text "false"
    // alike, and a bare string is kept without being marked as supported.
    const auto listed = xboardPlanDescription(Json(
        R"({"features": [{"feature": "A", "support": 1}, {"feature": "B", "support": "false"}, {"feature": "", "support": true}, "C"]})"));
    ASSERT_EQ(listed.features.size(), 3u);
    EXPECT_EQ(listed.features[0].supported, true);
    EXPECT_EQ(listed.features[1].supported, false);
    EXPECT_EQ(listed.features[2].text, QStringLiteral("C"));
    EXPECT_FALSE(listed.features[2].supported);
    EXPECT_TRUE(listed.text.isEmpty());

    // Valid JSON that holds no features yields nothing, so the buyer does not see the brackets as
    // text.
    const auto nothing = xboardPlanDescription(Json("[]"));
    EXPECT_TRUE(nothing.features.empty());
    EXPECT_TRUE(nothing.text.isEmpty());
}

#if KOLVEN_HAVE_ZXING
// What a phone's camera reads off the painted code.
QString readQr(QWidget* view)
{
    // The reader is told below to expect one brightness byte per pixel, which is what this format
    // stores.
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The row length in bytes is passed separately because QImage pads its rows to a multiple of
    // four: a picture 241 pixels wide uses 244 bytes a row. Without it each row would be read a
    // little further off and the code would not decode.
    const auto result = ZXing::ReadBarcode(
        {image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum, int(image.bytesPerLine())}, hints);
    // An empty string stands for no readable code, so comparing it with the payment text fails as
    // a plain mismatch.
    return result.isValid() ? QString::fromStdWString(result.text()) : QString();
}
#endif

// Gives each test its own simulated panel, provider container and list of opened addresses. The
// pages get the panel's controller through the container, so what a page does and what a test asks
// of the controller directly meet in the same session.
struct XBoardCommerceTest : ::testing::Test {
    // The language, the application state and the address launcher are shared by the whole
    // process, so they are set again for each test. The launcher records addresses in place of
    // starting a browser.
    XBoardCommerceTest()
    {
        english();
        vantor_ui::PlatformDispatcher::instance().setLifecycleState(vantor_ui::AppLifecycleState::resumed);
        ui::Dialogs::setUrlLauncherForTesting([this](const QUrl& url) { opened.push_back(url); });
    }
    // The launcher holds a pointer to this fixture and must be taken out before the fixture goes,
    // or a later test could write into a list that no longer exists.
    ~XBoardCommerceTest() override { ui::Dialogs::setUrlLauncherForTesting({}); }
    [[nodiscard]] std::vector<reactive::Override> overrides()
    {
        // The lambda takes its own shared pointer to the controller, not a pointer to the fixture,
        // so the override does not need the fixture to reach it.
        auto controller = world.controller;
        return {kolven::xboard::xboardControllerProvider.overrideWith(
                    [controller](reactive::Ref&) -> QCoro::Task<std::shared_ptr<kolven::xboard::XBoardController>> {
                        co_return controller;
                    }),
                providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(core)),
                dashboard_test::offlineIpQuality()};
    }
    // Finds the first match that is not hidden inside root and returns null when there is none,
    // which tests also use to prove that something is absent. It asks isVisibleTo, not isVisible,
    // because many tests never show their window and isVisible would then be false for everything.
    template <class T>
    static T* find(QWidget* root, const QString& name)
    {
        for (T* w : root->findChildren<T*>(name))
            if (w->isVisibleTo(root))
                return w;
        return nullptr;
    }
    // A page is settled once it holds data and no load is running. A load that fails without data
    // never gets there, so a wait on this runs out and the test stops at that point. A null page
    // counts as not settled.
    static bool settled(XBoardDataPage* page) { return page && page->data() && !page->loading(); }

    SimWorld world;
    std::shared_ptr<dashboard_test::ScriptedCore> core = std::make_shared<dashboard_test::ScriptedCore>();
    // Must stay below world and core: members are built in the order they are declared, and
    // overrides() reads both. Destruction runs the other way, so the container goes before the
    // panel and the core it refers to.
    std::unique_ptr<reactive::ProviderContainer> container = std::make_unique<reactive::ProviderContainer>(overrides());
    std::vector<QUrl> opened;
};

// The chosen plan shows as chosen: its filled dot and the accent along its edge, the others an
// empty ring; choosing another moves both.
TEST_F(XBoardCommerceTest, TheShopMarksTheChosenPlanAndOnlyIt)
{
    blockOn(world.controller->login(DemoPanel::kFreshEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    window.resize(800, 900);
    auto* shop = new XBoardShopPage(*container, &window);
    shop->resize(800, 900);
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return settled(shop->dataPage()); }));
    // Takes the visible state of the shop in one tuple: how many dots there are, which plans are
    // chosen and how many accents show. Comparing it whole catches a second marked plan as well as
    // a missing one.
    const auto marked = [&] {
        QStringList chosen;
        int rings = 0;
        for (auto* mark : shop->findChildren<vantor_ui::RadioMark*>(QStringLiteral("xboard-shop-plan-mark"))) {
            if (!mark->isVisibleTo(shop))
                continue;
            ++rings;
            if (!mark->selected())
                continue;
            // The climb starts at the parent because the dot's own name begins with the same
            // prefix and would be listed as a plan.
            for (QWidget* up = mark->parentWidget(); up; up = up->parentWidget())
                if (up->objectName().startsWith(QStringLiteral("xboard-shop-plan-")))
                    chosen << up->objectName();
        }
        int accents = 0;
        for (auto* bar : shop->findChildren<vantor_ui::AccentBar*>())
            accents += bar->isVisibleTo(shop) ? 1 : 0;
        return std::make_tuple(rings, chosen, accents);
    };
    // A copy, so the plan numbers stay valid if the page loads again and replaces its data.
    const Json plans = shop->dataPage()->data()->at("plans");
    ASSERT_EQ(plans.size(), 3u);
    const QString first = QStringLiteral("xboard-shop-plan-") + QString::number(plans[0]["id"].get<int>());
    const QString second = QStringLiteral("xboard-shop-plan-") + QString::number(plans[1]["id"].get<int>());
    // Nothing has been selected yet: the shop chooses the first plan by itself.
    EXPECT_EQ(marked(), std::make_tuple(3, QStringList{first}, 1));
    // The accent takes no room of its own: the dots, and the names after them, stand in one line.
    QSet<int> dotColumns;
    for (auto* mark : shop->findChildren<vantor_ui::RadioMark*>(QStringLiteral("xboard-shop-plan-mark")))
        if (mark->isVisibleTo(shop))
            dotColumns.insert(mark->mapTo(shop, QPoint()).x());
    EXPECT_EQ(dotColumns.size(), 1) << "the chosen plan's dot stands apart from the others'";
    shop->selectPlan(plans[1]["id"].get<int>());
    // The result of the wait is not checked, since the next line compares the whole tuple and
    // prints what was really shown if the wait ran out.
    pumpUntil([&] { return std::get<1>(marked()) == QStringList{second}; });
    EXPECT_EQ(marked(), std::make_tuple(3, QStringList{second}, 1));
}

TEST_F(XBoardCommerceTest, APlanIsBoughtWithACouponPaidByQrCodeAndListedAsCompleted)
{
    blockOn(world.controller->login(DemoPanel::kFreshEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    window.resize(800, 900);
    auto* shop = new XBoardShopPage(*container, &window);
    shop->resize(800, 900);
    ASSERT_TRUE(pumpUntil([&] { return settled(shop->dataPage()); }));
    EXPECT_EQ(shop->dataPage()->data()->at("plans").size(), 3u);
    EXPECT_EQ(shop->dataPage()->data()->at("currency"), "USD");

    // The purchase page is opened directly with the plan's own JSON, in place of a press in the
    // shop. Later figures follow from its monthly price: 300, less the coupon's 30, makes the
    // order of 270.
    const Json lite = shop->dataPage()->data()->at("plans")[0];
    auto* purchase = new XBoardPurchasePage(*container, lite, QStringLiteral("month_price"), QStringLiteral("USD"),
                                            world.controller, &window);
    purchase->resize(800, 900);
    EXPECT_EQ(purchase->period(), QStringLiteral("month_price"));

    // A coupon the panel refuses keeps the order back until the field is cleared or verified.
    purchase->couponField()->setText(QStringLiteral("NOPE"));
    // Typed text is enough to hold the order back, before the panel has been asked about it.
    EXPECT_FALSE(purchase->couponReady());
    purchase->verifyCoupon();
    ASSERT_TRUE(pumpUntil([&] { return purchase->couponError().has_value(); }));
    EXPECT_EQ(*purchase->couponError(), QStringLiteral("Invalid coupon"));
    purchase->purchase();
    EXPECT_FALSE(purchase->tradeNo()) << "no order while the coupon is unverified";

    purchase->couponField()->setText(QStringLiteral("KOLVEN10"));
    EXPECT_FALSE(purchase->couponError()) << "an edit drops the old verdict";
    purchase->verifyCoupon();
    ASSERT_TRUE(pumpUntil([&] { return purchase->couponReady(); }));
    EXPECT_EQ(purchase->discount(), 30);

    // A double press makes one order.
    purchase->purchase();
    purchase->purchase();
    ASSERT_TRUE(pumpUntil([&] { return purchase->tradeNo().has_value(); }));
    std::vector<Json> made;
    // Orders are counted in the panel's own state, not on the page, so a second order would be
    // found even if the page never showed it. The list is narrowed to this account because the
    // panel also holds the orders of others.
    for (const auto& o : world.demo->state()["orders"])
        if (o["email"] == DemoPanel::kFreshEmail)
            made.push_back(o);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["total_amount"], 270);

    // The purchase page shows the new order inside itself, so the order page is looked up among
    // its children.
    auto* order = purchase->findChild<XBoardOrderPage*>();
    ASSERT_NE(order, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return settled(order->dataPage()); }));
    // The first payment method is chosen on its own. The test moves to the second, which has a fee
    // and is paid by QR code.
    EXPECT_EQ(order->selectedMethod(), QStringLiteral("1"));
    order->chooseMethod(QStringLiteral("2"));
    auto* fee = find<vantor_ui::TextLabel>(order, QStringLiteral("xboard-order-fee"));
    ASSERT_NE(fee, nullptr);
    EXPECT_EQ(fee->text(), QStringLiteral("USD 0.14")) << "1.5 % of 2.70 and a fixed 0.10";
    order->pay();
    // The payment may be known while the page is still loading, so both are awaited before the
    // painted code is looked up.
    ASSERT_TRUE(pumpUntil([&] { return order->payment().has_value() && !order->dataPage()->loading(); }));
    EXPECT_EQ(order->payment()->type, 0);
    auto* qr = find<ui::QrCodeView>(order, QStringLiteral("xboard-payment-qr"));
    ASSERT_NE(qr, nullptr);
    EXPECT_TRUE(qr->showsCode());
    EXPECT_TRUE(opened.empty()) << "a QR payment opens no browser";
#if KOLVEN_HAVE_ZXING
    // A fixed size gives the reader the same picture whatever room the layout left for the code.
    qr->resize(240, 240);
    EXPECT_EQ(readQr(qr), *order->payment()->data);
#endif

    // The panel marks it paid after a few status checks; the success shows once.
    for (int i = 0; i < 4 && !order->showsSuccess(); ++i) {
        // Checks are made by hand here, so the fake clock need not move. Each must finish before
        // the next starts, and at most four are tried so that an order never marked as paid ends
        // the loop.
        order->checkPayment();
        ASSERT_TRUE(pumpUntil([&] { return !order->dataPage()->loading(); }));
    }
    EXPECT_TRUE(order->showsSuccess());
    EXPECT_NE(find<QWidget>(order, QStringLiteral("xboard-payment-success")), nullptr);
    EXPECT_EQ(world.controller->subscription()->planId, 1) << "the subscription follows the paid order";
    order->showOrderDetails();
    EXPECT_FALSE(order->showsSuccess());

    auto* orders = new XBoardOrdersPage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return settled(orders->dataPage()); }));
    const Json& listed = orders->dataPage()->data()->at("orders");
    ASSERT_EQ(listed.size(), 1u);
    // Status 3 is the one that reads as completed, and the row's accessible name below has to say
    // so in words.
    EXPECT_EQ(listed[0]["status"], 3);
    auto* row = find<QWidget>(orders, QStringLiteral("xboard-order-row"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->accessibleName().contains(textsOf(orders).xboardCompleted())) << row->accessibleName().toStdString();
}

// Upload and download count together against the allowance: 50 and 45 of 100 make 95 %, which is
// past the limit. An allowance of zero gives no share to compare and no offer, and neither does a
// missing subscription.
TEST(XBoardTrafficReset, OfferedOnlyPastNinetyPercentOfTheAllowance)
{
    const auto used = [](std::int64_t up, std::int64_t down, std::int64_t total) {
        XBoardSubscription s;
        s.upload = up;
        s.download = down;
        s.transferEnable = total;
        return shouldShowXBoardTrafficReset(s);
    };
    EXPECT_TRUE(used(50, 45, 100));
    EXPECT_FALSE(used(45, 45, 100)) << "exactly 90 % is not enough";
    EXPECT_TRUE(used(200, 0, 100)) << "more than the allowance";
    EXPECT_FALSE(used(5, 5, 0));
    EXPECT_FALSE(shouldShowXBoardTrafficReset(std::nullopt));
}

TEST_F(XBoardCommerceTest, ThePlanPurchaseSheetRenewsThePlanHeldOrSaysWhyItCannot)
{
    // Each row names an account, three options for the sheet and what it must end up showing. A
    // null period means that no purchase page is expected. The options are passed on in this same
    // order when the sheet is built.
    struct Case {
        const char* email;
        bool reset;
        bool shopWhenUnavailable;
        bool skipExpiredRenewal;
        const char* shown;
        const char* period;
    };
    const Case cases[] = {
        // The plan held, at its first period; a reset package only as a reset.
        {DemoPanel::kDemoEmail, false, true, true, "purchase", "month_price"},
        {DemoPanel::kEndingEmail, true, false, false, "purchase", "reset_price"},
        // No plan: nothing to renew, or the shop in its place.
        {DemoPanel::kFreshEmail, false, false, false, "unavailable", nullptr},
        {DemoPanel::kFreshEmail, true, false, false, "unavailable", nullptr},
        {DemoPanel::kFreshEmail, false, true, true, "shop", nullptr},
        // An ended plan: no reset package, the plan details lead to the shop, the guidance still
        // renews it.
        {DemoPanel::kExpiredEmail, true, false, false, "unavailable", nullptr},
        {DemoPanel::kExpiredEmail, false, true, true, "shop", nullptr},
        {DemoPanel::kExpiredEmail, false, false, false, "purchase", "month_price"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.email) + (c.reset ? " reset" : " renew"));
        blockOn(world.controller->login(QString::fromLatin1(c.email), DemoPanel::kDemoPassword, false));
        QWidget window;
        auto* sheet = new XBoardPlanPurchaseSheet(
            *container, {world.controller, c.reset, c.shopWhenUnavailable, c.skipExpiredRenewal}, &window);
        // Rows that end without a purchase page are not held to this first state.
        if (c.period)
            EXPECT_EQ(sheet->shown(), QStringLiteral("loading")) << "the first frame waits for the panel";
        ASSERT_TRUE(pumpUntil([&] { return !sheet->loading(); }));
        EXPECT_EQ(sheet->shown(), QString::fromLatin1(c.shown));
        // The period must be absent, not just empty, when nothing can be bought.
        EXPECT_EQ(sheet->period(), c.period ? std::optional<QString>(QString::fromLatin1(c.period)) : std::nullopt);
        if (c.period) {
            auto* purchase = sheet->findChild<XBoardPurchasePage*>();
            ASSERT_NE(purchase, nullptr);
            EXPECT_EQ(purchase->period(), QString::fromLatin1(c.period));
        }
        // The reason differs between a reset and a renewal, but both leave the user a way on to
        // the shop and to support.
        if (QString::fromLatin1(c.shown) == QLatin1String("unavailable")) {
            auto* text = find<vantor_ui::TextLabel>(sheet, QStringLiteral("xboard-plan-unavailable"));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), c.reset ? textsOf(sheet).xboardResetUnavailable() : textsOf(sheet).xboardRenewUnavailable());
            EXPECT_NE(find<QWidget>(sheet, QStringLiteral("xboard-plan-unavailable-shop")), nullptr);
            EXPECT_NE(find<QWidget>(sheet, QStringLiteral("xboard-plan-unavailable-support")), nullptr);
        }
        // The next row signs in with another account and must not find this one's session.
        blockOn(world.controller->logout());
    }
}

TEST_F(XBoardCommerceTest, ThePlanPurchaseSheetRetriesAFailedLookupWhole)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    // The controller still believes it is signed in while the panel has dropped the session, so
    // the sheet's lookup is refused.
    world.demo->expireSessions();
    QWidget window;
    // These options would lead to the shop if the account simply had no plan to renew, which makes
    // them the ones that can tell a failed lookup from an empty one.
    auto* sheet = new XBoardPlanPurchaseSheet(*container, {world.controller, false, true, true}, &window);
    ASSERT_TRUE(pumpUntil([&] { return !sheet->loading(); }));
    EXPECT_EQ(sheet->shown(), QStringLiteral("error")) << "a failure is no reason to show the shop";
    EXPECT_NE(find<QWidget>(sheet, QStringLiteral("xboard-retry")), nullptr);
}

TEST_F(XBoardCommerceTest, AnOpenOrderBlocksTheNextAndAPaymentPageOpensInTheBrowser)
{
    blockOn(world.controller->login(DemoPanel::kFreshEmail, DemoPanel::kDemoPassword, false));
    // The first order is made straight on the panel, so the purchase page has no knowledge of it
    // and learns of it only when it tries to order.
    const QString first = QString::fromStdString(
        world.call(QStringLiteral("user/order/save"), Json{{"plan_id", 1}, {"period", "month_price"}}).get<std::string>());
    QWidget window;
    const Json lite = world.call(QStringLiteral("user/plan/fetch"))[0];
    auto* purchase = new XBoardPurchasePage(*container, lite, QStringLiteral("year_price"), QStringLiteral("USD"),
                                            world.controller, &window);
    purchase->purchase();
    // The press makes no order; what comes back is the list of orders in the way.
    ASSERT_TRUE(pumpUntil([&] { return !purchase->blockingOrders().empty(); }));
    EXPECT_FALSE(purchase->tradeNo());
    EXPECT_FALSE(purchase->errorText()) << "the blocking-order banner explains the refusal";
    auto* banner = find<QWidget>(purchase, QStringLiteral("xboard-blocking-orders"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->accessibleName(), textsOf(purchase).xboardUnpaidOrderExists());

    auto* order = new XBoardOrderPage(*container, first, QStringLiteral("USD"), true, &window);
    ASSERT_TRUE(pumpUntil([&] { return settled(order->dataPage()); }));
    // No method is chosen first, so the order is paid with the one the page selects itself. That
    // one answers with an address, type 1, where the QR payment had type 0.
    order->pay();
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front().scheme(), QStringLiteral("https"));
    // The address ends in the trade number, which shows that the page opened belongs to this
    // order.
    EXPECT_EQ(opened.front().toString(), world.origin + QStringLiteral("/pay/") + first);
    EXPECT_EQ(order->payment()->type, 1);
}

TEST_F(XBoardCommerceTest, TheStatusWatchChecksEveryFiveSecondsWhileShownAndStopsWithThePage)
{
    blockOn(world.controller->login(DemoPanel::kFreshEmail, DemoPanel::kDemoPassword, false));
    // Makes an order and checks it out without any page, so the status checks counted later come
    // from the page under test. Returns the trade number.
    const auto checkedOut = [&] {
        const Json tradeNo = world.call(QStringLiteral("user/order/save"), Json{{"plan_id", 1}, {"period", "month_price"}});
        (void)blockOn(world.controller->request(QStringLiteral("user/order/checkout"), Json{{"trade_no", tradeNo}, {"method", 2}}));
        return QString::fromStdString(tradeNo.get<std::string>());
    };
    const auto polls = [&](const QString& tradeNo) {
        for (const auto& o : world.demo->state()["orders"])
            if (o["trade_no"] == tradeNo.toStdString())
                return o["polls"].get<int>();
        // No real count is negative, so an order that is not found fails the comparisons with 1
        // and 2 in place of passing as unchecked.
        return -100;
    };
    QWidget window;
    const QString watched = checkedOut();
    auto* order = new XBoardOrderPage(*container, watched, QStringLiteral("USD"), false, &window);
    ASSERT_TRUE(pumpUntil([&] { return settled(order->dataPage()); }));
    ASSERT_EQ(polls(watched), 1) << "the load's own check";
    // The timer runs on the fake clock while the answers need the event loop. The clock is moved
    // first, then the loop is given 100 milliseconds to carry out anything that fell due. The 100
    // fake milliseconds added below complete the five seconds.
    world.clock.advance(runtime::Millis(4900));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(polls(watched), 1) << "never faster than every five seconds";
    world.clock.advance(runtime::Millis(100));
    ASSERT_TRUE(pumpUntil([&] { return polls(watched) == 2 && !order->dataPage()->loading(); }));
    EXPECT_FALSE(order->showsSuccess());
    // The next check is timed from the end of this one.
    for (int second = 0; second < 12 && !order->showsSuccess(); ++second) {
        // The clock moves in steps of one second, with the loop run in between, because the next
        // wait only begins once an answer has arrived. Twelve seconds leave room for two more
        // checks at five-second distance.
        world.clock.advance(runtime::Millis(1000));
        pumpUntil([] { return false; }, 60);
    }
    // Success may show while the page is still loading; the load is allowed to end before the page
    // is deleted.
    ASSERT_TRUE(pumpUntil([&] { return order->showsSuccess() && !order->dataPage()->loading(); }));

    // Another open order: its page goes, and so do its checks.
    const QString left = checkedOut();
    delete order;
    order = new XBoardOrderPage(*container, left, QStringLiteral("USD"), false, &window);
    ASSERT_TRUE(pumpUntil([&] { return settled(order->dataPage()); }));
    // The new page has made the one check that belongs to its load, which is the count the last
    // line compares with.
    ASSERT_EQ(polls(left), 1);
    delete order;
    // Thirty seconds would hold six checks if the timer had outlived its page.
    world.clock.advance(runtime::Millis(30000));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(polls(left), 1);
}

TEST_F(XBoardCommerceTest, TheOrdersListPagesByTenFromOneFetch)
{
    blockOn(world.controller->login(DemoPanel::kShopperEmail, DemoPanel::kDemoPassword, false));
    // Each order is cancelled at once because an open one would block the next. Together with the
    // thirteen already there this makes 25, so pages of 10, 10 and 5.
    for (int i = 0; i < 12; ++i) {
        const Json tradeNo = world.call(QStringLiteral("user/order/save"), Json{{"plan_id", 1}, {"period", "month_price"}});
        world.call(QStringLiteral("user/order/cancel"), Json{{"trade_no", tradeNo}});
    }
    QWidget window;
    auto* orders = new XBoardOrdersPage(*container, &window);
    XBoardDataPage* page = orders->dataPage();
    ASSERT_TRUE(pumpUntil([&] { return settled(page); }));
    ASSERT_FALSE(page->error()) << page->error()->toStdString();
    EXPECT_EQ(page->data()->at("orders").size(), 10u) << "thirteen seeded, twelve made";
    EXPECT_NE(find<QWidget>(orders, QStringLiteral("xboard-next-page")), nullptr);
    EXPECT_EQ(find<QWidget>(orders, QStringLiteral("xboard-previous-page")), nullptr);
    (void)page->reload(3);
    // The page number is awaited too, since the first page's data alone already counts as settled.
    ASSERT_TRUE(pumpUntil([&] { return settled(page) && page->page() == 3; }));
    EXPECT_EQ(page->data()->at("orders").size(), 5u);
    // The last page offers only the way back, as the first offered only the way on.
    EXPECT_EQ(find<QWidget>(orders, QStringLiteral("xboard-next-page")), nullptr);
    EXPECT_NE(find<QWidget>(orders, QStringLiteral("xboard-previous-page")), nullptr);
}

TEST_F(XBoardCommerceTest, TheInvitePageGeneratesACodeAndCopiesIt)
{
    blockOn(world.controller->login(DemoPanel::kFreshEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    auto* invite = new XBoardInvitePage(*container, &window);
    XBoardDataPage* page = invite->dataPage();
    ASSERT_TRUE(pumpUntil([&] { return settled(page); }));
    EXPECT_TRUE(page->data()->at("code").is_null());
    EXPECT_EQ(page->data()->at("rate"), 10);
    invite->generate();
    // The page was settled before the press, so the wait also asks for the code itself.
    ASSERT_TRUE(pumpUntil([&] { return settled(page) && page->data()->at("code").is_string(); }));
    const QString code = QString::fromStdString(page->data()->at("code").get<std::string>());
    auto* shown = find<vantor_ui::TextLabel>(invite, QStringLiteral("xboard-invite-code"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), code);

    // Falls back to the bare code when the configured website yields no link, so the copy is
    // tested either way.
    const QString link = xboardInviteLink(world.controller->config().website, code).value_or(code);
    invite->copy(link);
    ASSERT_TRUE(pumpUntil([&] { return invite->copied(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    // The confirmation is timed by the fake clock, so 2100 milliseconds pass without waiting.
    world.clock.advance(runtime::Millis(2100));
    EXPECT_FALSE(invite->copied()) << "the confirmation goes after two seconds";
}

// Narrow panel pages in Russian and Japanese cut and break no text: the invitation's button and
// its commission labels (a label beside a short figure keeps its words whole), and the shop's plan
// cards, as tall as their wrapped descriptions.
TEST_F(XBoardCommerceTest, NarrowPanelPagesCutAndBreakNoText)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    struct Case {
        const char* page;
        const char* locale;
    };
    for (const Case c : {Case{"invite", "ru"}, Case{"invite", "ja"}, Case{"shop", "ru"}, Case{"shop", "ja"}}) {
        SCOPED_TRACE(std::string(c.page) + " in " + c.locale);
        // Loaded before the page is built, so its labels are made and measured in this language.
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QString::fromLatin1(c.locale)));
        QWidget window;
        window.resize(390, 800);
        QWidget* shown = nullptr;
        XBoardDataPage* page = nullptr;
        if (std::string_view(c.page) == "invite") {
            auto* invite = new XBoardInvitePage(*container, &window);
            shown = invite;
            page = invite->dataPage();
            ASSERT_TRUE(pumpUntil([&] { return settled(page); }));
            // Without a code the page would lack the parts that show one, so one is made first if
            // the account has none.
            if (page->data()->at("code").is_null()) {
                invite->generate();
                ASSERT_TRUE(pumpUntil([&] { return settled(page) && page->data()->at("code").is_string(); }));
            }
        } else {
            auto* shop = new XBoardShopPage(*container, &window);
            shown = shop;
            page = shop->dataPage();
        }
        shown->resize(window.size());
        // The label loop below asks isVisible, which is true only in a window that has been shown.
        window.show();
        ASSERT_TRUE(pumpUntil([&] { return settled(page); }));
        pumpUntil([] { return false; }, 100);
        {
            // Has to exist before the window is painted, because shortened texts are noted while
            // they are drawn. Each one noted is reported as a failure of its own.
            const vantor_ui::ElisionRecord cuts;
            QImage picture(window.size(), QImage::Format_ARGB32_Premultiplied);
            window.render(&picture);
            for (const vantor_ui::Elision& cut : cuts.elisions())
                ADD_FAILURE() << "cut: " << cut.text.toStdString();
        }
        int checked = 0;
        // Hidden and empty labels are passed over, and so are those whose text fits as it stands;
        // what is left are the labels that have to wrap.
        for (auto* label : shown->findChildren<vantor_ui::TextLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty() || label->fits())
                continue;
            // Joining the lines with spaces gives back the original text only if each break fell
            // between words. A word split into two lines would gain a space and no longer match.
            const QStringList lines = label->linesAt(label->width());
            // Japanese breaks between any two characters; elsewhere only between words.
            if (std::string_view(c.locale) != "ja")
                EXPECT_EQ(lines.join(u' ').simplified(), label->text().simplified())
                    << "a word broken: " << lines.join(u'|').toStdString();
            // A label whose height depends on its width must have been given at least the height
            // its lines need, or the last ones would be cut off.
            if (label->hasHeightForWidth())
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString() << " has less room than its lines";
            ++checked;
        }
        // Without a minimum the loop would pass on a page that showed no wrapped labels at all.
        EXPECT_GE(checked, 6);
    }
    // The language is shared by the process, so later tests would otherwise run in Japanese.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
}

TEST(XBoardInvite, LinksAndCommissions)
{
    const auto t = english();
    // In the code, a space becomes a plus and the ampersand is escaped, as it would otherwise end
    // the parameter. The route goes behind the website's address, so a query already there stays
    // in front of the # sign.
    EXPECT_EQ(xboardInviteLink(QStringLiteral("https://panel.example"), QStringLiteral("a b&c")),
              QStringLiteral("https://panel.example/#/register?code=a+b%26c"));
    EXPECT_EQ(xboardInviteLink(QStringLiteral("https://panel.example/shop?x=1"), QStringLiteral("K1")),
              QStringLiteral("https://panel.example/shop?x=1#/register?code=K1"));
    // A website without https, or none at all, gives no link.
    EXPECT_FALSE(xboardInviteLink(QStringLiteral("http://panel.example"), QStringLiteral("K1")));
    EXPECT_FALSE(xboardInviteLink(QString(), QStringLiteral("K1")));
    // Commissions keep their two decimals even when these are zero, unlike plan prices. Without a
    // currency the number stands alone, and a missing amount reads as no data, not as zero.
    EXPECT_EQ(xboardCommission(t, Json(1500), QStringLiteral("CNY")), QStringLiteral("¥15.00"));
    EXPECT_EQ(xboardCommission(t, Json("250"), QString()), QStringLiteral("2.50"));
    EXPECT_EQ(xboardCommission(t, Json(), QStringLiteral("USD")), t.noData());
}


TEST_F(XBoardCommerceTest, TheCancelQuestionOfAnOrderBesideTheSidebarStandsOverTheWholeWindow)
{
    blockOn(world.controller->login(DemoPanel::kFreshEmail, DemoPanel::kDemoPassword, false));
    const QString first = QString::fromStdString(
        world.call(QStringLiteral("user/order/save"), Json{{"plan_id", 1}, {"period", "month_price"}}).get<std::string>());
    vantor_ui::testing::RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 800));
    vantor_ui::testing::WidePages wide(w);
    // The order as the orders list opens it: on the pages beside the sidebar, in no form.
    auto* order = new XBoardOrderPage(*container, first, QStringLiteral("USD"), true, wide.page());
    ASSERT_TRUE(pumpUntil([&] { return settled(order->dataPage()); }));
    // This only raises the question; the order is cancelled by an answer, which the test does not
    // give.
    order->cancelOrder();
    // The window is settled inside the condition so that the opening of the question moves on with
    // each try.
    EXPECT_TRUE(pumpUntil([&] {
        w.settle();
        return wide.alertOverTheWholeWindow();
    }));
    // The question is closed before the window and its pages are torn down.
    wide.dismiss();
}

} // namespace
} // namespace kolven::views::xboard
