/*
 * Runs the dashboard's outbound address and service checks through the core and files each result
 * under its key, with the core epoch, route version and hits it was measured with. An unproxied
 * route is probed as DIRECT, and an empty outbound name stands for the current route.
 */
#include "providers/dashboard_probes.h"

namespace kolven::providers {

namespace {

QString probeRouteName(const QString& key, const RouteState& route)
{
    // A named node is probed under its own name whatever the route state; only the empty key
    // depends on route.proxied.
    if (!key.isEmpty())
        return key;
    return route.proxied ? QString() : QStringLiteral("DIRECT");
}

} // namespace

QCoro::Task<OutboundIpProbe::Answers> OutboundIpProbe::probe(QString key, RouteState route)
{
    auto core = ref().read(coreHandlerProvider);
    const models::OutboundIpResult result = co_await config::lookupOutboundIp(*core, probeRouteName(key, route));
    Answers answers;
    answers.set(key, ProbeAnswer<models::IpInfo>{config::parseOutboundIp(result), result.coreEpoch,
                                                  result.routeVersion, result.hits});
    co_return answers;
}

QCoro::Task<ServiceStatus::Answers> ServiceStatus::probe(config::ServiceTarget key, RouteState route)
{
    auto core = ref().read(coreHandlerProvider);
    const auto checks = co_await config::checkServices(*core, route.proxied ? QString() : QStringLiteral("DIRECT"), {key});
    Answers answers;
    for (const auto& [target, check] : checks)
        answers.set(target, ProbeAnswer<models::ServiceCheck>{check, check.coreEpoch, check.routeVersion, check.hits});
    // The requested key gets an entry even when the check returned none for it, so a caller finds
    // a default answer instead of a gap.
    if (!answers.contains(key))
        answers.set(key, ProbeAnswer<models::ServiceCheck>{});
    co_return answers;
}

bool ServiceStatus::usable(const models::ServiceCheck& value) const
{
    return value.status != models::ServiceProbeStatus::timeout && value.status != models::ServiceProbeStatus::failed;
}

std::vector<config::ServiceTarget> enabledServiceTargetsOf(const std::vector<config::ServiceTarget>& ordered,
                                                           const QStringList& disabled)
{
    std::vector<config::ServiceTarget> out;
    for (auto target : ordered)
        if (!disabled.contains(QLatin1String(config::serviceTargetInfo(target).wireName)))
            out.push_back(target);
    // With every service disabled the full ordered list comes back, so the result is empty only
    // when ordered is.
    return out.empty() ? ordered : out;
}

} // namespace kolven::providers
