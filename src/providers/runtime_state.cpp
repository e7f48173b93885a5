/*
 * Updates for the notifiers that hold runtime data, the width breakpoints of the view modes, and
 * the reset of the rings. Each update works on a copy of the current state and publishes it with
 * setState, so listeners get a new value and are not woken when nothing matched.
 */
#include "providers/runtime_state.h"

#include "providers/log_state.h"

namespace kolven::providers {

void Requests::updateTraffic(const TrafficUpdate& update)
{
    if (!mounted() || update.empty())
        return;
    TrafficUpdate pending = update;
    std::map<std::size_t, models::TrackerInfo> replacements;
    const List& ring = state();
    // Runs from the highest index down and stops once each update has found its record. An id
    // present twice is updated only at its highest index, because the match leaves pending.
    for (std::size_t i = ring.size(); i-- > 0 && !pending.empty();) {
        const models::TrackerInfo& item = ring[i];
        auto it = pending.find(item.id);
        if (it == pending.end())
            continue;
        models::TrackerInfo copy = item;
        if (it->second.first)
            copy.download = *it->second.first;
        if (it->second.second)
            copy.upload = *it->second.second;
        pending.erase(it);
        replacements.emplace(i, std::move(copy));
    }
    // Ids that are not in the ring are dropped.
    if (replacements.empty())
        return;
    List next = ring;
    setState(next.replace(replacements));
}

void Traffics::clear()
{
    if (!mounted())
        return;
    List fresh = state().copyWith();
    fresh.clear();
    setState(std::move(fresh));
}

QCoro::Task<void> Providers::syncProviders()
{
    std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);
    std::vector<models::ExternalProvider> providers = co_await core->getExternalProviders();
    // The notifier may have been detached while the core was answering.
    if (mounted())
        setState(std::move(providers));
}

void Providers::setProvider(std::optional<models::ExternalProvider> provider)
{
    if (!provider)
        return;
    const auto& list = state();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.name == provider->name; });
    if (it == list.end())
        return;
    auto next = list;
    next[static_cast<std::size_t>(it - list.begin())] = std::move(*provider);
    setState(std::move(next));
}

ViewMode viewModeForWidth(double width)
{
    // NaN fails every comparison and would end as mobile, so it is sent to desktop explicitly. The
    // bounds are exclusive: 840 is laptop, 600 is mobile.
    if (std::isnan(width) || width > 840)
        return ViewMode::desktop;
    if (width > 600)
        return ViewMode::laptop;
    return ViewMode::mobile;
}

void resetRuntimeRings(reactive::ProviderContainer& c)
{
    c.read(logsProvider.notifier())->setState(Logs::List(Logs::kCapacity));
    c.read(requestsProvider.notifier())->setState(Requests::List(Requests::kCapacity));
    c.read(dnsQueriesProvider.notifier())->setState(DnsQueries::List(DnsQueries::kCapacity));
    c.read(requestCountProvider.notifier())->setState(0);
    c.read(dnsQueryCountProvider.notifier())->setState(0);
}

} // namespace kolven::providers
