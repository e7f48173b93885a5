// The window's ways in: beside the pages, the sidebar's "Contact support" opens live support on
// the page the user is on, which stays where it was once the chat closes; the requests screen
// opens from the home's connection figures once the user has put that card on the home.
#include "journey_fixture.h"

namespace kolven::journeys {

TEST_F(Journey, TheSidebarOpensSupportOnThePageTheUserIsOn)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(app->place(QRect(40, 40, 1200, 760)));

    // The node list has no support button of its own: the sidebar's entry is the one way there.
    ASSERT_TRUE(app->click(t.nodeList()));
    ASSERT_TRUE(app->shown(QStringLiteral("Hong Kong 01"), 20000));
    ASSERT_TRUE(app->click(t.xboardSupport()));
    ASSERT_TRUE(app->shown(t.xboardRefresh(), 20000)) << "the support form did not open";
    ASSERT_TRUE(app->gone(t.xboardSupportLoading(), 30000)) << app->log().toStdString();
    EXPECT_FALSE(app->shown(t.xboardSupportUnavailable(), 500));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("navigation-sidebar-support.png"))));

    // Closed, the node list is still the page shown.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.xboardRefresh(), 5000));
    EXPECT_TRUE(app->shown(QStringLiteral("Hong Kong 01")));
}

TEST_F(Journey, TheHomesConnectionFiguresOpenBothFeedsOfTheRequestsScreen)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(app->place(QRect(40, 40, 1200, 760)));

    // The panel's home starts without the card: the user adds it in the card editor.
    ASSERT_TRUE(app->click(t.editDashboard()));
    ASSERT_TRUE(app->click(t.add() + QLatin1Char(' ') + t.connectionStats()));
    ASSERT_TRUE(app->click(t.done()));
    // The panel's card counts connections and requests only.
    ASSERT_TRUE(app->shown(t.liveConnections()));
    EXPECT_TRUE(app->gone(t.dnsQueries(), 1000));

    // The proxy is not started: both feeds are empty, each saying so in its own words.
    ASSERT_TRUE(app->click(t.liveConnections()));
    ASSERT_TRUE(app->shown(t.running())) << "the live feed did not open";
    ASSERT_TRUE(app->shown(t.noConnectionsYet()));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("navigation-live-connections.png"))));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.running(), 5000));

    ASSERT_TRUE(app->click(t.recentRequests()));
    // The live feed would say it has no connections.
    ASSERT_TRUE(app->shown(t.noRequestsYet())) << "the recent feed did not open";
    EXPECT_FALSE(app->shown(t.noConnectionsYet(), 500));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    EXPECT_TRUE(app->gone(t.noRequestsYet(), 5000));
}

} // namespace kolven::journeys
