/*
 * Derives the VPN options from the network, TUN, VPN and safe mode settings. The routes come from
 * a provider of their own, which vpnOptions awaits last, after all other fields are filled.
 * Selections narrow what is watched, so that unrelated edits to the same settings do not run the
 * work again.
 */
#include "providers/vpn_state.h"

#include "providers/core_config_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

#include <utility>

namespace kolven::providers {

QCoro::Task<QStringList> vpnRouteAddress(reactive::Ref& ref)
{
    // Only the two route lists of the TUN settings matter here.
    const models::Tun routes = ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) {
        // The other fields keep their defaults, so an edit of the MTU, for example, yields an
        // equal selection.
        models::Tun t;
        t.routeAddress = c.tun.routeAddress;
        t.routeExcludeAddress = c.tun.routeExcludeAddress;
        return t;
    }));
    const bool bypassPrivate =
        ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.bypassPrivateRoute; }));
    auto subtracted = routes.vpnRouteAddress(bypassPrivate);
    co_return co_await std::move(subtracted);
}

QCoro::Task<models::VpnOptions> vpnOptions(reactive::Ref& ref)
{
    // Every watch is taken before the first wait.
    const auto [authenticated, bypassDomain] =
        ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) {
            // Credentials are reduced to whether there are any: changing a password leaves the
            // pair equal, while adding the first or removing the last one changes it.
            return std::pair<bool, QStringList>(!n.authentication.credentials().isEmpty(), n.bypassDomain);
        }));
    const auto [port, tun] = ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) {
        return std::pair<qint64, models::Tun>(c.mixedPort, c.tun);
    }));
    const models::VpnProps vpn = ref.watch(vpnSettingProvider);
    const bool unified = ref.watch(unifiedVpnControlProvider);
    const bool safeMode = ref.watch(safeModeProvider);
    // Only the future is taken here; awaiting it now would put a wait between the watches and the
    // result for no gain.
    auto routes = ref.watch(vpnRouteAddressProvider.future());

    models::VpnOptions o;
    // Safe mode wins over both switches: with unified control on and safe mode on, the result is
    // still off.
    o.enable = (unified || vpn.enable) && !safeMode;
    // An authenticated proxy cannot serve as the system proxy.
    o.systemProxy = vpn.systemProxy && !authenticated && !safeMode;
    o.port = port;
    o.ipv6 = vpn.ipv6;
    o.dnsHijacking = vpn.dnsHijacking;
    o.accessControlProps = vpn.accessControlProps;
    o.allowBypass = vpn.allowBypass;
    o.bypassDomain = bypassDomain;
    o.stack = models::kTunStackNames.text(tun.stack);
    o.mtu = tun.mtu;
    o.congestionController = tun.congestionController;
    o.routeAddress = co_await std::move(routes);
    co_return o;
}

} // namespace kolven::providers
