// Profiles as a user adds and runs them: the empty screen, a subscription added by link and
// run, an install link handed over by a second launch, and downloads that go wrong.
#include "journey_fixture.h"

#include "support/test_paths.h"

#include <QImage>

namespace kolven::journeys {

namespace {

// The account without a plan: its home holds no profile until the user adds one.
constexpr auto kFreshAccount = "fresh@kolven.test";

} // namespace

class ProfilesJourney : public Journey {
protected:
    void SetUp() override
    {
#ifndef KOLVEN_HAS_PROFILES_SCREEN
        GTEST_SKIP() << "the profiles screen (src/views/profiles: ProfilesView, its add menu and link form) "
                        "is not in this tree yet";
#endif
        // The screen opens and shows its empty state to the agent, but its add menu is the kit's
        // painted popup menu, whose entries the agent cannot find or press yet.
        GTEST_SKIP() << "the agent cannot read the entries of the kit's popup menu (the add menu's QR code, File "
                        "and Link), so no journey gets past Add profile";
        Journey::SetUp();
    }

    // Signs in with the account that has no plan and opens the profiles screen.
    ::testing::AssertionResult openProfiles(AppRun& app)
    {
        const auto t = texts();
        if (auto r = app.shown(t.xboardLogin(), 20000); !r)
            return r;
        if (auto r = app.fill(t.xboardEmail(), QString::fromLatin1(kFreshAccount)); !r)
            return r;
        if (auto r = app.fill(t.password(), QStringLiteral("kolven-demo")); !r)
            return r;
        if (auto r = app.settled(); !r)
            return r;
        if (auto r = app.click(t.xboardLogin()); !r)
            return r;
        if (auto r = app.shown(t.xboardPlanNeeded(), 20000); !r)
            return r;
        return app.click(t.profiles());
    }

    // Adds the subscription server's link from the add menu's link form.
    ::testing::AssertionResult addByLink(AppRun& app, const QString& url)
    {
        const auto t = texts();
        if (auto r = app.click(t.addProfile()); !r)
            return r;
        if (auto r = app.click(t.link()); !r)
            return r;
        if (auto r = app.shown(t.importFromLink()); !r)
            return r;
        if (auto r = app.fill(t.link(), url); !r)
            return r;
        return app.click(t.confirm());
    }
};

TEST_F(ProfilesJourney, AFreshHomeShowsNoErrorAndOffersToAddAProfile)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openProfiles(*app));
    ASSERT_TRUE(app->shown(t.nullTip(t.profiles())));
    EXPECT_TRUE(app->shown(t.nullProfileDesc()));
    EXPECT_TRUE(app->shown(t.addProfile()));
    for (const QString& shown : app->texts()) {
        EXPECT_FALSE(shown.contains(QStringLiteral("config.yaml"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("not a mapping"))) << shown.toStdString();
    }
    ASSERT_TRUE(app->click(t.addProfile()));
    // Custom stays hidden until the custom profile editor exists.
    for (const QString& item : {t.qrcode(), t.file(), t.link()})
        EXPECT_TRUE(app->shown(item)) << item.toStdString();
}

TEST_F(ProfilesJourney, ASubscriptionAddedByLinkRunsOnTheCore)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openProfiles(*app));
    ASSERT_TRUE(addByLink(*app, subscriptions.url()));
    // The card: the label from the server's file name, its usage and expiry.
    ASSERT_TRUE(app->shown(QStringLiteral("Journey Sub"), 15000));
    EXPECT_TRUE(app->shown(QStringLiteral("4.00 GB"), 8000, true));
    EXPECT_TRUE(app->shown(QStringLiteral("50.00 GB"), 8000, true));
    EXPECT_TRUE(app->shown(QStringLiteral("2031"), 8000, true));
    ASSERT_GE(subscriptions.requests(), 1);

    // Start reads running only once the core has answered.
    ASSERT_TRUE(app->click(t.dashboard()));
    ASSERT_TRUE(app->click(t.start()));
    ASSERT_TRUE(app->shown(t.stop(), 20000));
    ASSERT_FALSE(corePids(app->pid()).isEmpty());

    // The node list shows the profile's groups; a pick and a delay test reach the core.
    ASSERT_TRUE(app->click(t.nodeList()));
    ASSERT_TRUE(app->shown(QStringLiteral("Journey Select"), 15000));
    ASSERT_TRUE(app->click(QStringLiteral("Tokyo B")));
    ASSERT_TRUE(app->click(t.delayTest()));
    EXPECT_TRUE(app->shown(QStringLiteral("ms"), 10000, true));

    // The live connections sheet lists the simulating core's connections.
    ASSERT_TRUE(app->click(t.connections()));
    EXPECT_TRUE(app->shown(QStringLiteral("example.test"), 10000, true));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));

    ASSERT_TRUE(app->click(t.dashboard()));
    ASSERT_TRUE(app->click(t.stop()));
    ASSERT_TRUE(app->shown(t.start(), 10000));
    const QString picture = screenshotPath(QStringLiteral("journey2.png"));
    ASSERT_TRUE(app->grab(picture));
    EXPECT_FALSE(QImage(picture).isNull());
}

TEST_F(ProfilesJourney, AnInstallLinkFromASecondLaunchIsAskedAndAdded)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openProfiles(*app));
    const QString link = QStringLiteral("kolven://install-config?url=") + QString::fromUtf8(QUrl::toPercentEncoding(subscriptions.url()));
    QProcess second;
    second.setProcessEnvironment(home.environment());
    second.start(QStringLiteral(KOLVEN_BINARY_DIR "/bin/KOLVEN"), {link});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(app->shown(t.createProfileFromAddressTip(), 10000, true));
    EXPECT_TRUE(app->shown(QStringLiteral("127.0.0.1:%1").arg(subscriptions.port()), 2000, true));
    ASSERT_TRUE(app->click(t.confirm()));
    EXPECT_TRUE(app->shown(QStringLiteral("Journey Sub"), 15000));
}

TEST_F(ProfilesJourney, ABrokenDownloadSaysWhatWentWrongAndKeepsTheProfile)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openProfiles(*app));
    ASSERT_TRUE(addByLink(*app, subscriptions.url()));
    ASSERT_TRUE(app->shown(QStringLiteral("Journey Sub"), 15000));
    const struct {
        SubscriptionServer::Body body;
        const char* what;
    } broken[] = {
        {SubscriptionServer::Body::invalidYaml, "invalid YAML"},
        {SubscriptionServer::Body::html, "an HTML page"},
        {SubscriptionServer::Body::truncated, "a truncated body"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        subscriptions.setBody(c.body);
        ASSERT_TRUE(app->click(t.update()));
        // A message in words, without the parser's raw text, and the card as it was.
        EXPECT_TRUE(app->shown(QStringLiteral("Journey Sub"), 10000, true));
        const QStringList shown = app->texts();
        for (const QString& s : shown)
            EXPECT_FALSE(s.contains(QStringLiteral("did not find expected")) || s.contains(QStringLiteral("has no proxies")))
                << s.toStdString();
        EXPECT_TRUE(app->shown(QStringLiteral("50.00 GB"), 2000, true));
        ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    }
}

} // namespace kolven::journeys
