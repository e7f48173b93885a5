/*
 * Rewrites stored proxy groups and carries a changed proxy or group name through a custom profile.
 * renameProxyIn reads the groups, updates them through rewriteProxyGroups, then renames rule and
 * dialer targets in SQL. The profile row itself is not written: the caller gets a function to
 * apply to it.
 */
#include "database/custom_profile_daos.h"

#include "database/custom_proxy_rows.h"
#include "database/daos.h"

#include "models/renaming.h"

namespace kolven::database {

void rewriteProxyGroups(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyGroup>& groups,
                        const std::function<models::ProxyGroup(const models::ProxyGroup&)>& transform)
{
    for (const auto& g : groups) {
        const auto changed = transform(g);
        if (changed == g)
            continue;
        // An update of the row, never an insert: a group removed meanwhile stays removed.
        Columns columns = proxyGroupColumns(changed);
        QStringList sets;
        std::vector<sql::Value> params;
        for (const auto& [name, value] : columns) {
            // The id only picks the row, so it stays out of the SET list.
            if (name == QLatin1String("id"))
                continue;
            sets << quoted(name) + QStringLiteral(" = ?");
            params.push_back(value);
        }
        // The id is bound last because its placeholder follows those of SET. Two changed columns
        // give "SET a = ?, b = ? WHERE id = ?" with the values a, b, id. It comes from the group
        // as read, not from the transformed copy.
        params.emplace_back(std::int64_t(g.id));
        c.execute(QStringLiteral("UPDATE proxy_groups SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), params);
        sink.add(kProxyGroups, sql::UpdateKind::update);
    }
}

std::map<qint64, std::set<QString>> ruleTargetsNaming(sql::Connection& c, const std::set<QString>& names)
{
    return namesByProfile(
        c, QStringLiteral("SELECT DISTINCT profile_id, rule_target FROM rules WHERE profile_id IS NOT NULL AND rule_target IN (%1)"),
        QStringLiteral("rule_target"), names);
}

std::function<models::Profile(const models::Profile&)> renameProxyIn(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const QString& newName, const QString& oldName,
                          bool renamingGroups)
{
    const auto groups = queryProxyGroups(c, profileId);
    models::Renames renames;
    renames.insert(oldName, newName);
    rewriteProxyGroups(c, sink, groups,
                       [&](const models::ProxyGroup& g) { return models::ProxyGroupReferences::renamedProxies(g, renames); });
    renameRuleTarget(c, sink, profileId, newName, oldName);
    renameDialerTarget(c, sink, profileId, newName, oldName);
    // Built from the groups read before the rewrite, so the lists still hold the old names, keyed
    // by the group names of that moment.
    std::map<QString, QStringList> membersBefore;
    for (const auto& g : groups)
        membersBefore[g.name] = g.proxies.value_or(QStringList{});
    // Everything is captured by value because the function outlives this call; it needs neither
    // the connection nor the sink. The argument is copied, so the caller's profile stays
    // unchanged.
    return [renames, renamingGroups, membersBefore](const models::Profile& profile) {
        models::Profile p = profile;
        p.overrides = models::ProfileOverridesReferences::renamedProxies(p.overrides, renames);
        return models::ProfileReferences::renamedPicks(p, renames, renamingGroups, membersBefore);
    };
}

} // namespace kolven::database
