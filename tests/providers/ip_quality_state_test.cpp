/*
 * Tests two pieces of provider state. The first is the quality assessment of an IP address: a
 * member takes a young enough answer from the database cache, otherwise asks the lookup and stores
 * the result, and then decides how long it stays alive. The second is the location permission,
 * where refresh() checks the current state and asks the user only while networks are excluded.
 * Both run against scripted services that count their calls. The fake clock sets ages and expiry,
 * while the database worker needs the real Qt event loop, so the helpers turn both.
 */
#include "providers/ip_quality_state.h"

#include "database/caches.h"
#include "platform/engine/method_channel.h"
#include "platform/runtime/task.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_state.h"
#include "platform/runtime/common_print.h"

#include "settle.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace std::chrono_literals;
using providers::test_support::settle;
using reactive::ProviderContainer;
using runtime::FakeScheduler;

namespace {

const QString kIp = QStringLiteral("203.0.113.7");

// Assessments differ only in their source, which tells the tests where an answer came from:
// identMe is what they put in the cache, ipApiIs is what the default lookup returns.
models::IpQuality qualityFrom(models::IpQualitySource source)
{
    models::IpQuality q;
    q.ip = kIp;
    q.source = source;
    q.type = models::IpType::hosting;
    q.organization = QStringLiteral("Example Net");
    q.asn = 64500;
    return q;
}

// The real database cache with a scripted lookup that counts its calls.
struct IpQualityProviderTest : ::testing::Test {
    FakeScheduler clock;
    // SQLite's in-memory name, so each test starts with an empty cache and leaves no file behind.
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    int lookups = 0;
    // Replaced by tests that need a failure or a slow answer. It is looked up at each call, so it
    // can be set after the container has been built.
    std::function<QCoro::Task<models::IpQuality>(std::shared_ptr<config::CancelToken>)> answer =
        [](std::shared_ptr<config::CancelToken>) -> QCoro::Task<models::IpQuality> {
        co_return qualityFrom(models::IpQualitySource::ipApiIs);
    };
    bool failFresh = false;
    // The last member, so it is destroyed before the database and the clock that its providers
    // use.
    ProviderContainer c{{
        appDatabaseProvider.overrideWithValue(&database),
        ipQualityServicesProvider.overrideWith([this](reactive::Ref& ref) {
            // Works on a copy of the default services. Only the two functions replaced below are
            // scripted, the rest still reaches the real database.
            auto s = std::make_shared<IpQualityServices>(*defaultIpQualityServices(ref));
            // Saved before the member is replaced, otherwise the wrapper would call itself.
            auto fresh = s->fresh;
            s->fresh = [this, fresh](QString ip, std::chrono::milliseconds maxAge) {
                if (failFresh)
                    throw std::runtime_error("disk gone");
                return fresh(std::move(ip), maxAge);
            };
            s->lookup = [this](QString, std::shared_ptr<config::CancelToken> cancel) {
                // Counted before the answer runs, so a lookup that throws is counted as well.
                ++lookups;
                return answer(std::move(cancel));
            };
            return std::shared_ptr<const IpQualityServices>(s);
        }),
    }};

    void cacheCheckedAgo(std::chrono::hours age)
    {
        // The age is taken from the fake wall clock, so advancing the clock makes the row older
        // too. A row stored 71 hours ago reaches 72 after one more hour.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(clock.wallClockMs()) - std::chrono::milliseconds(age);
        runtime::blockOn(database::storeIpQuality(database, qualityFrom(models::IpQualitySource::identMe), at, 1000h));
    }
    models::IpQuality await() { return settle(clock, c.read(ipQualityProvider(kIp).future())); }
    reactive::AsyncValue<models::IpQuality> state() { return c.read(ipQualityProvider(kIp)); }
    // Waits (in real time, at most 5 s) for the database worker while the fake clock stands still.
    bool pumpUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(5000);
        // Each pass serves both queues, because a Qt event can queue a microtask and a microtask
        // can start work that ends in a Qt event.
        while (!done() && !deadline.hasExpired()) {
            clock.drainMicrotasks();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }
    // Lets the container and the database finish what is under way.
    void pump()
    {
        // A fixed number of rounds and no condition to wait for, which suits checks that something
        // did not happen.
        for (int i = 0; i < 20; ++i) {
            clock.drainMicrotasks();
            QCoreApplication::processEvents();
        }
    }
    std::string awaitError()
    {
        try {
            (void)await();
        } catch (const std::exception& e) {
            return e.what();
        }
        // Returned as text, so a missing exception shows up as a readable mismatch in the
        // comparison.
        return "no error";
    }
};

} // namespace

TEST_F(IpQualityProviderTest, CachedAssessmentServesUntilItsMaxAge)
{
    cacheCheckedAgo(71h);
    // The listener decides what happens at expiry: a watched member looks the address up again, an
    // unwatched one is disposed.
    auto watching = c.listen(ipQualityProvider(kIp), [] { });
    EXPECT_EQ(await().source, models::IpQualitySource::identMe);
    EXPECT_EQ(lookups, 0);

    // With 71 hours already gone, 59 minutes are still inside the limit and the next minute
    // reaches 72 hours.
    clock.advance(59min);
    EXPECT_EQ(lookups, 0);
    clock.advance(1min); // 72 hours after the check: the member looks the address up again
    pump();
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(await().source, models::IpQualitySource::ipApiIs);
    // The fresh answer went to the cache and holds the member for another 72 hours.
    pump();
    // Read from the database directly and not through the provider, to show that the new answer
    // replaced the older row.
    const auto stored = runtime::blockOn(database::cachedIpQuality(database, kIp, 72h));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->quality.source, models::IpQualitySource::ipApiIs);
    clock.advance(71h);
    EXPECT_EQ(lookups, 1);
}

TEST_F(IpQualityProviderTest, TooOldAssessmentIsLookedUp)
{
    // One hour over the limit, so the stored identMe answer is passed over and the lookup is
    // asked.
    cacheCheckedAgo(73h);
    EXPECT_EQ(await().source, models::IpQualitySource::ipApiIs);
    EXPECT_EQ(lookups, 1);
}

TEST_F(IpQualityProviderTest, FreshMemberOutlivesItsListenersUntilExpiry)
{
    // Nothing listens in this test. The member stays only because a successful answer keeps it
    // alive until it expires.
    EXPECT_EQ(await().source, models::IpQualitySource::ipApiIs);
    pump();
    EXPECT_TRUE(c.exists(ipQualityProvider(kIp)));
    clock.advance(72h); // unwatched when it expires: disposed, not looked up again
    pump();
    EXPECT_FALSE(c.exists(ipQualityProvider(kIp)));
    EXPECT_EQ(lookups, 1);
}

TEST_F(IpQualityProviderTest, InvalidatingACachedMemberSkipsTheCache)
{
    cacheCheckedAgo(1h);
    auto watching = c.listen(ipQualityProvider(kIp), [] { });
    EXPECT_EQ(await().source, models::IpQualitySource::identMe);
    // The row is one hour old and would still be valid. Reading it again would make a refresh
    // return the same answer, so an invalidation goes straight to the lookup.
    c.invalidate(ipQualityProvider(kIp));
    EXPECT_EQ(await().source, models::IpQualitySource::ipApiIs);
    EXPECT_EQ(lookups, 1);
}

TEST_F(IpQualityProviderTest, FailedCacheReadIsLoggedAndLookedUp)
{
    // The wrapper throws when it is called, before there is a task to await. The member must
    // survive that too and go on to the lookup.
    failFresh = true;
    runtime::ScopedLogCapture log;
    EXPECT_EQ(await().source, models::IpQualitySource::ipApiIs);
    EXPECT_TRUE(log.contains(QStringLiteral("ip quality read failed: disk gone")));
}

TEST_F(IpQualityProviderTest, AllSourcesFailedIsHeldForTheCooldown)
{
    answer = [](std::shared_ptr<config::CancelToken>) -> QCoro::Task<models::IpQuality> {
        throw config::IpQualityLookupException({{models::IpQualitySource::ipApiIs, config::IpQualitySourceStatus::rateLimited},
                                                {models::IpQualitySource::identMe, config::IpQualitySourceStatus::timeout}});
        // Never reached, but the co_return makes the lambda a coroutine, so the exception travels
        // in the task and is not thrown by the call itself.
        co_return {};
    };
    runtime::ScopedLogCapture log;
    EXPECT_EQ(awaitError(), "no IP quality source answered");
    // The message lists each source with its status, ident.me first, although the exception above
    // was given ipapi.is first.
    EXPECT_TRUE(log.contains(QStringLiteral("ip quality lookup failed for 203.0.113.7: ident.me timeout, ipapi.is rateLimited")));

    // Nobody watches, yet the error stays: a screen that comes back shows it without asking again.
    clock.advance(4min);
    pump();
    EXPECT_TRUE(state().hasError());
    EXPECT_EQ(lookups, 1);

    // Completes five minutes after the failure. The unwatched member is then dropped, and the next
    // read makes the second lookup.
    clock.advance(1min);
    pump();
    EXPECT_FALSE(c.exists(ipQualityProvider(kIp)));
    EXPECT_EQ(awaitError(), "no IP quality source answered");
    EXPECT_EQ(lookups, 2);

    // An invalidation (the card's refresh) asks again at once.
    auto watching = c.listen(ipQualityProvider(kIp), [] { });
    // The second failure is still within its cooldown, which holds back ordinary reads but not an
    // invalidation.
    c.invalidate(ipQualityProvider(kIp));
    EXPECT_EQ(awaitError(), "no IP quality source answered");
    EXPECT_EQ(lookups, 3);
}

TEST_F(IpQualityProviderTest, OtherFailuresAreNotKeptWithoutListeners)
{
    answer = [](std::shared_ptr<config::CancelToken>) -> QCoro::Task<models::IpQuality> {
        // Not an IpQualityLookupException, so there is no cooldown: the member is gone as soon as
        // nobody reads it, and a later read would start afresh.
        throw std::runtime_error("unexpected");
        co_return {};
    };
    EXPECT_EQ(awaitError(), "unexpected");
    pump();
    EXPECT_FALSE(c.exists(ipQualityProvider(kIp)));
}

TEST_F(IpQualityProviderTest, DisposedMemberCancelsItsRequests)
{
    std::shared_ptr<config::CancelToken> seen;
    answer = [&seen](std::shared_ptr<config::CancelToken> cancel) -> QCoro::Task<models::IpQuality> {
        // Keeps the token beyond the lookup, so the test can still ask it after the member has
        // been disposed.
        seen = cancel;
        co_await runtime::delay(10s);
        co_return qualityFrom(models::IpQualitySource::ipQuery);
    };
    {
        auto watching = c.listen(ipQualityProvider(kIp), [] { });
        // The cache is asked first, on the database worker, so the lookup starts only after some
        // real time. Leaving the block then ends the only subscription while the answer is still
        // 10 seconds away.
        ASSERT_TRUE(pumpUntil([&] { return seen != nullptr; }));
        EXPECT_FALSE(seen->isCancelled());
    }
    pump();
    EXPECT_TRUE(seen->isCancelled());
    EXPECT_FALSE(c.exists(ipQualityProvider(kIp)));
    // The coroutine resumes after its member has been disposed. Its result must not bring the
    // member back.
    clock.advance(10s); // the late answer lands nowhere
    pump();
    EXPECT_FALSE(c.exists(ipQualityProvider(kIp)));
}

TEST(IpQualityNames, EnumerationsPrintWithTheirTypes)
{
    EXPECT_EQ(config::toString(config::IpQualityLevel::risky), QStringLiteral("IpQualityLevel.risky"));
    EXPECT_EQ(models::toString(models::IpQualitySource::ipApiIs), QStringLiteral("IpQualitySource.ipApiIs"));
    EXPECT_EQ(config::toString(config::IpQualitySourceStatus::ipMismatch), QStringLiteral("IpQualitySourceStatus.ipMismatch"));
    // A member prints its argument in brackets, the family alone prints just its name.
    EXPECT_EQ(ipQualityProvider(kIp).toString(), QStringLiteral("ipQualityProvider(203.0.113.7)"));
    EXPECT_EQ(ipQualityProvider.toString(), QStringLiteral("ipQualityProvider"));
}

// ---- location permission ---------------------------------------------------------------------

namespace {

// A scripted gate replaces the platform's permission calls. Its functions read the fields below at
// each call, so a test can change an answer between two refreshes.
struct LocationPermissionsTest : ::testing::Test {
    FakeScheduler clock;
    WifiSsidPermission checkAnswer = WifiSsidPermission::denied;
    WifiSsidPermission requestAnswer = WifiSsidPermission::denied;
    bool checkFails = false;
    bool requestFailsOnChannel = false;
    int checks = 0;
    int requests = 0;
    bool safeMode = false;
    ProviderContainer c{{
        safeModeProvider.overrideWith([this](reactive::Ref&) { return safeMode; }),
        wifiPermissionGateProvider.overrideWith([this](reactive::Ref&) {
            auto gate = std::make_shared<WifiPermissionGate>();
            gate->check = [this]() -> QCoro::Task<WifiSsidPermission> {
                ++checks;
                if (checkFails)
                    throw std::runtime_error("no answer");
                co_return checkAnswer;
            };
            gate->request = [this]() -> QCoro::Task<WifiSsidPermission> {
                ++requests;
                // A ChannelException, unlike the plain runtime_error of a failed check, stands for
                // a request that never got an answer from the user.
                if (requestFailsOnChannel)
                    throw engine::ChannelException(QStringLiteral("BUSY"), QStringLiteral("busy"), engine::Value());
                co_return requestAnswer;
            };
            return std::shared_ptr<const WifiPermissionGate>(gate);
        }),
    }};
    // Initialised from the container, so it has to be declared after it.
    std::shared_ptr<LocationPermissions> permissions = c.read(locationPermissionsProvider.notifier());
    // Gives the excluded list a listener for the whole test, across the gaps between exclude() and
    // refresh().
    reactive::Subscription keepExclusions = c.listen(excludeSSIDsProvider, [] { });

    // Replaces the whole list, so an empty argument means that no network is excluded.
    void exclude(QStringList ssids) { c.read(excludeSSIDsProvider.notifier())->setState(std::move(ssids)); }
    void refresh() { runtime::blockOn(permissions->refresh()); }
    WifiSsidPermission state() { return c.read(locationPermissionsProvider); }
};

} // namespace

TEST_F(LocationPermissionsTest, AsksOnceWhileNetworksAreExcluded)
{
    refresh();
    EXPECT_EQ(requests, 0); // nothing excluded: never asks

    exclude({QStringLiteral("Office")});
    refresh();
    // The first refusal leaves a mark, so refreshing again with the same exclusions does not
    // bother the user a second time.
    refresh();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(state(), WifiSsidPermission::denied);

    exclude({});
    refresh(); // clears the mark
    // The mark was cleared while the list was empty, so excluding a network again leads to the
    // second request.
    exclude({QStringLiteral("Office")});
    refresh();
    EXPECT_EQ(requests, 2);

    requestAnswer = WifiSsidPermission::granted;
    // Wins over the granted answer set above, because the gate tests it first and throws. The
    // third request therefore fails, and the fourth, after the flag is cleared, is granted.
    requestFailsOnChannel = true;
    exclude({});
    refresh();
    exclude({QStringLiteral("Cafe")});
    runtime::ScopedLogCapture log;
    refresh(); // a channel error leaves the mark clear, so the next refresh asks again
    EXPECT_TRUE(log.contains(QStringLiteral("requestPermission error")));
    requestFailsOnChannel = false;
    refresh();
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(state(), WifiSsidPermission::granted);
}

TEST_F(LocationPermissionsTest, ChecksDoNotDowngradeAPermanentRefusal)
{
    // No network is excluded here, so refresh() only checks and no request can alter the outcome.
    struct Case {
        WifiSsidPermission before;
        WifiSsidPermission checked;
        WifiSsidPermission after;
    };
    // A check that says denied cannot lift a permanent refusal, since it is the weaker statement
    // of the two. Any other answer replaces the state, as when granted turns into denied.
    const Case cases[] = {
        {WifiSsidPermission::permanentlyDenied, WifiSsidPermission::denied, WifiSsidPermission::permanentlyDenied},
        {WifiSsidPermission::permanentlyDenied, WifiSsidPermission::granted, WifiSsidPermission::granted},
        {WifiSsidPermission::granted, WifiSsidPermission::denied, WifiSsidPermission::denied},
        {WifiSsidPermission::denied, WifiSsidPermission::permanentlyDenied, WifiSsidPermission::permanentlyDenied},
    };
    for (const Case& k : cases) {
        permissions->setState(k.before);
        checkAnswer = k.checked;
        refresh();
        EXPECT_EQ(state(), k.after) << toString(k.before).toStdString() << " checked " << toString(k.checked).toStdString();
    }
    // The last case left the state at permanentlyDenied. A check that throws is logged and changes
    // nothing.
    checkFails = true;
    runtime::ScopedLogCapture log;
    refresh();
    EXPECT_EQ(state(), WifiSsidPermission::permanentlyDenied);
    EXPECT_TRUE(log.contains(QStringLiteral("checkPermission error no answer")));
}

TEST_F(LocationPermissionsTest, SafeModeNeverChecks)
{
    // The override returns the flag as it is when evaluated, so it is set before the first
    // refresh.
    safeMode = true;
    // Would show in the state if a check slipped through, so the final denied confirms the zero
    // count.
    checkAnswer = WifiSsidPermission::granted;
    exclude({QStringLiteral("Office")});
    refresh();
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(state(), WifiSsidPermission::denied);
}

TEST_F(LocationPermissionsTest, AReturnToTheForegroundChecksAgainOnlyOnceInitialised)
{
    exclude({QStringLiteral("Office")});
    // Returns without a task to await, so the clock is flushed to run whatever it started.
    permissions->foregroundReturned(); // start-up runs the first check itself
    clock.flush();
    EXPECT_EQ(checks, 0);

    // From here on a return to the foreground leads to a check. This one is granted, so nothing is
    // asked and the single request counted below belongs to the next return.
    c.read(initProvider.notifier())->setState(true);
    checkAnswer = WifiSsidPermission::granted;
    permissions->foregroundReturned();
    clock.flush();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(state(), WifiSsidPermission::granted);

    // Revoked while in the background: the next return sees it and asks once.
    checkAnswer = WifiSsidPermission::denied;
    permissions->foregroundReturned();
    clock.flush();
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(state(), WifiSsidPermission::denied);
}

TEST_F(LocationPermissionsTest, OneRequestAtATime)
{
    bool release = false;
    ProviderContainer slow{{wifiPermissionGateProvider.overrideWith([&release](reactive::Ref&) {
        // Starts from a gate that grants and replaces only the request, which stays open until
        // release is set.
        auto gate = std::make_shared<WifiPermissionGate>(*grantingWifiPermissionGate());
        gate->request = [&release]() -> QCoro::Task<WifiSsidPermission> {
            while (!release)
                co_await runtime::delay(100ms);
            co_return WifiSsidPermission::permanentlyDenied;
        };
        return std::shared_ptr<const WifiPermissionGate>(gate);
    })}};
    auto p = slow.read(locationPermissionsProvider.notifier());
    // The outer optional is filled once the coroutine has finished. An empty inner one would mean
    // that the request was turned away.
    std::optional<std::optional<WifiSsidPermission>> first;
    auto requestFirst = [&]() -> QCoro::Task<void> { first = co_await p->request(); };
    auto running = requestFirst();
    // The first request is still waiting, so this one returns at once with nothing and does not
    // open a second prompt.
    EXPECT_EQ(runtime::blockOn(p->request()), std::nullopt);
    // Set before the clock moves, because the waiting loop looks at it only after its 100 ms
    // delay.
    release = true;
    clock.advance(100ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, WifiSsidPermission::permanentlyDenied);
    EXPECT_EQ(slow.read(locationPermissionsProvider), WifiSsidPermission::permanentlyDenied);
}

// The gate is not overridden, so this exercises the platform's own. A network is excluded, which
// is the state in which a refusal would lead to a request.
TEST(LinuxWifiPermission, NetworkManagerNeedsNoPermission)
{
    FakeScheduler clock;
    ProviderContainer c;
    auto keepExclusions = c.listen(excludeSSIDsProvider, [] { });
    c.read(excludeSSIDsProvider.notifier())->setState({QStringLiteral("Office")});
    runtime::blockOn(c.read(locationPermissionsProvider.notifier())->refresh());
    EXPECT_EQ(c.read(locationPermissionsProvider), WifiSsidPermission::granted);
}
