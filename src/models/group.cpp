/*
 * Reads proxy groups, decides which member shows as selected and finds groups by name. getGroup
 * keeps a small, mutex-guarded cache of name indexes, one per list instance.
 */
#include "models/group.h"

#include "models/record_fields.h"

#include <map>
#include <mutex>

namespace kolven::models {

namespace {

// Members are checked as objects before each is read as a proxy.
std::vector<Proxy> groupMembersOf(const Json& o)
{
    std::vector<Proxy> out;
    const Json* all = json::arrayField(o, "all");
    if (!all)
        return out;
    for (const auto& p : *all) {
        json::requireObject(p, "all");
        out.push_back(Proxy::fromJson(p));
    }
    return out;
}

// type needs its own functions because its texts differ: Selector is written as select but shown
// as GroupType.Selector.
const fieldtable::LazyRecordFields<Group> kGroupFields {[] {
    return fieldtable::RecordFields<Group> {"Group", "group", {
        {"type", "type", [](Group& g, const Json& o) { g.type = groupTypeParse(json::requiredText(o, "type")); },
            [](const Group& g) { return json::str(groupTypeStored(g.type)); },
            [](const Group& g) { return groupTypeText(g.type); }},
        {"all", &Group::all, groupMembersOf},
        {"now", &Group::now},
        {"hidden", &Group::hidden},
        {"testUrl", &Group::testUrl},
        {"icon", &Group::icon},
        {"name", &Group::name, fieldtable::Need::required},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(Group, kGroupFields)

bool Group::isMember(const QString& candidate) const
{
    if (all.empty())
        return true;
    for (const auto& p : all)
        if (p.name == candidate)
            return true;
    return false;
}

QString Group::getCurrentSelectedName(const QString& stored) const
{
    // For these types the core's current choice wins and the stored name only fills in while there
    // is none. For the others a stored name wins as long as it is still a member.
    if (groupTypeIsComputedSelected(type))
        return now && !now->isEmpty() ? *now : stored;
    if (!stored.isEmpty() && isMember(stored))
        return stored;
    return now.value_or(QString());
}

namespace {

struct GroupIndex {
    // Weak, so the cache does not keep an old list alive; expired entries are dropped at the next
    // lookup.
    std::weak_ptr<const std::vector<Group>> list;
    std::shared_ptr<const std::map<QString, std::size_t>> byName;
};

} // namespace

const Group* getGroup(const GroupList& groups, const QString& name)
{
    if (!groups || groups->empty())
        return nullptr;
    static std::mutex mutex;
    static std::vector<GroupIndex> indexes;
    std::shared_ptr<const std::map<QString, std::size_t>> byName;
    {
        std::lock_guard lock(mutex);
        std::erase_if(indexes, [](const GroupIndex& i) { return i.list.expired(); });
        for (const auto& i : indexes)
            if (i.list.lock() == groups)
                byName = i.byName;
        if (!byName) {
            auto built = std::make_shared<std::map<QString, std::size_t>>();
            for (std::size_t i = 0; i < groups->size(); ++i)
                (*built)[(*groups)[i].name] = i;
            byName = built;
            // At most eight indexes are kept and the oldest goes first. byName shares ownership,
            // so the search after the lock survives an eviction by another thread.
            if (indexes.size() >= 8)
                indexes.erase(indexes.begin());
            indexes.push_back({groups, byName});
        }
    }
    auto it = byName->find(name);
    if (it == byName->end())
        return nullptr;
    return &(*groups)[it->second];
}

} // namespace kolven::models
