// Profiles as a user adds and runs them: the empty screen, a subscription added by link and
// run, an install link handed over by a second launch, and downloads that go wrong.
#include "journey_fixture.h"

#include "support/test_paths.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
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
        Journey::SetUp();
    }

    // Signs in (by default with the account that has no plan) and opens the profiles screen.
    ::testing::AssertionResult openProfiles(AppRun& app, bool withPlan = false)
    {
        const auto t = texts();
        if (auto r = app.shown(t.xboardLogin(), 20000); !r)
            return r;
        if (auto r = app.fill(t.xboardEmail(), QString::fromLatin1(withPlan ? "demo@kolven.test" : kFreshAccount)); !r)
            return r;
        if (auto r = app.fill(t.password(), QStringLiteral("kolven-demo")); !r)
            return r;
        if (auto r = app.settled(); !r)
            return r;
        if (auto r = app.click(t.xboardLogin()); !r)
            return r;
        if (auto r = app.shown(withPlan ? t.updateNodes() : t.xboardPlanNeeded(), 20000); !r)
            return r;
        return openProfilesScreen(app);
    }
};

TEST_F(ProfilesJourney, AFreshHomeShowsNoErrorAndOffersToAddAProfile)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openProfiles(*app));
    ASSERT_TRUE(app->shown(t.noProfilesYet()));
    EXPECT_TRUE(app->shown(t.nullProfileDesc()));
    EXPECT_TRUE(app->shown(t.addProfile()));
    for (const QString& shown : app->texts()) {
        EXPECT_FALSE(shown.contains(QStringLiteral("config.yaml"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("not a mapping"))) << shown.toStdString();
    }
    ASSERT_TRUE(app->click(t.addProfile()));
    for (const QString& item : {t.qrcode(), t.file(), t.link(), t.customProfile()})
        EXPECT_TRUE(app->shown(item)) << item.toStdString();
}

TEST_F(ProfilesJourney, ASubscriptionAddedByLinkRunsOnTheCore)
{
    const auto t = texts();
    auto app = start();
    // An account with a plan: a home without one shows no cards, so no Start.
    ASSERT_TRUE(openProfiles(*app, true));
    // A subscription link carries its token in the path and the query.
    ASSERT_TRUE(addByLink(*app, subscriptions.url(QStringLiteral("/sub/tok-7f3a9c?token=q8Zt2wLm"))));
    // The card: the label from the server's file name, its usage and expiry.
    ASSERT_TRUE(app->shown(QStringLiteral("Journey Sub"), 15000));
    EXPECT_TRUE(app->shown(QStringLiteral("4GB / 50GB"), 8000));
    // The expiry chip gives the day in local time.
    EXPECT_TRUE(app->shown(QDateTime::fromSecsSinceEpoch(SubscriptionServer::kExpire).toString(QStringLiteral("yyyy-MM-dd")), 8000));
    ASSERT_GE(subscriptions.requests(), 1);
    // The panel's profile stays current until the user picks the new one.
    ASSERT_TRUE(app->click(QStringLiteral("Journey Sub")));

    // Start reads running only once the core has answered.
    ASSERT_TRUE(leaveProfilesScreen(*app));
    ASSERT_TRUE(app->click(t.dashboard()));
    ASSERT_TRUE(app->click(t.start()));
    ASSERT_TRUE(app->shown(t.stop(), 20000));
    ASSERT_FALSE(corePids(app->pid()).isEmpty());

    // The node list shows the profile's groups; a pick reaches the core, and a group's delay
    // test fills its cards with figures.
    ASSERT_TRUE(app->click(t.nodeList()));
    ASSERT_TRUE(app->shown(QStringLiteral("Journey Select"), 10000));
    EXPECT_TRUE(app->shown(QStringLiteral("Journey Auto")));
    // The node list opens on the primary group, unfolded.
    ASSERT_TRUE(app->shown(QStringLiteral("Paris C"), 10000));
    ASSERT_TRUE(app->click(QStringLiteral("Tokyo B")));
    EXPECT_TRUE(app->logShows("sim: Journey Select now uses Tokyo B", 5000)) << app->log().toStdString();
    ASSERT_TRUE(app->click(t.delayTest()));
    EXPECT_TRUE(app->shown(QStringLiteral(" ms"), 10000, true));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey2-nodes.png"))));

    // The sheet of the core's connections, each routed by the profile's rules.
    ASSERT_TRUE(openLiveConnections(*app));
    // The pick closed what ran through the old proxy; the applications connect again.
    for (const char* host : {"www.example.test", "www.wikipedia.org", "api.github.com", "time.cloudflare.com"})
        EXPECT_TRUE(app->shown(QString::fromLatin1(host), 10000, true)) << host;
    // The profile's rule that took it, as the core names it (the narrow sheet's card has no
    // room left for that route's chips, so the picked proxy is not read from here).
    EXPECT_TRUE(app->shown(QStringLiteral("DomainSuffix(example.test)"), 2000, true));
    // Pictured once the empty state has faded out over the rows.
    EXPECT_TRUE(app->gone(t.noConnectionsYet(), 3000));
    QThread::msleep(400);
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey2-connections.png"))));
    // One connection closed from its menu, then the rest at once: both reach the core.
    ASSERT_TRUE(app->rightClick(QStringLiteral("api.github.com"), 0, 8000, true));
    ASSERT_TRUE(app->click(t.closeConnection()));
    EXPECT_TRUE(app->logShows("sim: closed the connection to api.github.com", 5000)) << app->log().toStdString();
    EXPECT_TRUE(app->gone(QStringLiteral("api.github.com"), 5000, true));
    EXPECT_TRUE(app->shown(QStringLiteral("www.wikipedia.org"), 2000, true));
    ASSERT_TRUE(app->click(t.closeConnections()));
    EXPECT_TRUE(app->logShows("sim: closed all 3 connections", 5000)) << app->log().toStdString();
    EXPECT_TRUE(app->shown(t.noConnectionsYet(), 3000));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    EXPECT_TRUE(app->gone(t.closeConnections(), 5000)) << "Escape leaves the sheet";

    ASSERT_TRUE(app->click(t.stop()));
    ASSERT_TRUE(app->shown(t.start(), 10000));
    const QString picture = screenshotPath(QStringLiteral("journey2.png"));
    ASSERT_TRUE(app->grab(picture));
    EXPECT_FALSE(QImage(picture).isNull());

    // A script written from scratch on the system settings' scripts screen, stored under a name.
    ASSERT_TRUE(openSystemSetting(*app, t.script()));
    ASSERT_TRUE(app->click(t.add()));
    ASSERT_TRUE(app->click(t.startFromScratch()));
    // The editor takes keys once it holds the template and the focus; Save waits for an edit.
    QElapsedTimer opening;
    opening.start();
    std::optional<AppRun::Caret> caret;
    while (!(caret = app->caret()) || (caret->before + caret->after).isEmpty()) {
        ASSERT_LT(opening.elapsed(), 15000) << "the script editor never took the focus";
        QThread::msleep(50);
    }
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+End")));
    ASSERT_TRUE(app->type(QStringLiteral("\n// kept by the journey")));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->fill(t.pleaseEnterScriptName(), QStringLiteral("Journey script")));
    ASSERT_TRUE(app->click(t.submit()));
    ASSERT_TRUE(app->shown(QStringLiteral("Journey script"), 10000));
    QStringList scripts;
    for (QDirIterator it(home.dataDir(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("// kept by the journey"))
            scripts << f.fileName();
    }
    EXPECT_EQ(scripts.size(), 1) << "the script is stored in the data folder";

    // Signed in, a profile added and run, the dashboard's cards changed and a script stored:
    // nothing of it is open to another account, and the log names neither the password nor the
    // link's token.
    ASSERT_TRUE(app->quit());
    EXPECT_TRUE(keptPrivate(*app, {QStringLiteral("kolven-demo"), QStringLiteral("tok-7f3a9c"), QStringLiteral("q8Zt2wLm")}));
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
    // The reader's words may follow the sentence that says what and where, never stand alone.
    const QString syntaxLead = t.profileContentSyntax(3, QString()).section(QStringLiteral("3"), 0, 0);
    const struct {
        SubscriptionServer::Body body;
        const char* what;
        QString message;
    } broken[] = {
        {SubscriptionServer::Body::invalidYaml, "invalid YAML", syntaxLead},
        {SubscriptionServer::Body::html, "an HTML page", t.profileContentWebPage()},
        {SubscriptionServer::Body::truncated, "a truncated body", t.profileDownloadCutShort()},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        subscriptions.setBody(c.body);
        ASSERT_TRUE(app->click(t.update()));
        // The message of this fault, in words, and the card as it was.
        EXPECT_TRUE(app->shown(c.message, 10000, true));
        const QStringList shown = app->texts();
        for (const QString& s : shown) {
            if (s.contains(QStringLiteral("did not find expected")))
                EXPECT_TRUE(s.contains(syntaxLead)) << s.toStdString();
            EXPECT_FALSE(s.contains(QStringLiteral("configuration has no proxies"))) << s.toStdString();
        }
        EXPECT_TRUE(app->shown(QStringLiteral("4GB / 50GB"), 2000));
        // The banner stands over the bar's Update until it goes; a user waits for it (Escape
        // would leave the profiles page, which opens over System settings).
        ASSERT_TRUE(app->gone(c.message, 15000, true));
    }
}

} // namespace kolven::journeys
