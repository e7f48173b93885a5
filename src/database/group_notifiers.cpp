/*
 * Holds a custom profile's proxy groups as a live list and turns edits of it into database writes.
 * build loads the list and keeps the profile id that the edits need, so it has to come first. An
 * edit prepares the new list, then hands it over with a matching write; a rename goes through the
 * profile notifier, since it touches more than the groups table. New and moved groups get order
 * keys that fit between their neighbours. A separate notifier watches the group count of a
 * profile.
 */
#include "database/group_notifiers.h"

#include "database/custom_profile_daos.h"
#include "database/icon_rows.h"
#include "database/list_order.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"

#include "models/renaming.h"
#include "platform/runtime/scheduler.h"

#include "util/indexing.h"

namespace kolven::database {

void ProxyGroups::build(reactive::Ref& ref)
{
    m_profileId = ref.argument<qint64>();
    const qint64 id = m_profileId;
    start(kProxyGroups, [id](sql::Connection& c) { return queryProxyGroups(c, id); });
}

bool ProxyGroups::put(const models::ProxyGroup& group)
{
    const auto groups = value();
    // The id test lets a group keep its own name: saving group 4 as "A" passes when only group 4
    // is called "A".
    for (const auto& g : groups)
        if (g.name == group.name && g.id != group.id)
            return false;
    auto position = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == group.id; });
    std::optional<QString> oldName;
    if (position != groups.end() && position->name != group.name)
        oldName = position->name;
    // An empty icon address counts as none here, so it adds nothing to the icon history.
    const std::optional<QString> icon = group.icon && !group.icon->isEmpty() ? group.icon : std::nullopt;

    std::vector<models::ProxyGroup> next;
    models::Renames renames;
    if (oldName)
        renames.insert(*oldName, group.name);
    for (const auto& g : groups)
        next.push_back(oldName ? models::ProxyGroupReferences::renamedProxies(g, renames) : g);
    models::ProxyGroup saved = group;
    // A new group goes to the end, keyed after the last group in the list that has a key. Groups
    // without one are passed over; if none has a key, both bounds are empty.
    if (position == groups.end()) {
        std::optional<QString> last;
        for (const auto& g : groups)
            if (g.order)
                last = g.order;
        saved.order = util::indexing().generateKeyBetween(last, std::nullopt);
        next.push_back(saved);
    } else {
        // next holds the groups one for one, so the offset found in groups still fits. The
        // caller's version replaces the renamed copy of this entry.
        next[std::size_t(position - groups.begin())] = saved;
    }
    const qint64 id = m_profileId;
    // The time the icon was used is the time of the edit, not of the write.
    const std::int64_t now = runtime::Scheduler::instance().wallClockMs();
    auto groupWrite = [saved, icon, id, now](sql::Connection& c, sql::UpdateSink& s) {
        if (icon)
            putIconRecord(c, s, *icon, now);
        putProxyGroup(c, s, saved, id);
    };
    if (!oldName) {
        optimistic(std::move(next), groupWrite);
        return true;
    }
    // The renames, the group row and the profile's edited overrides and selections commit
    // together, in the profile write chain.
    auto profiles = ref().read(profilesProvider.notifier());
    ProfileRewritePlan plan = [groupWrite, id, newName = group.name, from = *oldName](sql::Connection& c, sql::UpdateSink& s) {
        auto edit = renameProxyIn(c, s, id, newName, from);
        // Runs after the rename, so the group's row ends up with the values the caller gave.
        groupWrite(c, s);
        return ProfileEdits{{id, std::move(edit)}};
    };
    optimisticTask(std::move(next), [profiles, plan]() { return profiles->rewriteCustom(plan); });
    return true;
}

void ProxyGroups::setAll(const std::vector<models::ProxyGroup>& groups)
{
    const auto keys = util::indexing().generateNKeys(int(groups.size()));
    auto next = groups;
    for (std::size_t i = 0; i < next.size(); ++i) {
        // Each group is tied to this profile and keyed by its position, whatever profile or key it
        // carried before.
        next[i].profileId = m_profileId;
        next[i].order = keys[qsizetype(i)];
    }
    const qint64 id = m_profileId;
    optimistic(next, [next, id](sql::Connection& c, sql::UpdateSink& s) { setProfileGroups(c, s, id, next); });
}

void ProxyGroups::order(int oldPosition, int newPosition)
{
    auto list = value();
    if (!moveWithin(list, oldPosition, newPosition))
        return;
    // Only the moved group is rekeyed and written. Moving the first of a, b, c to position 2 gives
    // b, c, a, and a gets a key after c's with no upper bound.
    const models::ProxyGroup group = keyBetweenNeighbours(list, std::size_t(newPosition));
    const qint64 id = m_profileId;
    optimistic(std::move(list), [group, id](sql::Connection& c, sql::UpdateSink& s) { putProxyGroup(c, s, group, id, group.order); });
}

void ProxyGroups::delAll(const std::vector<qint64>& ids)
{
    auto list = value();
    std::erase_if(list, [&](const auto& g) { return std::find(ids.begin(), ids.end(), g.id) != ids.end(); });
    optimistic(std::move(list), [ids](sql::Connection& c, sql::UpdateSink& s) { deleteProxyGroups(c, s, ids); });
}

void ProxyGroups::insertAfterEach(const std::map<qint64, models::ProxyGroup>& inserts)
{
    auto [next, inserted] = insertAfterEachOf(value(), inserts);
    if (inserted.empty())
        return;
    const qint64 id = m_profileId;
    // Only the new groups are written; the groups around them keep their keys.
    optimistic(std::move(next), [inserted = std::move(inserted), id](sql::Connection& c, sql::UpdateSink& s) {
        for (const auto& g : inserted)
            putProxyGroup(c, s, g, id);
    });
}

void ProfileGroupsCount::build(reactive::Ref& ref)
{
    const auto id = ref.argument<qint64>();
    m_watch = RuleListNotifier::database().sql().watch<std::int64_t>(
        {kProxyGroups}, [id](sql::Connection& c) { return profileGroupsCount(c, id); },
        [this](std::int64_t count) { emitValue(count); }, [this](std::exception_ptr e) { emitError(e); });
}

} // namespace kolven::database
