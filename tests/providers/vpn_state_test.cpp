/*
 * Checks the routes and options handed to the VPN for different network settings. Each test
 * changes the settings through setNetwork and settles the provider's future on the fake clock.
 * Safe mode is given as an override when a container is built, so that case needs a container of
 * its own.
 */
#include "providers/vpn_state.h"

#include "providers/core_config_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

#include "settle.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::models::NetworkProps;
using kolven::models::VpnOptions;
using kolven::reactive::ProviderContainer;
using kolven::providers::test_support::settle;
using kolven::runtime::FakeScheduler;

namespace {

QStringList routesOf(FakeScheduler& clock, ProviderContainer& c)
{
    return settle(clock, c.read(vpnRouteAddressProvider.future()));
}

// The password is set either way; without authentication the user name is empty as well as the
// flag being off.
void setNetwork(ProviderContainer& c, bool bypassPrivate, bool authenticated)
{
    c.read(networkSettingProvider.notifier())->update([&](NetworkProps n) {
        n.bypassPrivateRoute = bypassPrivate;
        n.authentication = {authenticated, authenticated ? "user" : "", "pw"};
        return n;
    });
}

} // namespace

TEST(VpnState, RoutesAreTheWholeSpaceLessTheExcludedRanges)
{
    FakeScheduler clock;
    ProviderContainer c;
    setNetwork(c, false, false);
    EXPECT_TRUE(routesOf(clock, c).isEmpty()); // nothing to subtract: no background work

    setNetwork(c, true, false);
    const QStringList routes = routesOf(clock, c);
    EXPECT_TRUE(routes.contains("1.0.0.0/8"));
    // The check is on the text of each block's first address, so a route starting inside one of
    // these private ranges fails.
    for (const QString& r : routes)
        EXPECT_FALSE(r.startsWith("10.") || r.startsWith("192.168.") || r.startsWith("fe80:")) << r.toStdString();
}

TEST(VpnState, AnAuthenticatedProxyOrSafeModeKeepsTheSystemProxyOff)
{
    FakeScheduler clock;
    {
        ProviderContainer c;
        setNetwork(c, false, false);
        const VpnOptions open = settle(clock, c.read(vpnOptionsProvider.future()));
        EXPECT_TRUE(open.enable);
        EXPECT_TRUE(open.systemProxy);
        EXPECT_EQ(open.stack, "mixed");
        // Authentication is the only setting changed since the system proxy was seen on, so it
        // alone turns it off.
        setNetwork(c, false, true);
        EXPECT_FALSE(settle(clock, c.read(vpnOptionsProvider.future())).systemProxy);
    }
    ProviderContainer safe({safeModeProvider.overrideWithValue(true)});
    // Authentication is off here, which leaves safe mode as the sole reason for the disabled
    // options.
    setNetwork(safe, false, false);
    const VpnOptions o = settle(clock, safe.read(vpnOptionsProvider.future()));
    EXPECT_FALSE(o.enable);
    EXPECT_FALSE(o.systemProxy);
    EXPECT_FALSE(safe.read(shouldPatchSystemDnsProvider));
}
