#include "database/dialer_notifiers.h"

#include "database/optimistic_watch.h"
#include "database/rule_notifiers.h"

namespace kolven::db {

ProxyDialers::~ProxyDialers()
{
    if (m_core)
        m_core->detach();
}

void ProxyDialers::build(reactive::Ref& ref)
{
    using Map = std::map<qint64, QString>;
    m_profileId = ref.argument<qint64>();
    m_core = Optimistic<Map>::create({[this](const Map& v) { emitValue(v); }, [this] { return mounted(); }});
    const qint64 id = m_profileId;
    m_watch = watchOptimistic<Map>(
        RuleListNotifier::database().sql(), m_core, {kProxyDialers},
        [id](sql::Connection& c) { return dialerMap(queryProxyDialers(c, id)); },
        [this](std::exception_ptr e) { emitError(e); });
}

std::map<qint64, QString> ProxyDialers::value() const
{
    if (const auto* v = valueOrNull())
        return *v;
    return {};
}

void ProxyDialers::optimistic(std::map<qint64, QString> next, std::function<void(sql::Connection&, sql::UpdateSink&)> write)
{
    auto* sqlDb = &RuleListNotifier::database().sql();
    m_core->optimistic(std::move(next), [sqlDb, write = std::move(write)]() { return sqlDb->write(write); });
}

void ProxyDialers::set(qint64 proxyId, const std::optional<QString>& target)
{
    auto next = value();
    if (target)
        next[proxyId] = *target;
    else
        next.erase(proxyId);
    const qint64 id = m_profileId;
    optimistic(std::move(next),
               [id, proxyId, target](sql::Connection& c, sql::UpdateSink& s) { setProxyDialer(c, s, id, proxyId, target); });
}

void ProxyDialers::setAll(const std::map<qint64, QString>& targets)
{
    const qint64 id = m_profileId;
    optimistic(targets, [id, targets](sql::Connection& c, sql::UpdateSink& s) { setProfileDialers(c, s, id, targets); });
}

} // namespace kolven::db
