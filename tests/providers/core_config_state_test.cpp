/*
 * Checks the providers that derive, from the user's settings, what is sent to the core and when
 * the proxy is suspended. Two listeners count how often the runtime update parameters and the
 * setup patch change, so a test can tell which path a setting takes. The other tests write the
 * source providers and read the derived flags back.
 */
#include "providers/core_config_state.h"

#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::models::NetworkProps;
using kolven::models::PatchClashConfig;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;

namespace {

struct CoreConfigState : ::testing::Test {
    FakeScheduler clock;
    ProviderContainer c;
    int updates = 0;
    int patches = 0;
    // Both subscriptions need the container and the counters, which are therefore declared above
    // them; on destruction the subscriptions go first.
    kolven::reactive::Subscription updateSub = c.listen(updateParamsProvider, [this] { ++updates; });
    kolven::reactive::Subscription patchSub = c.listen(setupPatchProvider, [this] { ++patches; });

    // Applies an edit to a copy of the config and hands the copy back, so listeners see one change
    // per call however many fields the edit touches.
    void patch(const std::function<void(PatchClashConfig&)>& change)
    {
        c.read(patchClashConfigProvider.notifier())->update([&](PatchClashConfig p) {
            change(p);
            return p;
        });
    }
};

} // namespace

TEST_F(CoreConfigState, RuntimeSettingsAndSetupSettingsReachTheCoreByTheirOwnPaths)
{
    // The port travels with the runtime update: that counter goes to 1 and the setup patch stays
    // at 0. The name servers below do the reverse.
    patch([](PatchClashConfig& p) { p.mixedPort = 7899; });
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(patches, 0);
    EXPECT_EQ(c.read(updateParamsProvider).mixedPort, 7899);

    patch([](PatchClashConfig& p) { p.dns.nameserver = {"https://dns.example/dns-query"}; });
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(patches, 1);

    c.read(networkSettingProvider.notifier())->update([](NetworkProps n) {
        n.appendSystemDns = !n.appendSystemDns;
        return n;
    });
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(patches, 2);

    // The same settings object feeds both paths: appendSystemDns raised the patch count, while
    // authentication raises the update count.
    c.read(networkSettingProvider.notifier())->update([](NetworkProps n) {
        n.authentication = {true, "user", "secret"};
        return n;
    });
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(patches, 2);
    // User and password are joined by a colon into one list entry.
    EXPECT_EQ(c.read(updateParamsProvider).authentication, QStringList{"user:secret"});
}

TEST_F(CoreConfigState, TheCaptureFlagNeverReachesTheCore)
{
    patch([](PatchClashConfig& p) { p.mitm.capture = true; });
    EXPECT_FALSE(c.read(coreOptionsProvider).mitmCapture);
    EXPECT_FALSE(c.read(updateParamsProvider).options.mitmCapture);
    // Shows that the options do carry other settings, here inverted: checkCertificate off becomes
    // skipCertVerify on.
    c.read(appSettingProvider.notifier())->update([](kolven::models::AppSettingProps a) {
        a.checkCertificate = false;
        return a;
    });
    EXPECT_TRUE(c.read(updateParamsProvider).options.skipCertVerify);
}

TEST_F(CoreConfigState, SystemDnsIsPatchedOnlyOnceTunIsAuthorised)
{
    int runs = 0;
    auto sub = c.listen(isStartProvider, [&] { ++runs; });
    auto runTime = c.read(runTimeProvider.notifier());
    // The first value turns the start flag on, which is one notification. Moving from 1000 to 2000
    // leaves the flag equal, so runs stays 1.
    runTime->setValue(1000);
    runTime->setValue(2000); // ticking while running does not change the flag
    EXPECT_EQ(runs, 1);

    // Enabling tun is not enough: the answer stays false until the authorisation state is
    // authorized, and turning autoSetSystemDns off makes it false again.
    patch([](PatchClashConfig& p) { p.tun.enable = true; });
    auto tun = c.read(authorizedTunEnableProvider.notifier());
    tun->setValue(TunAuthorizationState::unauthorized);
    EXPECT_FALSE(c.read(shouldPatchSystemDnsProvider));
    tun->setValue(TunAuthorizationState::authorized);
    EXPECT_TRUE(c.read(shouldPatchSystemDnsProvider));
    c.read(networkSettingProvider.notifier())->update([](NetworkProps n) {
        n.autoSetSystemDns = false;
        return n;
    });
    EXPECT_FALSE(c.read(shouldPatchSystemDnsProvider));
}

TEST_F(CoreConfigState, NoWifiNetworkIsNeverExcluded)
{
    c.read(excludeSSIDsProvider.notifier())->setValue({"cafe", ""});
    // No network name has been set yet, so nothing may match, although the list has entries.
    EXPECT_FALSE(c.read(suspendProvider));
    c.read(currentSSIDProvider.notifier())->setValue(QString("cafe"));
    EXPECT_TRUE(c.read(suspendProvider));
    c.read(currentSSIDProvider.notifier())->setValue(QString("home"));
    EXPECT_FALSE(c.read(suspendProvider));
}
