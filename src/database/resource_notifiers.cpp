/*
 * Keeps five published resource lists in step with their database tables. Each build passes a
 * table name and a query to start. An edit copies the published list, changes the copy and hands
 * it to the optimistic helper together with the database work that stores the same change. That
 * work captures its records by value, so it relies neither on the caller's references nor on the
 * moved list. A provider whose label changes takes a longer path, through the write chain that
 * Profiles owns.
 */
#include "database/resource_notifiers.h"

#include "database/daos.h"
#include "database/list_order.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"

#include "util/indexing.h"
#include "models/renaming.h"

namespace kolven::database {

namespace {
// Linear search in which the first match wins; -1 means absent, so callers test the sign before
// they use it as an index.
template<typename T>
qsizetype indexOfId(const std::vector<T>& list, qint64 id)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return qsizetype(i);
    return -1;
}

// Replaces the record with the same id in place, or appends it.
template<typename T>
void putInPlace(std::vector<T>& list, const T& record)
{
    // A replaced record keeps its position in the list, whatever order value it carries.
    const auto i = indexOfId(list, record.id);
    if (i >= 0)
        list[std::size_t(i)] = record;
    else
        list.push_back(record);
}

// Sets each record's order to its position; gives the records that changed.
template<typename T>
std::vector<T> renumber(std::vector<T>& list)
{
    // Orders 1, 0, 2 become 0, 1, 2: the first two records are returned and the third is left out.
    // An unset order equals no position, so such a record is numbered too.
    std::vector<T> moved;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].order == qint64(i))
            continue;
        list[i].order = qint64(i);
        // Copied after the assignment, so the returned record carries the new order that has to be
        // stored.
        moved.push_back(list[i]);
    }
    return moved;
}
} // namespace

// ---- scripts -----------------------------------------------------------------------------

void Scripts::build(reactive::Ref&)
{
    start(kScripts, [](sql::Connection& c) { return queryScripts(c); });
}

void Scripts::put(const models::Script& script)
{
    auto next = value();
    putInPlace(next, script);
    optimistic(std::move(next), [script](sql::Connection& c, sql::UpdateSink& s) {
        putRow(c, kScripts, kIdKey, scriptColumns(script));
        // putRow takes no sink, so the changed table has to be announced here.
        s.add(kScripts, sql::UpdateKind::update);
    });
}

void Scripts::del(qint64 id)
{
    auto next = value();
    const auto i = indexOfId(next, id);
    if (i < 0)
        return;
    next.erase(next.begin() + i);
    optimistic(std::move(next), [id](sql::Connection& c, sql::UpdateSink& s) {
        // The removal is announced only if a row was really deleted; the list may hold an id whose
        // row is already gone.
        if (removeWhere(c, kScripts, QStringLiteral("id = ?"), {std::int64_t(id)}) > 0)
            s.add(kScripts, sql::UpdateKind::remove);
    });
}

void Scripts::order(int oldIndex, int newIndex)
{
    auto next = value();
    if (!moveWithin(next, oldIndex, newIndex))
        return;
    // Has to run before next is moved away, since it writes the new orders into the very list that
    // is published.
    auto moved = renumber(next);
    optimistic(std::move(next), [moved](sql::Connection& c, sql::UpdateSink& s) {
        // putAllScripts announces an update even for an empty list, so the check avoids a notice
        // without a change.
        if (!moved.empty())
            putAllScripts(c, s, moved, false);
    });
}

// ---- rule providers ----------------------------------------------------------------------

void ClashProviders::build(reactive::Ref&)
{
    start(kClashProviders, [](sql::Connection& c) { return queryClashProviders(c); });
}

void ClashProviders::put(const models::ClashProvider& provider)
{
    auto next = value();
    // The old label must be taken before putInPlace overwrites it. It stays unset for a new
    // provider and for an unchanged label, and both then need just the provider row.
    std::optional<QString> oldLabel;
    if (const auto i = indexOfId(next, provider.id); i >= 0 && next[std::size_t(i)].label != provider.label)
        oldLabel = next[std::size_t(i)].label;
    putInPlace(next, provider);

    auto upsert = [provider](sql::Connection& c, sql::UpdateSink& s) {
        putRow(c, kClashProviders, kIdKey, clashProviderColumns(provider));
        s.add(kClashProviders, sql::UpdateKind::update);
    };
    if (!oldLabel) {
        optimistic(std::move(next), upsert);
        return;
    }
    auto profiles = ref().read(profilesProvider.notifier());
    const QString from = *oldLabel;
    const QString to = provider.label;
    optimisticTask(std::move(next), [profiles, from, to, upsert]() {
        return profiles->rewriteCustom([from, to, upsert](sql::Connection& c, sql::UpdateSink& s) {
            // The ids are read inside the transaction, and the same set drives both the rule
            // rename and the profile edits, so the two cover the same profiles.
            const auto ids = customProfileIds(c);
            renameRuleProvider(c, s, ids, to, from);
            upsert(c, s);
            const models::Renames renames{{from, to}};
            ProfileEdits edits;
            // The edit runs after this plan has returned, so it owns its copy of the renames. It
            // changes only its own copy of the profile, which keeps it pure as ProfileEdit
            // demands.
            for (const qint64 id : ids)
                edits.emplace_back(id, [renames](models::Profile p) {
                    p.overrides = models::ProfileOverridesReferences::renamedRuleSets(p.overrides, renames);
                    return p;
                });
            return edits;
        });
    });
}

// ---- MITM modules ------------------------------------------------------------------------

void MitmModules::build(reactive::Ref&)
{
    start(kMitmModules, [](sql::Connection& c) { return queryMitmModules(c); });
}

void MitmModules::put(const models::MitmModule& module, bool first)
{
    auto next = value();
    const auto i = indexOfId(next, module.id);
    models::MitmModule placed = module;
    // The first flag counts only for an unknown id. Putting the module in front shifts the others,
    // so stored orders 0 and 1 become 1 and 2, and reorder publishes and writes the result.
    if (i < 0 && first) {
        next.insert(next.begin(), module);
        reorder(std::move(next));
        return;
    }
    if (i >= 0) {
        next[std::size_t(i)] = module;
    } else {
        // The size is taken before the append: with two modules listed, the new one gets order 2,
        // its own position.
        placed.order = qint64(next.size());
        next.push_back(placed);
    }
    // Writes placed rather than module, because only placed carries the order assigned above.
    optimistic(std::move(next), [placed](sql::Connection& c, sql::UpdateSink& s) {
        putRow(c, kMitmModules, kIdKey, mitmModuleColumns(placed));
        s.add(kMitmModules, sql::UpdateKind::update);
    });
}

void MitmModules::reorder(List list)
{
    auto moved = renumber(list);
    optimistic(std::move(list), [moved](sql::Connection& c, sql::UpdateSink& s) {
        if (!moved.empty())
            putAllMitmModules(c, s, moved, false);
    });
}

// ---- custom proxies ----------------------------------------------------------------------

void CustomProxies::build(reactive::Ref&)
{
    start(kCustomProxies, [](sql::Connection& c) { return queryCustomProxies(c); });
}

void CustomProxies::putAll(const std::vector<models::CustomProxy>& proxies)
{
    if (proxies.empty())
        return;
    auto next = value();
    // Ends as the last non-empty key in list order; proxies with an unset or empty key are passed
    // over. It stays unset when there is no key at all.
    std::optional<QString> last;
    for (const auto& p : next)
        if (p.order && !p.order->isEmpty())
            last = p.order;
    // One key per proxy, with no upper bound, so that the new ones sort behind the last keyed
    // proxy.
    const auto keys = util::indexing().generateNKeysBetween(last, std::nullopt, int(proxies.size()));
    std::vector<models::CustomProxy> added = proxies;
    for (std::size_t i = 0; i < added.size(); ++i)
        added[i].order = keys[qsizetype(i)];
    // The list and the write both use added, so the published keys are the stored ones.
    next.insert(next.end(), added.begin(), added.end());
    optimistic(std::move(next), [added](sql::Connection& c, sql::UpdateSink& s) { putAllCustomProxies(c, s, added); });
}

// ---- icon sets ---------------------------------------------------------------------------

void IconSets::build(reactive::Ref&)
{
    start(kIconSets, [](sql::Connection& c) { return queryIconSets(c); });
}

void IconSets::put(const models::IconSet& set)
{
    auto next = value();
    putInPlace(next, set);
    optimistic(std::move(next), [set](sql::Connection& c, sql::UpdateSink& s) { putIconSet(c, s, set); });
}

} // namespace kolven::database
