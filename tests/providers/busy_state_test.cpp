/*
 * Exercises the flags and keys that mark work in progress, along with the selections and search
 * texts kept per key. Each test fetches a notifier from the container, calls it, and reads the
 * provider back to see what a watcher would get. Time stands still unless a test advances the
 * clock, so delayed clears can be checked to the millisecond. The fixture gives every test its own
 * clock and container, so no flag carries over.
 */
#include "providers/busy_state.h"
#include "providers/core_status.h"

#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

namespace {
// The clock comes first so that it exists before the container and is destroyed after it.
struct BusyState : ::testing::Test {
    FakeScheduler clock;
    ProviderContainer c;
};
} // namespace

TEST_F(BusyState, FlagStaysOnForAtLeastOneSecondAfterTheNewestStart)
{
    auto flag = c.read(loadingProvider(LoadingTag::profiles).notifier());
    flag->start();
    clock.advance(Millis(100));
    flag->stop();
    EXPECT_TRUE(c.read(loadingProvider(LoadingTag::profiles)));
    clock.advance(Millis(400)); // 500: start again cancels the pending clear
    flag->start();
    clock.advance(Millis(600)); // 1100: the first clear would have fired at 1000
    EXPECT_TRUE(c.read(loadingProvider(LoadingTag::profiles)));
    // The newest start was at 500, so this stop at 1100 leaves the flag on until 1500: still set
    // at 1499, cleared one millisecond later.
    flag->stop();
    clock.advance(Millis(399));
    EXPECT_TRUE(c.read(loadingProvider(LoadingTag::profiles)));
    clock.advance(Millis(1));
    EXPECT_FALSE(c.read(loadingProvider(LoadingTag::profiles)));

    flag->start();
    clock.advance(Millis(1500));
    flag->stop(); // long work clears at once
    EXPECT_FALSE(c.read(loadingProvider(LoadingTag::profiles)));
}

TEST_F(BusyState, StopWithoutStartAndSeparateTags)
{
    auto proxies = c.read(loadingProvider(LoadingTag::proxies).notifier());
    proxies->start();
    auto scripts = c.read(loadingProvider(LoadingTag::scripts).notifier());
    // Stopping a tag that was never started is harmless: its flag stays off and the running
    // proxies flag is not touched.
    scripts->stop();
    EXPECT_FALSE(c.read(loadingProvider(LoadingTag::scripts)));
    EXPECT_TRUE(c.read(loadingProvider(LoadingTag::proxies)));
    // Two calls with the same tag give equal providers, which is how separate callers reach the
    // same flag.
    EXPECT_EQ(loadingProvider(LoadingTag::proxies), loadingProvider(LoadingTag::proxies));
    EXPECT_EQ(loadingProvider(LoadingTag::proxies).toString(), "loadingProvider(LoadingTag.proxies)");
}

TEST_F(BusyState, UpdatingKeysCountRunsPerKey)
{
    auto keys = c.read(updatingKeysProvider.notifier());
    // Counts changes of the published key set, not runs.
    int published = 0;
    auto sub = c.listen(updatingKeysProvider, [&] { ++published; });
    auto watched = c.listen(isUpdatingProvider("profile_1"), [](bool) {});

    const int first = keys->start("profile_1");
    const int second = keys->start("profile_1");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(published, 1); // the second start changes nothing
    const int other = keys->start("script_2");
    // A stop takes effect only with a token of that key's own runs. The foreign token is ignored,
    // the first token ends one of two runs, and the key leaves the set when the second ends too.
    keys->stop("profile_1", other); // a token of another key's run
    keys->stop("profile_1", first);
    EXPECT_TRUE(c.read(isUpdatingProvider("profile_1")));
    keys->stop("profile_1", second);
    EXPECT_FALSE(c.read(isUpdatingProvider("profile_1")));
    EXPECT_EQ(keys->state(), QSet<QString>{"script_2"});

    const int before = published;
    keys->stop("missing", 1);
    keys->stopKeys({"missing"});
    EXPECT_EQ(published, before);
    // Drops the key without needing a token, even though its run was never stopped.
    keys->stopKeys({"script_2"});
    EXPECT_TRUE(keys->state().isEmpty());
}

TEST_F(BusyState, CoreScopedKeysGoWhenTheCoreDisconnects)
{
    auto status = c.read(coreStatusProvider.notifier());
    // Connected first, so that the later disconnect is a real change. It removes keys started with
    // the core scope and leaves local ones.
    status->setValue(kolven::core::CoreStatus::connected);
    auto keys = c.read(updatingKeysProvider.notifier());
    keys->start("geo_resource_MMDB", UpdatingScope::core);
    keys->start("profile_3", UpdatingScope::local);
    status->setValue(kolven::core::CoreStatus::disconnected);
    EXPECT_EQ(keys->state(), QSet<QString>{"profile_3"});
}

TEST_F(BusyState, SelectionsAndQueriesArePerKeyAndForgottenWhenUnwatched)
{
    auto a = c.listen(itemsProvider("ssids"), [] {});
    auto b = c.listen(itemsProvider("rules"), [] {});
    // The function gets the current set and returns the new one; "rules" has its own set and stays
    // empty.
    c.read(itemsProvider("ssids").notifier())->update([](QSet<QString> s) {
        s.insert("home");
        return s;
    });
    EXPECT_EQ(c.read(itemsProvider("ssids")), QSet<QString>{"home"});
    EXPECT_TRUE(c.read(itemsProvider("rules")).isEmpty());

    auto q = c.listen(queryProvider(QueryTag::proxies), [] {});
    c.read(queryProvider(QueryTag::proxies).notifier())->setValue("hk");
    a.close();
    q.close();
    // A value is dropped in a microtask after its last listener has closed, so the queue is run
    // before reading again. The reads then build fresh, empty values.
    clock.drainMicrotasks();
    EXPECT_TRUE(c.read(itemsProvider("ssids")).isEmpty());
    EXPECT_EQ(c.read(queryProvider(QueryTag::proxies)), "");
}
