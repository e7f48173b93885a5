#pragma once

#include "models/clash_config.h"
#include "models/core_requests.h"
#include "models/patch_clash_config.h"
#include "platform/reactive/providers.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

#include <QStringList>

#include <optional>

namespace kolven::providers {

// What a change of needs a new configuration: the setup-relevant core settings (every field the
// runtime update carries reset to its fixed default) and two network settings.
struct SetupPatch {
    bool appendSystemDns = false;
    bool bypassPrivateRoute = false;
    models::PatchClashConfig patchConfig;
    bool operator==(const SetupPatch&) const = default;
};

[[nodiscard]] models::CoreOptions coreOptions(reactive::Ref& ref);
[[nodiscard]] models::UpdateParams updateParams(reactive::Ref& ref);
[[nodiscard]] SetupPatch setupPatch(reactive::Ref& ref);
[[nodiscard]] bool shouldPatchSystemDns(reactive::Ref& ref);

// Sent with every setup and runtime update; the capture flag never reaches the core.
inline const reactive::Provider<models::CoreOptions> coreOptionsProvider{"coreOptionsProvider", coreOptions};
// Everything the running core takes through "config.update"; the core manager pushes each change.
inline const reactive::Provider<models::UpdateParams> updateParamsProvider{"updateParamsProvider", updateParams};
// A change of it makes the core manager apply the profile again.
inline const reactive::Provider<SetupPatch> setupPatchProvider{"setupPatchProvider", setupPatch};
// Whether the proxy runs; the ticking run time itself does not recompute it.
inline const reactive::Provider<bool> isStartProvider{"isStartProvider", [](reactive::Ref& ref) {
    return ref.watch(runTimeProvider.select([](const std::optional<qint64>& t) { return t.has_value(); }));
}};
// The current Wi-Fi network is one the user excluded; no network is never excluded.
inline const reactive::Provider<bool> suspendProvider{"suspendProvider", [](reactive::Ref& ref) {
    const QStringList excluded = ref.watch(excludeSSIDsProvider);
    const std::optional<QString> ssid = ref.watch(currentSSIDProvider);
    return ssid.has_value() && excluded.contains(*ssid);
}};
inline const reactive::Provider<bool> shouldPatchSystemDnsProvider{"shouldPatchSystemDnsProvider",
                                                                   shouldPatchSystemDns};
// The proxy is switched as one unit: the system proxy follows the running state and TUN.
inline const reactive::Provider<bool> unifiedProxyControlProvider{
    "unifiedProxyControlProvider", [](reactive::Ref&) { return true; }, reactive::Lifetime::keepAlive};
// Only the VPN setting switches TUN on.
inline const reactive::Provider<bool> unifiedVpnControlProvider{
    "unifiedVpnControlProvider", [](reactive::Ref&) { return false; }, reactive::Lifetime::keepAlive};

// The outbounds of a profile's file as the core reads them ("profile.outbounds"), converted on a
// worker; empty for a custom profile. The profile is read, not watched: a member is computed
// again only after it was disposed and is watched anew.
[[nodiscard]] QCoro::Task<models::ClashConfig> clashConfigOf(reactive::Ref& ref, qint64 profileId);
inline const reactive::FutureFamily<models::ClashConfig, qint64> clashConfigProvider{"clashConfigProvider",
                                                                                     clashConfigOf};

} // namespace kolven::providers
