/*
 * Exercises how settings providers get their starting values and how the user agent is chosen.
 * Each test builds its own container and reads the providers directly, with or without seeds
 * passed as overrides. The fake clock decides when unlistened providers are disposed, because
 * disposal waits for the microtasks to be drained. The user agent test also goes through the
 * process-wide global state, which it has to clear again.
 */
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/settings_state.h"

#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;

namespace {
struct SettingsState : ::testing::Test {
    FakeScheduler clock;
};
} // namespace

TEST_F(SettingsState, UnseededSectionsHoldTheirDefaults)
{
    ProviderContainer c;
    EXPECT_EQ(c.read(appSettingProvider), kolven::models::AppSettingProps{});
    EXPECT_EQ(c.read(windowSettingProvider), kolven::models::WindowProps{});
    EXPECT_EQ(c.read(vpnSettingProvider), kolven::models::VpnProps{});
    EXPECT_EQ(c.read(networkSettingProvider), kolven::models::NetworkProps{});
    EXPECT_EQ(c.read(themeSettingProvider), kolven::models::ThemeProps{});
    EXPECT_EQ(c.read(proxiesStyleSettingProvider), kolven::models::ProxiesStyleProps{});
    EXPECT_EQ(c.read(currentProfileIdProvider), std::nullopt);
    EXPECT_EQ(c.read(davSettingProvider), std::nullopt);
    EXPECT_TRUE(c.read(hotKeyActionsProvider).empty());
    EXPECT_TRUE(c.read(excludeSSIDsProvider).isEmpty());
}

// The override seeds the starting value and does not pin it: 9 replaces 7 until disposal, and the
// rebuilt section begins at 7 again.
TEST_F(SettingsState, SeededSectionStartsAgainFromTheSeedAfterDisposal)
{
    ProviderContainer c({currentProfileIdProvider.overrideWithValue(7), excludeSSIDsProvider.overrideWithValue({"home"})});
    EXPECT_EQ(c.read(currentProfileIdProvider), 7);
    c.read(currentProfileIdProvider.notifier())->setValue(9);
    clock.drainMicrotasks(); // nothing listens: disposed
    EXPECT_EQ(c.read(currentProfileIdProvider), 7);
    EXPECT_EQ(c.read(excludeSSIDsProvider), QStringList{"home"});
}

TEST_F(SettingsState, UserAgentFallsBackToThePackageDefault)
{
    PackageInfo package{"KOLVEN", "app.kolven", "1.2.3", "45"};
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, "KOLVEN/v1.2.3 clash-verge Platform/linux"},
        {QString("   "), "KOLVEN/v1.2.3 clash-verge Platform/linux"},
        {QString(" custom/1 "), "custom/1"},
    };
    for (const auto& [global, expected] : cases)
        EXPECT_EQ(userAgentFor(global, package), expected);

    GlobalState& state = globalState();
    state.packageInfo = package;
    state.container = std::make_unique<ProviderContainer>();
    installUserAgentSource();
    auto patch = state.container->read(patchClashConfigProvider);
    // The held subscription keeps the provider from being disposed, so the value set below is
    // still there when the user agent is read.
    auto listening = state.container->listen(patchClashConfigProvider, [] {});
    patch.globalUa = QString("agent");
    state.container->read(patchClashConfigProvider.notifier())->setValue(patch);
    EXPECT_EQ(state.ua(), "agent");
    // The global state outlives the test, so the container is dropped here, while the fixture's
    // clock still exists.
    state.container.reset();
}
