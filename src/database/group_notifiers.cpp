#include "database/group_notifiers.h"

#include "database/rule_notifiers.h"

#include "common/util/indexing.h"

namespace kolven::db {

namespace {
models::ProxyGroup renamedMembers(models::ProxyGroup g, const QString& from, const QString& to)
{
    if (g.proxies)
        for (auto& p : *g.proxies)
            if (p == from)
                p = to;
    if (g.defaultSelected == from)
        g.defaultSelected = to;
    if (g.emptyFallback == from)
        g.emptyFallback = to;
    return g;
}
} // namespace

ProxyGroups::~ProxyGroups()
{
    if (m_core)
        m_core->detach();
}

void ProxyGroups::build(reactive::Ref& ref)
{
    m_profileId = ref.argument<qint64>();
    m_core = Optimistic<std::vector<models::ProxyGroup>>::create(
        {[this](const std::vector<models::ProxyGroup>& v) { emitValue(v); }, [this] { return mounted(); }});
    auto* sqlDb = &RuleListNotifier::database().sql();
    const qint64 id = m_profileId;
    m_core->setReadBack([sqlDb, id]() { return sqlDb->read([id](sql::Connection& c) { return queryProxyGroups(c, id); }); });
    std::weak_ptr<Optimistic<std::vector<models::ProxyGroup>>> weak = m_core;
    m_watch = sqlDb->watch<std::vector<models::ProxyGroup>>(
        {kProxyGroups}, [id](sql::Connection& c) { return queryProxyGroups(c, id); },
        [weak](std::vector<models::ProxyGroup> groups) {
            if (auto core = weak.lock())
                core->onChange(groups);
        },
        [this](std::exception_ptr e) { emitError(e); },
        [weak] {
            auto core = weak.lock();
            return !core || core->writes()->admit();
        });
}

std::vector<models::ProxyGroup> ProxyGroups::value() const
{
    if (const auto* v = valueOrNull())
        return *v;
    return {};
}

void ProxyGroups::optimistic(std::vector<models::ProxyGroup> next, std::function<void(sql::Connection&, sql::UpdateSink&)> write)
{
    auto* sqlDb = &RuleListNotifier::database().sql();
    m_core->optimistic(std::move(next), [sqlDb, write = std::move(write)]() { return sqlDb->write(write); });
}

bool ProxyGroups::put(const models::ProxyGroup& group)
{
    const auto groups = value();
    for (const auto& g : groups)
        if (g.name == group.name && g.id != group.id)
            return false;
    auto position = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == group.id; });
    std::optional<QString> oldName;
    if (position != groups.end() && position->name != group.name)
        oldName = position->name;

    std::vector<models::ProxyGroup> next;
    for (const auto& g : groups)
        next.push_back(oldName ? renamedMembers(g, *oldName, group.name) : g);
    models::ProxyGroup saved = group;
    if (position == groups.end()) {
        std::optional<QString> last;
        for (const auto& g : groups)
            if (g.order)
                last = g.order;
        saved.order = util::indexing().generateKeyBetween(last, std::nullopt);
        next.push_back(saved);
    } else {
        next[std::size_t(position - groups.begin())] = saved;
    }
    // Groups whose members changed by the rename are written with the group itself.
    std::vector<models::ProxyGroup> changed;
    for (std::size_t i = 0; i < next.size(); ++i)
        if (next[i].id != saved.id && !(next[i] == groups[i]))
            changed.push_back(next[i]);
    const qint64 id = m_profileId;
    optimistic(next, [saved, changed, oldName, id](sql::Connection& c, sql::UpdateSink& s) {
        c.transaction([&] {
            for (const auto& g : changed)
                putProxyGroup(c, s, g, id);
            putProxyGroup(c, s, saved, id);
            if (oldName) {
                renameRuleTarget(c, s, id, saved.name, *oldName);
                if (c.execute(QStringLiteral("UPDATE proxy_dialers SET target = ? WHERE profile_id = ? AND target = ?"),
                              {saved.name, std::int64_t(id), *oldName})
                    > 0)
                    s.add(QStringLiteral("proxy_dialers"), sql::UpdateKind::update);
            }
        });
    });
    return true;
}

void ProxyGroups::setAll(const std::vector<models::ProxyGroup>& groups)
{
    const auto keys = util::indexing().generateNKeys(int(groups.size()));
    auto next = groups;
    for (std::size_t i = 0; i < next.size(); ++i) {
        next[i].profileId = m_profileId;
        next[i].order = keys[qsizetype(i)];
    }
    const qint64 id = m_profileId;
    optimistic(next, [next, id](sql::Connection& c, sql::UpdateSink& s) { setProfileGroups(c, s, id, next); });
}

void ProxyGroups::order(int oldPosition, int newPosition)
{
    auto list = value();
    if (oldPosition < 0 || oldPosition >= int(list.size()) || newPosition < 0 || newPosition >= int(list.size()))
        return;
    auto group = list[std::size_t(oldPosition)];
    list.erase(list.begin() + oldPosition);
    list.insert(list.begin() + newPosition, group);
    const std::optional<QString> before = newPosition > 0 ? list[std::size_t(newPosition - 1)].order : std::nullopt;
    const std::optional<QString> after
        = newPosition + 1 < int(list.size()) ? list[std::size_t(newPosition + 1)].order : std::nullopt;
    group.order = util::indexing().generateKeyBetween(before, after);
    list[std::size_t(newPosition)] = group;
    const qint64 id = m_profileId;
    optimistic(std::move(list), [group, id](sql::Connection& c, sql::UpdateSink& s) { putProxyGroup(c, s, group, id, group.order); });
}

void ProxyGroups::delAll(const std::vector<qint64>& ids)
{
    auto list = value();
    std::erase_if(list, [&](const auto& g) { return std::find(ids.begin(), ids.end(), g.id) != ids.end(); });
    optimistic(std::move(list), [ids](sql::Connection& c, sql::UpdateSink& s) { deleteProxyGroups(c, s, ids); });
}

} // namespace kolven::db
