#pragma once

#include "config/probes.h"
#include "models/ip_info.h"
#include "models/probe_records.h"
#include "providers/routed_probe.h"
#include "providers/settings_state.h"
#include "providers/value_notifier.h"

#include <vector>

namespace kolven::providers {

// The outbound address per node name; the empty name is the current route, which is probed
// straight (DIRECT) while the proxy does not carry traffic.
class OutboundIpProbe final : public RoutedProbe<QString, models::IpInfo> {
protected:
    QCoro::Task<Answers> probe(QString key, RouteState route) override;
    [[nodiscard]] bool usable(const models::IpInfo& value) const override { return !value.ip.isEmpty(); }
};

// The reachability of the well-known services over the current route.
class ServiceStatus final : public RoutedProbe<config::ServiceTarget, models::ServiceCheck> {
protected:
    QCoro::Task<Answers> probe(config::ServiceTarget key, RouteState route) override;
    [[nodiscard]] bool usable(const models::ServiceCheck& value) const override;
};

// How many services the service status card can show, for the management page.
class ShownServiceCount final : public reactive::Notifier<int> {
public:
    int build(reactive::Ref&) override { return 2; }
};

inline const reactive::NotifierProvider<OutboundIpProbe> outboundIpProbeProvider{"outboundIpProbeProvider",
                                                                                 reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<ServiceStatus> serviceStatusProvider{"serviceStatusProvider",
                                                                             reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<ShownServiceCount> shownServiceCountProvider{"shownServiceCountProvider",
                                                                                     reactive::Lifetime::keepAlive};

// Every service in the user's order.
inline const reactive::Provider<std::vector<config::ServiceTarget>> serviceTargetsProvider{
    "serviceTargetsProvider", [](reactive::Ref& ref) {
        return config::orderServiceTargets(
            ref.watch(appSettingProvider.select([](const models::AppSettingProps& s) { return s.serviceOrder; })));
    }};

// The services not switched off, in order; all of them when none would remain.
[[nodiscard]] std::vector<config::ServiceTarget> enabledServiceTargetsOf(const std::vector<config::ServiceTarget>& ordered,
                                                                         const QStringList& disabled);
inline const reactive::Provider<std::vector<config::ServiceTarget>> enabledServiceTargetsProvider{
    "enabledServiceTargetsProvider", [](reactive::Ref& ref) {
        return enabledServiceTargetsOf(
            ref.watch(serviceTargetsProvider),
            ref.watch(appSettingProvider.select([](const models::AppSettingProps& s) { return s.disabledServices; })));
    }};

} // namespace kolven::providers
