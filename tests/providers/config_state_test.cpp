#include "providers/config_state.h"
#include "providers/global_state.h"
#include "providers/log_state.h"

#include "platform/runtime/common_print.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kolven::providers;
using kolven::models::Config;
using kolven::prefs::Json;
using kolven::prefs::Preferences;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

namespace {

struct ConfigDocument : ::testing::Test {
    FakeScheduler clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("shared_preferences.json")};

    std::optional<Json> stored() { return kolven::runtime::blockOn(prefs.getConfigMap()); }
};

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
    EXPECT_EQ(buildConfigOverrides(start).size(), 11u);
}

TEST_F(ConfigDocument, ChangingTheProfileIdChangesOnlyThatKey)
{
    ProviderContainer c(buildConfigOverrides(startDocument()));
    auto sub = c.listen(configProvider, [] {});
    const Json before = c.read(configProvider).toJson();
    c.read(currentProfileIdProvider.notifier())->setValue(6);
    const Json after = c.read(configProvider).toJson();
    QStringList changed;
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
    EXPECT_FALSE(saver->isPending());

    // Exit shortly after a change: the geometry captured then is in the saved document.
    c.read(currentProfileIdProvider.notifier())->setValue(9);
    clock.advance(Millis(100));
    c.read(windowSettingProvider.notifier())->update([](auto w) {
        w.width = 1280;
        return w;
    });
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
    kolven::runtime::logInfo("before attach");
    attachApplicationLog(state);
    kolven::runtime::logWarning("after attach");
    const auto ring = state.container->read(logsProvider);
    kolven::runtime::CommonPrint::instance().setRingSink(nullptr);
    state.isAttached = false;
    state.container.reset();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].payload, "[APP] after attach");
    EXPECT_EQ(ring[0].logLevel, kolven::models::LogLevel::warning);
}
