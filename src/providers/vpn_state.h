#pragma once

#include "models/core_requests.h"
#include "platform/reactive/providers.h"

#include <QStringList>

#include <optional>

namespace kolven::providers {

[[nodiscard]] QCoro::Task<QStringList> vpnRouteAddress(reactive::Ref& ref);
[[nodiscard]] QCoro::Task<models::VpnOptions> vpnOptions(reactive::Ref& ref);

// The routes of the TUN interface; kept alive, so the subtraction runs again only when the
// route lists or the private-route bypass change.
inline const reactive::FutureProvider<QStringList> vpnRouteAddressProvider{"vpnRouteAddressProvider", vpnRouteAddress,
                                                                           reactive::Lifetime::keepAlive};
inline const reactive::FutureProvider<models::VpnOptions> vpnOptionsProvider{"vpnOptionsProvider", vpnOptions,
                                                                             reactive::Lifetime::keepAlive};

// The TUN options in force: set when the core starts listening, none when it stops or fails.
class RunningVpnOptions final : public reactive::Notifier<std::optional<models::VpnOptions>> {
public:
    std::optional<models::VpnOptions> build(reactive::Ref&) override { return std::nullopt; }
};

inline const reactive::NotifierProvider<RunningVpnOptions> runningVpnOptionsProvider{"runningVpnOptionsProvider",
                                                                                     reactive::Lifetime::keepAlive};

} // namespace kolven::providers
