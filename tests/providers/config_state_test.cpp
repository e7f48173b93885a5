/*
 * Checks how a start document is split into seeded providers and joined back, how changes are
 * saved after a quiet period or on demand, and how log lines enter a bounded ring. The document
 * tests build a container from overrides, change single sections through their notifiers and
 * compare the joined or stored result. The application log tests share the object behind
 * globalState() instead, so each creates a container, attaches the feed, and takes feed, flag and
 * container down again before the next test. Save timing runs on a fake clock, while the logging
 * workers are real threads.
 */
#include "providers/config_state.h"
#include "providers/global_state.h"
#include "providers/log_state.h"

#include "platform/runtime/common_print.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

using namespace kolven::providers;
using kolven::models::Config;
using kolven::prefs::Json;
using kolven::prefs::Preferences;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

namespace {

// Member order matters: prefs takes its path from dir, so dir is built before it and removed after
// it.
struct ConfigDocument : ::testing::Test {
    FakeScheduler clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("shared_preferences.json")};

    // Blocks until the read ends. An empty optional means no document has been written, which the
    // save test uses to show that nothing was stored early.
    std::optional<Json> stored() { return kolven::runtime::blockOn(prefs.getConfigMap()); }
};

// Gives some sections values the tests look for or replace later: id 5 becomes 6, 8 or 9, the
// width 900 becomes 1280, and "cafe" is added after "office".
Config startDocument()
{
    Config c;
    c.currentProfileId = 5;
    c.excludeSSIDs = {"office"};
    c.windowProps.width = 900;
    return c;
}

} // namespace

TEST_F(ConfigDocument, SeededSectionsJoinBackIntoTheStartDocument)
{
    const Config start = startDocument();
    ProviderContainer c(buildConfigOverrides(start));
    EXPECT_EQ(c.read(configProvider), start);
    EXPECT_EQ(c.read(currentProfileIdProvider), 5);
    // Pins the number of overrides, so a section added to or taken from the split has to be
    // matched here.
    EXPECT_EQ(buildConfigOverrides(start).size(), 11u);
}

TEST_F(ConfigDocument, ChangingTheProfileIdChangesOnlyThatKey)
{
    ProviderContainer c(buildConfigOverrides(startDocument()));
    // The empty listener keeps the joined document subscribed while one of its sections changes
    // between the two reads.
    auto sub = c.listen(configProvider, [] {});
    const Json before = c.read(configProvider).toJson();
    c.read(currentProfileIdProvider.notifier())->setValue(6);
    const Json after = c.read(configProvider).toJson();
    QStringList changed;
    // A key counts as changed when it is new or its value differs, so a section rewritten by
    // accident would show up in the list.
    for (const auto& [key, value] : after.items())
        if (!before.contains(key) || before[key] != value)
            changed << QString::fromStdString(key);
    EXPECT_EQ(changed, QStringList{"currentProfileId"});
}

TEST_F(ConfigDocument, SavesUnderConfigAfterTheQuietPeriodAndAtExit)
{
    ProviderContainer c(buildConfigOverrides(startDocument()));
    auto saver = makeConfigSaver(c, prefs);

    c.read(currentProfileIdProvider.notifier())->setValue(8);
    // The second change, at 300 ms, restarts the quiet period of 600 ms. At 899 ms nothing is
    // stored yet, and at 900 ms a single document holds both changes.
    clock.advance(Millis(300));
    c.read(excludeSSIDsProvider.notifier())->update([](QStringList l) {
        l << "cafe";
        return l;
    });
    clock.advance(Millis(599));
    EXPECT_EQ(stored(), std::nullopt);
    clock.advance(Millis(1));
    const auto first = stored();
    ASSERT_TRUE(first.has_value());
    const Config saved = Config::fromJson(*first);
    EXPECT_EQ(saved.currentProfileId, 8);
    EXPECT_EQ(saved.excludeSSIDs, (QStringList{"office", "cafe"}));

    // Nothing changes: nothing pending.
    c.read(appSettingProvider.notifier())->update([](auto s) { return s; });
    // The update returns an equal value, so it must not schedule a save.
    EXPECT_FALSE(saver->isPending());

    // Exit shortly after a change: the geometry captured then is in the saved document.
    c.read(currentProfileIdProvider.notifier())->setValue(9);
    // 100 ms lies inside the quiet period, so the id is still unsaved when the width changes and
    // saveNow has to write both.
    clock.advance(Millis(100));
    c.read(windowSettingProvider.notifier())->update([](auto w) {
        w.width = 1280;
        return w;
    });
    // The clock isn't advanced here: saveNow writes at once and also clears the pending save.
    EXPECT_TRUE(kolven::runtime::blockOn(saver->saveNow()));
    const Config atExit = Config::fromJson(*stored());
    EXPECT_EQ(atExit.windowProps.width, 1280);
    EXPECT_EQ(atExit.currentProfileId, 9);
    EXPECT_FALSE(saver->isPending());
}

TEST_F(ConfigDocument, TheLogRingHoldsTheNewestFiveThousandLines)
{
    ProviderContainer c;
    auto logs = c.read(logsProvider.notifier());
    // Lines "0" to "5000" are 5001 entries, one more than the ring holds, so "0" falls out and
    // index 0 becomes "1".
    for (int i = 0; i < 5001; ++i)
        logs->add(kolven::models::Log{kolven::models::LogLevel::info, QString::number(i), {}});
    EXPECT_EQ(c.read(logsProvider).size(), 5000u);
    EXPECT_EQ(c.read(logsProvider)[0].payload, "1");
    resetRuntimeRings(c);
    EXPECT_EQ(c.read(logsProvider).size(), 0u);
}

TEST_F(ConfigDocument, ApplicationLinesEnterTheLogRingOnceAttached)
{
    GlobalState& state = globalState();
    state.container = std::make_unique<ProviderContainer>();
    // No feed is attached yet, so this line must not turn up in the ring later.
    kolven::runtime::logInfo("before attach");
    attachApplicationLog(state);
    kolven::runtime::logWarning("after attach");
    // Held by value, because the container is destroyed before the checks below run.
    const auto ring = state.container->read(logsProvider);
    state.logFeed.reset();
    kolven::runtime::logInfo("after the feed ended");
    const auto afterFeed = state.container->read(logsProvider);
    // The shared state is cleared ahead of the assertions: a failing ASSERT returns from the test
    // at once and would leave the container to the next one.
    state.isAttached = false;
    state.container.reset();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].payload, "[APP] after attach");
    EXPECT_EQ(ring[0].logLevel, kolven::models::LogLevel::warning);
    EXPECT_EQ(ring[0].dateTime, kolven::models::logDateTimeNow());
    EXPECT_EQ(afterFeed.size(), 1u);
}

// Workers log while the UI thread does: their lines reach the ring on the UI thread, each
// worker's in the order it logged them; lines still queued when the feed ends are dropped.
TEST_F(ConfigDocument, LinesLoggedOnWorkersReachTheRingInTheirOrderOnTheUiThread)
{
    GlobalState& state = globalState();
    state.container = std::make_unique<ProviderContainer>();
    attachApplicationLog(state);
    // Keeps the workers' hundreds of lines off the console; it is switched back on at the end
    // because the printer is a shared instance.
    kolven::runtime::CommonPrint::instance().setConsoleEnabled(false);
    const auto logFrom = [](QString prefix) {
        return std::thread([prefix] {
            for (int i = 0; i < 200; ++i)
                kolven::runtime::logInfo(prefix + QString::number(i));
        });
    };
    std::thread a = logFrom("a");
    std::thread b = logFrom("b");
    kolven::runtime::logInfo("ui");
    EXPECT_GE(state.container->read(logsProvider).size(), 1u) << "a line of the UI thread enters at once";
    // Both workers must have finished before the posted events are delivered, or some of their
    // lines would be missing from the count.
    a.join();
    b.join();
    QCoreApplication::sendPostedEvents();
    const auto ring = state.container->read(logsProvider);
    // 200 lines from each of two workers and the one "ui" line make 401.
    ASSERT_EQ(ring.size(), 401u);
    int nextA = 0;
    int nextB = 0;
    // How the two workers interleave is not fixed, so each prefix has its own counter: the next
    // "a" line must carry nextA, whatever "b" lines lie between.
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& line = ring[i];
        if (line.payload.startsWith("[APP] a"))
            EXPECT_EQ(line.payload, "[APP] a" + QString::number(nextA++));
        else if (line.payload.startsWith("[APP] b"))
            EXPECT_EQ(line.payload, "[APP] b" + QString::number(nextB++));
    }
    EXPECT_EQ(nextA, 200);
    EXPECT_EQ(nextB, 200);

    // These 200 lines are logged and joined but still queued when the feed is reset, so delivering
    // events afterwards must leave the ring at 401.
    std::thread late = logFrom("late");
    late.join();
    state.logFeed.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(state.container->read(logsProvider).size(), 401u);
    kolven::runtime::CommonPrint::instance().setConsoleEnabled(true);
    state.isAttached = false;
    state.container.reset();
}

// The feed ends while workers log, as at exit: no worker's line meets the ending connection,
// and each feed takes the UI thread's line logged while it lives.
TEST_F(ConfigDocument, TheFeedComesAndGoesWhileWorkersLog)
{
    GlobalState& state = globalState();
    state.container = std::make_unique<ProviderContainer>();
    kolven::runtime::CommonPrint::instance().setConsoleEnabled(false);
    std::atomic<bool> stop = false;
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&stop] {
            while (!stop.load())
                kolven::runtime::logDebug(QStringLiteral("busy"));
        });
    // Each round attaches a feed, logs one line on this thread and ends the feed while three
    // workers keep logging, so 300 rounds give many chances for a line to meet a closing feed.
    for (int i = 0; i < 300; ++i) {
        attachApplicationLog(state);
        kolven::runtime::logInfo(QStringLiteral("mine"));
        state.logFeed.reset();
    }
    stop = true;
    for (auto& t : workers)
        t.join();
    QCoreApplication::sendPostedEvents();
    kolven::runtime::CommonPrint::instance().setConsoleEnabled(true);
    const auto ring = state.container->read(logsProvider);
    // Counts this thread's lines alone, since the number of "busy" lines depends on thread timing.
    int mine = 0;
    for (std::size_t i = 0; i < ring.size(); ++i)
        mine += ring[i].payload == QLatin1String("[APP] mine") ? 1 : 0;
    state.isAttached = false;
    state.container.reset();
    EXPECT_EQ(mine, 300);
}
