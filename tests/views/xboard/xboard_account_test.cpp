// The account page against the simulated panel: its two grouped sections and the bar's sign-out,
// the details of a plan and of an account without one, the password form's checks and its
// answer from the panel, sign-out refused while a refresh runs, and the refresh notice in each
// state of the controller.
#include "xboard_screen_world.h"

#include "l10n/app_localizations.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/routes_fixture.h"
#include "views/xboard/xboard_account_page.h"
#include "views/xboard/xboard_pages.h"
#include "views/xboard/xboard_texts.h"
#include "xboard/xboard_providers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kolven::views::xboard {
namespace {

using kolven::runtime::blockOn;
using kolven::xboard::testing::DemoPanel;
using kolven::xboard::testing::pumpUntil;
using kolven::xboard::testing::SimWorld;

struct XBoardAccountTest : testing::XBoardScreenWorld {
    void signIn(const char* email = DemoPanel::kDemoEmail)
    {
        blockOn(world.controller->login(QString::fromLatin1(email), DemoPanel::kDemoPassword, false));
        ASSERT_TRUE(world.controller->session());
    }
};

// The object names of the grouped rows below a widget, in the order they stand.
QStringList rowNames(QWidget* root)
{
    QStringList out;
    for (auto* row : root->findChildren<vantor_ui::DecorationListItem*>()) {
        QWidget* named = row;
        while (named && named->objectName().isEmpty() && named != root)
            named = named->parentWidget();
        if (named && named != root)
            out << named->objectName();
    }
    return out;
}

TEST_F(XBoardAccountTest, ThePageGroupsTheAccountAndTheSettingsAndSignsOutFromTheBar)
{
    signIn();
    QWidget window;
    window.resize(900, 720);
    auto* page = new XBoardAccountPage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return page->scaffold() && page->findChild<QWidget*>("xboard-account-details"); }));
    EXPECT_EQ(page->scaffold()->title(), QStringLiteral("General settings"));
    // The demo panel names a Telegram group and its website, and no support desk.
    EXPECT_EQ(rowNames(page), (QStringList{"xboard-account-details", "xboard-account-orders", "xboard-account-invite",
                                           "settings-language", "settings-theme", "settings-general",
                                           "xboard-account-telegram", "xboard-account-website"}));
    // The sign-out pill stands in the bar, not in the list.
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<XBoardLogoutItem*>() != nullptr; }));
    auto* logout = page->findChild<XBoardLogoutItem*>();
    EXPECT_TRUE(logout->compact());
    EXPECT_TRUE(logout->enabledNow());
}

TEST_F(XBoardAccountTest, TheDetailsShowThePlanAndSayNoDataWithoutOne)
{
    const auto t = textsOf(nullptr);
    struct Case {
        const char* email;
        std::function<void(const QStringList&)> check;
    };
    const Case cases[] = {
        {DemoPanel::kDemoEmail,
         [&](const QStringList& v) {
             EXPECT_EQ(v[0], QString::fromLatin1(DemoPanel::kDemoEmail));
             EXPECT_EQ(v[1], QStringLiteral("Pro"));
             EXPECT_EQ(v[2], QStringLiteral("37.59 GB / 200.00 GB"));
             EXPECT_EQ(v[3].size(), 16) << "YYYY-MM-DD HH:MM: " << v[3].toStdString();
             // 23 days and some hours left count as 24 (23 once the clock passes the hours).
             EXPECT_TRUE(v[4] == t.xboardDays(24) || v[4] == t.xboardDays(23)) << v[4].toStdString();
             EXPECT_EQ(v[5].size(), 16);
         }},
        {DemoPanel::kFreshEmail,
         [&](const QStringList& v) {
             EXPECT_EQ(v[1], t.noData());
             EXPECT_EQ(v[2], QStringLiteral("0.0 MB / 0.0 MB"));
             EXPECT_EQ(v[3], t.xboardNoExpiry());
             EXPECT_EQ(v[4], t.noData()) << "no plan: no time left to tell";
             EXPECT_EQ(v[5], t.xboardResetNotScheduled());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        signIn(c.email);
        QWidget window;
        auto* details = new XBoardAccountDetailsPage(*container, world.controller, &window);
        const QStringList values = details->values();
        ASSERT_EQ(values.size(), 6);
        c.check(values);
        EXPECT_FALSE(details->offersReset());
        blockOn(world.controller->logout());
    }
}

TEST(XBoardAccountBytes, MegabytesBelowAGibibyteElseGigabytes)
{
    EXPECT_EQ(xboardAccountBytes(0), QStringLiteral("0.0 MB"));
    EXPECT_EQ(xboardAccountBytes(1073741823), QStringLiteral("1024.0 MB"));
    EXPECT_EQ(xboardAccountBytes(1073741824), QStringLiteral("1.00 GB"));
}

TEST_F(XBoardAccountTest, ThePasswordFormChecksFirstSendsOnceAndSaysWhatThePanelAnswered)
{
    signIn();
    const auto t = textsOf(nullptr);
    QWidget window;
    auto* form = new XBoardChangePasswordForm(world.controller, world.controller->session(), &window);
    // Eight characters outside the basic plane are sixteen UTF-16 units; seven do not pass.
    const QString eightWide = QString::fromUcs4(std::u32string(8, U'\U0001F600').c_str());
    const QString sevenWide = QString::fromUcs4(std::u32string(7, U'\U0001F600').c_str());
    struct Case {
        QString current, next, confirm;
        QString error;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("kolven-demo-2"), QStringLiteral("kolven-demo-2"), t.xboardOldPasswordRequired()},
        {QStringLiteral("x"), QStringLiteral("1234567"), QStringLiteral("1234567"), t.xboardPasswordLength()},
        {QStringLiteral("x"), sevenWide, sevenWide, t.xboardPasswordLength()},
        {QStringLiteral("x"), eightWide, eightWide + QStringLiteral("!"), t.xboardPasswordMismatch()},
        // Not trimmed: a blank after the new password makes it another one.
        {QStringLiteral("x"), QStringLiteral("kolven-demo-2"), QStringLiteral("kolven-demo-2 "), t.xboardPasswordMismatch()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        form->currentPassword()->setText(c.current);
        form->newPassword()->setText(c.next);
        form->confirmPassword()->setText(c.confirm);
        form->submit();
        EXPECT_FALSE(form->busy()) << "nothing is sent";
        ASSERT_TRUE(form->error());
        EXPECT_EQ(*form->error(), c.error);
    }

    // A wrong current password: the panel refuses, the form says so and stays.
    form->currentPassword()->setText(QStringLiteral("not-the-password"));
    form->newPassword()->setText(eightWide);
    form->confirmPassword()->setText(eightWide);
    form->submit();
    EXPECT_TRUE(form->busy());
    EXPECT_FALSE(form->error()) << "cleared when it sends";
    form->submit();
    EXPECT_TRUE(world.controller->changingPassword()) << "the second press sends nothing more";
    ASSERT_TRUE(pumpUntil([&] { return !form->busy(); }));
    ASSERT_TRUE(form->error());
    EXPECT_EQ(*form->error(), t.xboardPasswordChangeFailed());
    EXPECT_TRUE(world.controller->session());

    // Another account signed in meanwhile: the form sends nothing for it.
    const auto before = world.controller->session();
    blockOn(world.controller->logout());
    signIn(DemoPanel::kFreshEmail);
    form->currentPassword()->setText(QString::fromLatin1(DemoPanel::kDemoPassword));
    form->submit();
    EXPECT_FALSE(form->busy());
    EXPECT_NE(world.controller->session(), before);
}

TEST_F(XBoardAccountTest, SignOutIsAskedAndDoesNothingWhileARefreshRuns)
{
    signIn();
    vantor_ui::testing::RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 900));
    vantor_ui::setRootNavigator(w.navigator);
    w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
    QWidget* home = w.navigator->currentRoute()->page();
    auto* item = new XBoardLogoutItem(world.controller, false, {}, home);
    item->show();
    const auto confirmDialog = [&]() -> vantor_ui::AlertDialog* {
        w.settle();
        auto* route = qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute());
        if (!route || !route->page())
            return nullptr;
        if (auto* dialog = qobject_cast<vantor_ui::AlertDialog*>(route->page()))
            return dialog;
        return route->page()->findChild<vantor_ui::AlertDialog*>();
    };

    item->logout();
    EXPECT_FALSE(item->enabledNow()) << "one question at a time";
    auto* dialog = confirmDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->args().actions.size(), 2u);
    EXPECT_EQ(dialog->args().actions[1]->accessibleName(), textsOf(nullptr).confirm());
    // A refresh starts while the question stands: confirming it signs nobody out.
    (void)world.controller->refresh();
    ASSERT_TRUE(world.controller->busy());
    QTest::mouseClick(dialog->args().actions.at(1), Qt::LeftButton);
    w.settle();
    ASSERT_TRUE(pumpUntil([&] { return !world.controller->busy(); }));
    EXPECT_TRUE(world.controller->session());
    ASSERT_TRUE(pumpUntil([&] { return item->enabledNow(); })) << "enabled again";

    item->logout();
    dialog = confirmDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->args().actions.at(1), Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(pumpUntil([&] { return !world.controller->session(); }));
    vantor_ui::setRootNavigator(nullptr);
}

TEST_F(XBoardAccountTest, TheSignOutQuestionStandsOverTheWholeWindowNotOnlyOverThePages)
{
    signIn();
    vantor_ui::testing::RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 900));
    vantor_ui::setRootNavigator(w.navigator);
    w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
    QWidget* home = w.navigator->currentRoute()->page();
    // On a wide window the pages have a navigator of their own, beside the sidebar.
    auto* pages = new vantor_ui::Navigator(home);
    pages->setGeometry(300, 0, 900, 900);
    pages->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
    pages->show();
    auto* item = new XBoardLogoutItem(world.controller, true, {}, pages->currentRoute()->page());
    item->show();

    item->logout();
    w.settle();
    EXPECT_NE(qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute()), nullptr);
    EXPECT_EQ(qobject_cast<vantor_ui::AlertRoute*>(pages->currentRoute()), nullptr);
    w.navigator->pop();
    w.settle();
    EXPECT_TRUE(pumpUntil([&] { return item->enabledNow(); }));
    EXPECT_TRUE(world.controller->session());
    vantor_ui::setRootNavigator(nullptr);
}

// ---- the refresh notice ----------------------------------------------------------------------

using kolven::xboard::testing::PanelWorld;
using kolven::xboard::testing::Reply;

TEST(XBoardRefreshNoticeTest, NothingThenThePillThenTheBannerAndNoRetryWithoutASession)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const auto t = textsOf(nullptr);
    PanelWorld w;
    w.servePanel();
    w.signIn();
    XBoardRefreshNotice notice;
    notice.update(w.controller);
    EXPECT_TRUE(notice.isHidden()) << "no failure";

    // The panel fails while the saved profile serves: the pill with Retry.
    w.panel.on(w.api("user/getSubscribe"), Reply::json(R"({"message": "down"})", 502));
    blockOn(w.controller->refresh());
    notice.update(w.controller);
    EXPECT_FALSE(notice.isHidden());
    EXPECT_TRUE(notice.showsPill());
    EXPECT_EQ(notice.text(), t.xboardUsingSavedNodes());
    EXPECT_TRUE(notice.offersRetry());
    EXPECT_TRUE(notice.retryEnabled());
    // A caller's own rule keeps it hidden whatever the controller holds.
    notice.update(w.controller, false);
    EXPECT_TRUE(notice.isHidden());

    // No saved nodes any more (the plan ended): the banner with the failure's text.
    w.panel.on(w.api("user/getSubscribe"), Reply::json(w.subscriptionAnswer(-10)));
    blockOn(w.controller->refresh());
    w.panel.on(w.api("user/getSubscribe"), Reply::json("{}", 503));
    blockOn(w.controller->refresh());
    notice.update(w.controller);
    EXPECT_FALSE(notice.showsPill());
    EXPECT_EQ(notice.text(), kolven::xboard::xboardFailureLabel(t, kolven::xboard::XBoardFailure::response));
    EXPECT_TRUE(notice.offersRetry());

    // Retry starts a refresh, which clears the failure at its start.
    notice.retry();
    EXPECT_TRUE(w.controller->busy());
    notice.update(w.controller);
    EXPECT_TRUE(notice.isHidden()) << "gone while the refresh runs";
    ASSERT_TRUE(pumpUntil([&] { return !w.controller->busy(); }));
    notice.update(w.controller);
    EXPECT_FALSE(notice.isHidden()) << "back: it failed again";

    // Signed out by the panel: the failure shows without a Retry.
    w.panel.on(w.api("user/getSubscribe"), Reply::json(R"({"message": "x"})", 401));
    blockOn(w.controller->refresh());
    ASSERT_FALSE(w.controller->session());
    notice.update(w.controller);
    EXPECT_FALSE(notice.isHidden());
    EXPECT_FALSE(notice.offersRetry());
}

} // namespace
} // namespace kolven::views::xboard
