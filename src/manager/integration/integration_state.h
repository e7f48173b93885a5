#pragma once

#include "models/view_states.h"
#include "platform/reactive/providers.h"
#include "providers/core_config_state.h"
#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

namespace kolven::integration {

// What the system proxy follows: running and not suspended; the system-proxy setting, or under
// unified proxy control the opposite of TUN, never in safe mode; the bypass list; the mixed port.
inline const reactive::Provider<models::ProxyState> proxyStateProvider{"proxyStateProvider", [](reactive::Ref& ref) {
    models::ProxyState state;
    state.isStart = ref.watch(providers::runTimeProvider).has_value() && !ref.watch(providers::suspendProvider);
    const bool tun = ref.watch(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.tun.enable; }));
    const qint64 port = ref.watch(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mixedPort; }));
    const models::SystemProxySelectorState network = ref.watch(providers::networkSettingProvider.select([](const models::NetworkProps& n) {
        return models::SystemProxySelectorState{n.systemProxy, n.bypassDomain};
    }));
    state.systemProxy = ref.watch(providers::unifiedProxyControlProvider) ? !tun : network.systemProxy;
    if (ref.watch(providers::safeModeProvider))
        state.systemProxy = false;
    state.bassDomain = network.bypassDomain;
    state.port = port;
    return state;
}};

// When the proxy groups must be read again: entering or leaving the proxies page, a delay-test
// run or a new sort order.
struct NeedUpdateGroups {
    bool isProxies = false;
    int sortNum = 0;
    models::ProxiesSortType sortType = models::ProxiesSortType::none;
    bool operator==(const NeedUpdateGroups&) const = default;
};

inline const reactive::Provider<NeedUpdateGroups> needUpdateGroupsProvider{"needUpdateGroupsProvider", [](reactive::Ref& ref) {
    NeedUpdateGroups record;
    record.isProxies = ref.watch(providers::currentPageLabelProvider) == l10n::PageLabel::proxies;
    record.sortNum = ref.watch(providers::sortNumProvider);
    record.sortType = ref.watch(providers::proxiesStyleSettingProvider.select([](const models::ProxiesStyleProps& s) { return s.sortType; }));
    return record;
}};

} // namespace kolven::integration
