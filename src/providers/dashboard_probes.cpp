#include "providers/dashboard_probes.h"

namespace kolven::providers {

namespace {

QString probeRouteName(const QString& key, const RouteState& route)
{
    if (!key.isEmpty())
        return key;
    return route.proxied ? QString() : QStringLiteral("DIRECT");
}

} // namespace

QCoro::Task<OutboundIpProbe::Answers> OutboundIpProbe::probe(QString key, RouteState route)
{
    auto core = ref().read(coreHandlerProvider);
    const models::OutboundIpResult result = co_await common::lookupOutboundIp(*core, probeRouteName(key, route));
    Answers answers;
    answers.set(key, ProbeAnswer<models::IpInfo>{common::parseOutboundIp(result), result.coreEpoch,
                                                  result.routeVersion, result.hits});
    co_return answers;
}

QCoro::Task<ServiceStatus::Answers> ServiceStatus::probe(common::ServiceTarget key, RouteState route)
{
    auto core = ref().read(coreHandlerProvider);
    const auto checks = co_await common::checkServices(*core, route.proxied ? QString() : QStringLiteral("DIRECT"), {key});
    Answers answers;
    for (const auto& [target, check] : checks)
        answers.set(target, ProbeAnswer<models::ServiceCheck>{check, check.coreEpoch, check.routeVersion, check.hits});
    if (!answers.contains(key))
        answers.set(key, ProbeAnswer<models::ServiceCheck>{});
    co_return answers;
}

bool ServiceStatus::usable(const models::ServiceCheck& value) const
{
    return value.status != models::ServiceProbeStatus::timeout && value.status != models::ServiceProbeStatus::failed;
}

std::vector<common::ServiceTarget> enabledServiceTargetsOf(const std::vector<common::ServiceTarget>& ordered,
                                                           const QStringList& disabled)
{
    std::vector<common::ServiceTarget> out;
    for (auto target : ordered)
        if (!disabled.contains(QLatin1String(common::serviceTargetInfo(target).wireName)))
            out.push_back(target);
    return out.empty() ? ordered : out;
}

} // namespace kolven::providers
