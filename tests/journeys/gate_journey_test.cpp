// The panel gate as a new user meets it: sign in (a wrong password first), the home, nodes,
// notices and account pages, password change and sign-out, and a session the panel ends.
#include "journey_fixture.h"

#include <QDir>

namespace kolven::journeys {

namespace {

// The session files the panel client keeps in the data directory.
QStringList sessionFiles(const JourneyHome& home)
{
    return QDir(home.dataDir() + QStringLiteral("/xboard-credentials")).entryList(QDir::Files);
}

} // namespace

TEST_F(Journey, SignsInWorksThroughThePanelPagesAndSignsOut)
{
    // The user's language is French: the gate speaks it, failures included.
    // (The message facade answers in the language loaded last: French from here on.)
    const QString english = texts().xboardCredentialsError();
    const auto t = texts(QStringLiteral("fr"));
    ASSERT_NE(t.xboardCredentialsError(), english);
    {
        auto app = start({}, QStringLiteral("fr_FR"));
        ASSERT_TRUE(app->shown(t.xboardLogin(), 20000));
        ASSERT_TRUE(app->fill(t.xboardEmail(), QStringLiteral("demo@kolven.test")));
        ASSERT_TRUE(app->fill(t.password(), QStringLiteral("not-the-password")));
        ASSERT_TRUE(app->settled());
        ASSERT_TRUE(app->click(t.xboardLogin()));
        EXPECT_TRUE(app->shown(t.xboardCredentialsError()));
        EXPECT_TRUE(sessionFiles(home).isEmpty());

        // The right password, typed over the wrong one.
        ASSERT_TRUE(app->click(t.password()));
        ASSERT_TRUE(app->key(QStringLiteral("A"), true));
        ASSERT_TRUE(app->type(QStringLiteral("kolven-demo")));
        ASSERT_TRUE(app->key(QStringLiteral("Return")));

        // Home: the plan card with its traffic and expiry.
        ASSERT_TRUE(app->shown(t.updateNodes(), 20000));
        EXPECT_TRUE(app->shown(QStringLiteral("Pro")));
        EXPECT_TRUE(app->shown(QStringLiteral(" / 200.00 GB"), 8000, true));
        // The days left of the plan, whatever their number.
        const QString daysLeft = t.xboardPlanDaysLeft(7);
        EXPECT_TRUE(app->shown(daysLeft.left(daysLeft.indexOf(QLatin1Char('7'))), 8000, true));
        EXPECT_FALSE(sessionFiles(home).isEmpty());

        // Sign-out asks, then returns to the sign-in page and forgets the session.
        ASSERT_TRUE(signOut(*app, t));
        // A quit at once, while the sign-out still removes the panel's profile.
        ASSERT_TRUE(app->quit());
        EXPECT_TRUE(sessionFiles(home).isEmpty()) << sessionFiles(home).join(QLatin1Char(' ')).toStdString();
    }
    // A fresh start shows the sign-in page again.
    auto again = start({}, QStringLiteral("fr_FR"));
    ASSERT_TRUE(again->shown(t.xboardLogin(), 20000));
    EXPECT_TRUE(again->gone(t.updateNodes(), 0));
    ASSERT_TRUE(again->fill(t.xboardEmail(), QStringLiteral("demo@kolven.test")));
    ASSERT_TRUE(again->fill(t.password(), QStringLiteral("kolven-demo")));
    ASSERT_TRUE(again->settled());
    ASSERT_TRUE(again->click(t.xboardLogin()));
    EXPECT_TRUE(again->shown(t.updateNodes(), 20000));
}

TEST_F(Journey, TheNoticesPageListsEachNoticeWithItsBody)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    // Notices not seen yet mark the bar's action; reading the list clears the mark.
    ASSERT_TRUE(app->click(t.xboardUnreadNotices()));
    EXPECT_TRUE(app->shown(QStringLiteral("Node list"), 8000));
    EXPECT_TRUE(app->shown(QStringLiteral("Welcome to the KOLVEN demo")));
    EXPECT_TRUE(app->shown(QStringLiteral("Maintenance on Sunday")));
    // The panel's HTML is shown as text with its list, never as markup.
    EXPECT_TRUE(app->shown(QStringLiteral("between 02:00 and 03:00"), 8000, true));
    EXPECT_TRUE(app->shown(QStringLiteral("The Hong Kong nodes restart"), 2000, true));
    EXPECT_TRUE(app->shown(QStringLiteral("No action is needed."), 2000));
    EXPECT_TRUE(app->gone(QStringLiteral("<strong>"), 0, true));
    EXPECT_TRUE(app->gone(QStringLiteral("<li>"), 0, true));
    // Escape steps back to the home.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    EXPECT_TRUE(app->gone(QStringLiteral("Welcome to the KOLVEN demo"), 4000));
    EXPECT_TRUE(app->shown(t.xboardNotices(), 8000));
    EXPECT_TRUE(app->gone(t.xboardUnreadNotices(), 2000));
}

TEST_F(Journey, TheNodesPageOpenedRightAfterSignInFillsWithTheGroups)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(app->click(t.nodeList()));
    EXPECT_TRUE(app->gone(t.xboardNoUsableNodes(), 20000));
    // The panel's primary group, and a node picked there reaches the running core.
    ASSERT_TRUE(app->shown(QStringLiteral("KOLVEN Demo"), 10000));
    ASSERT_TRUE(app->click(t.dashboard()));
    ASSERT_TRUE(app->click(t.start(), 0, 20000));
    ASSERT_TRUE(app->shown(t.stop(), 20000));
    ASSERT_TRUE(app->click(t.nodeList()));
    ASSERT_TRUE(app->click(QStringLiteral("Japan 01"), 0, 10000));
    EXPECT_TRUE(app->logShows("sim: KOLVEN Demo now uses Japan 01", 5000)) << app->log().toStdString();
}

TEST_F(Journey, ThePasswordChangesAtThePanel)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(app->click(t.xboardGeneralSettings()));
    // The password is changed from the account's details.
    ASSERT_TRUE(app->click(t.xboardMyAccount()));
    ASSERT_TRUE(app->click(t.xboardChangePassword()));
    ASSERT_TRUE(app->fill(t.xboardOldPassword(), QStringLiteral("kolven-demo")));
    ASSERT_TRUE(app->fill(t.xboardNewPassword(), QStringLiteral("kolven-demo-2")));
    ASSERT_TRUE(app->fill(t.xboardConfirmPassword(), QStringLiteral("kolven-demo-2")));
    ASSERT_TRUE(app->click(t.xboardSavePasswordChange()));
    EXPECT_TRUE(app->shown(t.xboardPasswordChanged(), 10000));
}

TEST_F(Journey, ASessionThePanelEndsClosesThePagesAndShowsSignIn)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(app->click(t.xboardGeneralSettings()));
    ASSERT_TRUE(app->shown(t.xboardLogout()));
    panel->command("expire");
    // The next call asks the panel, which no longer knows the session: the pages close and the
    // sign-in page shows.
    ASSERT_TRUE(app->click(t.dashboard()));
    // One press, even while the sign-in's first sync still runs: it waits for that sync to end.
    ASSERT_TRUE(app->click(t.updateNodes()));
    ASSERT_TRUE(app->shown(t.xboardLogin(), 20000));
    EXPECT_TRUE(app->gone(t.xboardLogout(), 2000));
    EXPECT_TRUE(app->gone(t.updateNodes(), 2000));
}

} // namespace kolven::journeys
