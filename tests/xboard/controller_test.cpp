/*
 * Runs an XBoardController against a scripted panel, a test host and a clock that moves only when
 * told to, all held by PanelWorld. A test sets the panel's replies by path, signs in or
 * initializes, drives controller tasks to their end with blockOn, and then compares the
 * controller's flags with the host's records, the files on disk and the panel's request log. A
 * reply set later for the same path takes over from the earlier one, so one test can lead the
 * controller through several states. Held replies keep a request open while a second action is
 * tried.
 */
#include "panel_support.h"

#include "xboard/controller.h"

#include "platform/runtime/common_print.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::PanelWorld;
using testing::Reply;

// A file that cannot be opened reads as empty, just like one with no content, so a test that
// compares contents before and after must first assert that the earlier text is not empty.
QByteArray controllerReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns the outcome of a request into a value: nullopt when the task completes, its result being
// thrown away, or the failure carried by an XBoardException. Any other exception passes through
// and fails the test.
std::optional<XBoardFailure> controllerFailureOf(QCoro::Task<Json> task)
{
    try {
        (void)blockOn(std::move(task));
    } catch (const XBoardException& e) {
        return e.failure();
    }
    return std::nullopt;
}

// The first login is parked on a held reply, which keeps the controller busy while refresh, logout
// and a second login are tried. Each of them must return without a notification, a request or an
// effect on the login under way.
TEST(XBoardControllerGuard, ASecondGuardedCallWhileOneRunsIsDropped)
{
    PanelWorld w;
    w.servePanel();
    // The last field holds the reply: the request stays open until answerHeld supplies the real
    // answer.
    w.panel.on(w.api("passport/auth/login"), Reply{200, {}, {}, true});
    w.controller->finishInitialization();
    int notified = 0;
    QObject listener;
    QObject::connect(w.controller.get(), &XBoardController::changed, &listener, [&] { ++notified; });

    auto first = w.controller->login("user@example.com", "secret", false);
    // Waits for the login to reach the panel, so the calls below surely meet a running one. A
    // failure prints the number of requests, the error as a number (-1 for none) and the busy
    // flag.
    ASSERT_TRUE(testing::pumpUntil([&] { return w.panel.heldCount() == 1; })) << w.panel.log().size() << " "
        << (w.controller->error() ? int(*w.controller->error()) : -1) << w.controller->busy();
    EXPECT_TRUE(w.controller->busy());
    // Taken once the login is in flight, so any later rise would come from the calls that should
    // be dropped.
    const int before = notified;
    blockOn(w.controller->refresh()); // returns at once
    blockOn(w.controller->logout());
    blockOn(w.controller->login("other@example.com", "secret", false));
    EXPECT_EQ(notified, before);
    EXPECT_EQ(w.panel.count(w.api("passport/auth/login")), 1);
    EXPECT_EQ(w.panel.count(w.api("user/getSubscribe")), 0);

    w.panel.answerHeld(Reply::json(R"({"data": {"auth_data": "Bearer fresh"}})"));
    blockOn(std::move(first));
    EXPECT_FALSE(w.controller->busy());
    ASSERT_TRUE(w.controller->session());
    // The address of the first call, not of the second login, which left no trace.
    EXPECT_EQ(w.controller->session()->email, "user@example.com");
    EXPECT_EQ(w.controller->session()->authorization, "Bearer fresh");
    // The login fetches the subscription itself. The count was 0 while it was held, so this one
    // request is its own and not the dropped refresh's.
    EXPECT_EQ(w.panel.count(w.api("user/getSubscribe")), 1);
}

// One world goes through an active plan, a 502, an expired plan, a 503 and a 401. The order
// matters, because each step starts from the state the last one left: the 503 is only telling once
// the expired plan has taken the profile away.
TEST(XBoardControllerRefresh, OutcomesOfARefresh)
{
    PanelWorld w;
    w.servePanel();
    w.signIn();
    ASSERT_TRUE(w.controller->session());
    // Kept as a value, since the record is looked up again after the profile has been removed.
    const std::int64_t id = w.controller->session()->profileId;

    // Active with an address: the profile is synced, sealed, current and applied.
    EXPECT_EQ(w.controller->error(), std::nullopt);
    EXPECT_TRUE(w.controller->profileReady());
    EXPECT_FALSE(w.controller->usingSavedNodes());
    ASSERT_TRUE(w.host->profile(id));
    EXPECT_EQ(w.host->profile(id)->type, models::ProfileType::url);
    EXPECT_EQ(w.host->profile(id)->currentGroupName, QString("Proxy"));
    EXPECT_EQ(w.host->profile(id)->url, w.panel.origin() + "/sub?token=abc&flag=clash");
    EXPECT_EQ(w.host->current, id);
    EXPECT_TRUE(secure::LocalConfigEncryption::isEncrypted(controllerReadFile(w.profileFile(id))));
    EXPECT_EQ(blockOn(w.encryption.open(controllerReadFile(w.profileFile(id)))), testing::kClashYaml);
    // The snapshot went into the stored session.
    blockOn(w.controller->storageSettled());
    // storageSettled is awaited first, so that this read cannot get ahead of a write still under
    // way.
    const auto stored = blockOn(w.store->readSession());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(XBoardSession::decode(*stored, w.clock.wallClockMs()).subscription);

    // The panel fails while the saved profile serves: saved nodes stay in use.
    w.panel.on(w.api("user/getSubscribe"), Reply::json(R"({"message": "down"})", 502));
    blockOn(w.controller->refresh());
    EXPECT_EQ(w.controller->error(), XBoardFailure::response);
    EXPECT_TRUE(w.controller->profileReady());
    // This flag is what tells the fallback from a fresh sync, as profileReady is true in both
    // cases.
    EXPECT_TRUE(w.controller->usingSavedNodes());

    // An expired plan removes the profile; a later failure keeps both flags off.
    w.panel.on(w.api("user/getSubscribe"), Reply::json(w.subscriptionAnswer(-10)));
    blockOn(w.controller->refresh());
    // An expired plan is a proper answer and not a failure, so the error left by the 502 is
    // cleared even though the profile goes.
    EXPECT_EQ(w.controller->error(), std::nullopt);
    EXPECT_EQ(w.controller->subscription()->statusAt(w.clock.wallClockMs()), XBoardSubscriptionStatus::expired);
    EXPECT_FALSE(w.controller->profileReady());
    EXPECT_FALSE(w.host->profile(id));
    w.panel.on(w.api("user/getSubscribe"), Reply::json("{}", 503));
    blockOn(w.controller->refresh());
    EXPECT_EQ(w.controller->error(), XBoardFailure::response);
    // The same kind of failure as the 502 above ends differently here, because there is no saved
    // profile left to fall back on.
    EXPECT_FALSE(w.controller->profileReady());
    EXPECT_FALSE(w.controller->usingSavedNodes());

    // A rejected session signs the account out and deletes the stored copy.
    w.panel.on(w.api("user/getSubscribe"), Reply::json(R"({"message": "x"})", 401));
    blockOn(w.controller->refresh());
    // Only the 401 ends the session; the 502 and 503 were reported as response failures and left
    // it in place.
    EXPECT_EQ(w.controller->error(), XBoardFailure::unauthorized);
    EXPECT_FALSE(w.controller->session());
    EXPECT_FALSE(blockOn(w.store->readSession()));
}

// New content is written beside the real file under a ".pending" name and checked there, so a
// refusal by the core costs nothing but that extra file, which must be gone afterwards.
TEST(XBoardControllerRefresh, ACoreThatRefusesTheProfileLeavesTheOldFileByteForByte)
{
    PanelWorld w;
    w.servePanel();
    w.signIn();
    const std::int64_t id = w.controller->session()->profileId;
    const QByteArray before = controllerReadFile(w.profileFile(id));
    // A copy of the whole record, so that a change to any compared field shows up below.
    const models::Profile record = *w.host->profile(id);
    ASSERT_FALSE(before.isEmpty());

    // The text differs from the saved one, so the refresh has something new to put to the core.
    w.panel.on("/sub", Reply{200, testing::kClashYaml + "rules: [MATCH,Proxy]\n", {}});
    w.host->coreRefuses = QStringLiteral("unknown field");
    // Forgets the calls made by the sign-in, so the list below belongs to the refresh alone.
    w.host->calls.clear();
    blockOn(w.controller->refresh());
    EXPECT_EQ(w.controller->error(), XBoardFailure::profile);
    EXPECT_EQ(controllerReadFile(w.profileFile(id)), before);
    EXPECT_FALSE(QFile::exists(w.profileFile(id) + ".pending"));
    EXPECT_EQ(w.host->profile(id), record);
    // The previous profile is current and valid, so it still serves as saved nodes.
    EXPECT_TRUE(w.controller->usingSavedNodes());
    EXPECT_TRUE(w.controller->profileReady());
    // The refusal stops the sync at its first host call: nothing is put, applied or deleted.
    EXPECT_EQ(w.host->calls, (std::vector<std::string>{"validate"}));
    EXPECT_EQ(w.host->validatedPaths.back(), w.profileFile(id) + ".pending");
}

// Here the core accepts the profile but applying it fails, at a point where the file and the
// record are already in place. With no earlier profile to go back to, the sync must remove both
// and leave no current profile.
TEST(XBoardControllerRefresh, AFirstSyncThatFailsAfterTheReplacementIsUndoneWhole)
{
    PanelWorld w;
    w.servePanel();
    w.host->applyWorks = false;
    w.signIn();
    // The session outlives the failed sync, which is why its profile id can still be read.
    const std::int64_t id = w.controller->session()->profileId;
    EXPECT_EQ(w.controller->error(), XBoardFailure::profile);
    EXPECT_FALSE(QFile::exists(w.profileFile(id)));
    EXPECT_FALSE(w.host->profile(id));
    EXPECT_EQ(w.host->current, std::nullopt);
    EXPECT_FALSE(w.controller->usingSavedNodes());
    // The first three calls are the sync going forward up to the failing apply; the last three
    // undo it.
    EXPECT_EQ(w.host->calls, (std::vector<std::string>{"validate", "put", "apply", "deleteRecord", "stop", "clearInactive"}));
}

// The first request fills the cache at minute 0. At minute 4 it still answers, so the panel has
// seen one request; at minute 6 the five minutes are over and a second one goes out.
TEST(XBoardControllerRequest, ThePanelSettingsAreCachedForFiveMinutes)
{
    PanelWorld w;
    w.servePanel();
    w.panel.on(w.api("user/comm/config"), Reply::json(R"({"data": {"currency": "CNY"}})"));
    w.signIn();
    const QString path = w.api("user/comm/config");
    (void)blockOn(w.controller->request("user/comm/config"));
    w.clock.advance(std::chrono::minutes(4));
    EXPECT_EQ(blockOn(w.controller->request("user/comm/config"))["data"]["currency"], "CNY");
    EXPECT_EQ(blockOn(w.controller->request("user/comm/config"))["data"]["currency"], "CNY")
        << "a reader of the cache leaves the answer for the next";
    EXPECT_EQ(w.panel.count(path), 1);
    w.clock.advance(std::chrono::minutes(2));
    (void)blockOn(w.controller->request("user/comm/config"));
    EXPECT_EQ(w.panel.count(path), 2);
    // With a body it is another call and is never cached.
    (void)controllerFailureOf(w.controller->request("user/comm/config", Json::object()));
    // Whether that call succeeded does not matter here, only that it reached the panel although a
    // fresh answer was in the cache.
    EXPECT_EQ(w.panel.count(path), 3);
    EXPECT_EQ(w.panel.log().back().header("authorization"), "Bearer fresh");
}

// A changed configuration brings a new client, so it must not take effect under a request that
// still uses the old one. It is kept as pending, applyRemoteConfig returns false, and the end of
// the request puts it in place.
TEST(XBoardControllerRequest, ARemoteConfigurationWaitsForTheRequestInFlight)
{
    PanelWorld w;
    w.servePanel();
    w.signIn();
    // Held so that the checks below can tell whether the controller still has the same client
    // object.
    auto api = w.controller->client();
    XBoardConfig same = w.config;
    EXPECT_TRUE(w.controller->applyRemoteConfig(same));
    EXPECT_EQ(w.controller->client(), api); // unchanged: the client stays

    w.panel.on(w.api("user/info"), Reply{200, {}, {}, true});
    auto pending = w.controller->request("user/info");
    ASSERT_TRUE(testing::pumpUntil([&] { return w.panel.heldCount() == 1; }));
    XBoardConfig newer = w.config;
    newer.website = "https://example.com/help";
    EXPECT_FALSE(w.controller->applyRemoteConfig(newer));
    EXPECT_TRUE(w.controller->hasPendingConfig());
    // Another server gives the configuration another identity, and such a one is refused whether
    // or not a request is running.
    XBoardConfig foreign = w.config.withServer("https://elsewhere.example", "/api/v1");
    EXPECT_FALSE(w.controller->applyRemoteConfig(foreign));
    EXPECT_TRUE(w.controller->hasPendingConfig()); // the foreign one was dropped, not queued
    w.panel.answerHeld(Reply::json(R"({"data": {}})"));
    (void)blockOn(std::move(pending));
    // The website is that of the queued configuration, so the foreign one that came after it did
    // not replace it.
    EXPECT_EQ(w.controller->config().website, "https://example.com/help");
    EXPECT_NE(w.controller->client(), api);
}

// The sign-out completes while the request is still open. The panel's answer then arrives as a
// success, yet the caller must get a failure, since the data belongs to an account that is no
// longer signed in.
TEST(XBoardControllerRequest, ASessionEndedDuringARequestFailsItAsUnauthorized)
{
    PanelWorld w;
    w.servePanel();
    w.signIn();
    w.panel.on(w.api("user/info"), Reply{200, {}, {}, true});
    auto pending = w.controller->request("user/info");
    ASSERT_TRUE(testing::pumpUntil([&] { return w.panel.heldCount() == 1; }));
    blockOn(w.controller->logout());
    w.panel.answerHeld(Reply::json(R"({"data": {"ok": true}})"));
    EXPECT_EQ(controllerFailureOf(std::move(pending)), XBoardFailure::unauthorized);
    EXPECT_FALSE(w.controller->session());
    // With no session to begin with, a request fails in the same way.
    EXPECT_EQ(controllerFailureOf(w.controller->request("user/info")), XBoardFailure::unauthorized);
}

// Three separate worlds show the three ends of a stored session: dropped without an error when it
// belongs to another panel, dropped with a storage error when it is damaged, and restored when it
// is our own.
TEST(XBoardControllerStart, StoredSessionsOfAnotherPanelOrDamagedOnesAreDropped)
{
    {
        PanelWorld w;
        const XBoardSession foreign{"https://other.example/api/v1", "a@b.c", "Bearer x", 55, std::nullopt};
        // Gives the host the profile the foreign session names, so that its removal along with the
        // session can be seen.
        w.host->profiles[55] = models::Profile::normal(QString("old"));
        w.host->profiles[55].id = 55;
        blockOn(w.store->writeSession(foreign.encode()));
        blockOn(w.controller->initialize());
        EXPECT_FALSE(w.controller->session());
        EXPECT_FALSE(w.host->profile(55));
        EXPECT_FALSE(blockOn(w.store->readSession()));
        EXPECT_EQ(w.controller->error(), std::nullopt);
        // initialize() only restores what is stored; start-up is ended by a separate step.
        EXPECT_TRUE(w.controller->initializing());
    }
    {
        PanelWorld w;
        // Stored as a plain credential under the session key, so the damaged text does not go
        // through writeSession, which rejects what is not a session.
        blockOn(w.store->writeCredential(MacOSXBoardCredentials::kSessionKey, R"({"panel": "x", "email": 3})"));
        runtime::ScopedLogCapture log;
        blockOn(w.controller->initialize());
        EXPECT_EQ(w.controller->error(), XBoardFailure::storage);
        EXPECT_FALSE(blockOn(w.store->readSession()));
        bool logged = false;
        for (const auto& line : log.lines())
            logged = logged || line.text.contains("Invalid stored session");
        EXPECT_TRUE(logged);
    }
    {
        // Our own panel: the session and its snapshot come back without the network.
        PanelWorld w;
        const XBoardSubscription sub = XBoardSubscription::fromJson(
            Json{{"plan_id", 1}, {"u", 1}, {"d", 1}, {"transfer_enable", 10}, {"expired_at", w.nowSeconds() + 3600}});
        // The snapshot is dated one second back on the test clock, and its plan runs for another
        // hour, so it is still good when restored.
        const XBoardSession mine{w.config.identity(), "a@b.c", "Bearer x", 56,
            XBoardSubscriptionSnapshot{sub, w.clock.wallClockMs() - 1000}};
        blockOn(w.store->writeSession(mine.encode()));
        blockOn(w.controller->initialize());
        ASSERT_TRUE(w.controller->session());
        EXPECT_EQ(w.controller->subscription(), sub);
        EXPECT_FALSE(w.controller->profileReady()); // no cached profile yet
        EXPECT_TRUE(w.panel.log().empty());
    }
}

TEST(XBoardControllerStorage, TheRealCauseOfAStorageFailureIsLogged)
{
    PanelWorld w;
    w.servePanel();
    // Must be in place before the sign-in, whose attempt to store the session then has nowhere to
    // write.
    QFile blocker(w.dir.path() + "/xboard-credentials");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the directory should be
    blocker.close();
    runtime::ScopedLogCapture log;
    w.signIn();
    EXPECT_EQ(w.controller->error(), XBoardFailure::storage);
    EXPECT_FALSE(w.controller->session());
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || (line.text.contains("failed on storage") && line.text.size() > 40);
    // The phrase looked for has 17 characters, so a line of more than 40 must carry further text,
    // such as the cause.
    EXPECT_TRUE(logged);
}


// The session file is swapped for a folder that is not empty, which a file removal cannot delete.
// The account must still be signed out in memory, with the leftover reported and the controller
// free for the next call.
TEST(XBoardControllerStorage, ASignOutWhoseSessionFileStaysIsReportedAsAStorageFailure)
{
    PanelWorld w;
    w.servePanel();
    w.signIn();
    ASSERT_TRUE(w.controller->session());
    const QString file = w.dir.path() + "/xboard-credentials/" + MacOSXBoardCredentials::kSessionKey + ".enc";
    ASSERT_TRUE(QFile::remove(file));
    QDir().mkpath(file + "/held"); // stays where the session was
    blockOn(w.controller->logout());
    EXPECT_FALSE(w.controller->session());
    EXPECT_EQ(w.controller->error(), XBoardFailure::storage);
    EXPECT_FALSE(w.controller->busy());
}

} // namespace
} // namespace kolven::xboard
