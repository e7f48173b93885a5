// Live support in the real web engine: the chat opens from the home and loads the desk's chat,
// and with the page closed an agent's answer arrives as the card that opens the conversation
// again.
#include "journey_fixture.h"

namespace kolven::journeys {

TEST_F(Journey, SupportOpensTheDesksChatAndAnAnswerWithThePageClosedIsAnnounced)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(app->click(t.xboardSupport()));
    ASSERT_TRUE(app->shown(t.xboardSupport()));
    // The host page framed the desk's chat and the chat said it is loaded.
    ASSERT_TRUE(app->gone(t.xboardSupportLoading(), 30000)) << app->log().toStdString();
    EXPECT_FALSE(app->shown(t.xboardSupportUnavailable(), 500));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("support-chat.png"))));

    // Closed: the chat runs on hidden and announces the agent's answer beside the headset.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.xboardSupportLoading(), 2000));
    panel->command("reply Your connection is fixed now");
    ASSERT_TRUE(app->shown(QStringLiteral("Mira"), 20000));
    // A preview tells only the first five characters of what the agent wrote.
    EXPECT_TRUE(app->shown(QStringLiteral("Your ...")));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("support-reply-card.png"))));

    // The card opens the same conversation, and the card has gone.
    ASSERT_TRUE(app->click(QStringLiteral("Mira")));
    ASSERT_TRUE(app->shown(t.xboardSupport()));
    EXPECT_TRUE(app->gone(QStringLiteral("Your ..."), 5000));
}

} // namespace kolven::journeys
