// The window's ways in: beside the pages, the sidebar's "Contact support" opens live support on
// the page the user is on, which stays where it was once the chat closes.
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

} // namespace kolven::journeys
