/*
 * Keeps the proxy-to-target links of one custom profile in memory and in the database. build loads
 * them and stores the profile id that later writes use, so it must run first; each edit hands
 * optimistic the new map together with the matching write.
 */
#include "database/dialer_notifiers.h"

#include "database/rule_notifiers.h"

namespace kolven::database {

void ProxyDialers::build(reactive::Ref& ref)
{
    m_profileId = ref.argument<qint64>();
    const qint64 id = m_profileId;
    start(kProxyDialers, [id](sql::Connection& c) { return dialerMap(queryProxyDialers(c, id)); });
}

void ProxyDialers::set(qint64 proxyId, const std::optional<QString>& target)
{
    auto next = value();
    if (target)
        next[proxyId] = *target;
    else
        next.erase(proxyId);
    // The write captures a copy of the id, not this notifier.
    const qint64 id = m_profileId;
    optimistic(std::move(next),
               [id, proxyId, target](sql::Connection& c, sql::UpdateSink& s) { setProxyDialer(c, s, id, proxyId, target); });
}

void ProxyDialers::setAll(const std::map<qint64, QString>& targets)
{
    const qint64 id = m_profileId;
    optimistic(targets, [id, targets](sql::Connection& c, sql::UpdateSink& s) { setProfileDialers(c, s, id, targets); });
}

} // namespace kolven::database
