/*
 * Turns the core's snapshot of proxies into groups with decoded, ordered members, and finds where
 * a chain of group selections ends. buildGroups indexes the snapshot by name, decodes the entries
 * with a group type and has sortMembers order them; toGroupsTask runs that on a worker, and
 * computeSort reorders groups already built. Delay order follows each member's selection to its
 * end and reads the delay stored for that name and test URL. That lookup reads the groups while
 * members are being moved, so the groups looked up and the groups being sorted must be separate
 * copies.
 */
#include "config/proxy_groups.h"

#include "util/heap.h"
#include "util/string_extension.h"
#include "models/json_fields.h"
#include "platform/runtime/task.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kolven::config {

using models::ComputeGroupsState;
using models::DelayMap;
using models::Group;
using models::GroupList;
using models::Proxy;
using models::SelectedMap;
using models::SelectedProxyState;

namespace {

using models::Json;

// Past this many entries the core's snapshot is large enough that its freed trees are handed back.
constexpr std::size_t kLargeSnapshot = 10'000;

// Tells group entries from plain proxies. The check for a string comes first because
// get<std::string> throws on another JSON kind, and an entry with an odd type is to be skipped,
// not to fail the build.
bool isGroupTypeName(const Json& type)
{
    if (!type.is_string())
        return false;
    const QString text = QString::fromStdString(type.get<std::string>());
    return models::groupTypeValueList().contains(text);
}

// The snapshot's entries by name. The ordered tree's own find scans its keys, and the groups look
// up every member: with tens of thousands of proxies that scan was nearly all of the build. A
// member is decoded once and then copied, so every group listing it shares its texts.
struct IndexedEntry {
    const Json* json;
    // Empty until the first group lists this entry; an entry that no group lists is never decoded.
    std::optional<Proxy> proxy;
};
using NameIndex = std::unordered_map<std::string_view, IndexedEntry>;

// Keys and pointers refer into the given JSON and own nothing, so the snapshot must outlive the
// index and stay unchanged while it is in use.
NameIndex indexByName(const Json& proxies)
{
    NameIndex index;
    index.reserve(proxies.size());
    for (auto it = proxies.begin(); it != proxies.end(); ++it)
        index.emplace(it.key(), IndexedEntry{&it.value(), std::nullopt}); // the first of a repeated name, as find gives
    return index;
}

// Like Group::fromJson, but "all" holds member names that are looked up in the snapshot.
Group decodeGroup(const Json& object, NameIndex& proxies)
{
    Group group;
    group.name = models::json::requiredText(object, "name");
    group.type = models::groupTypeParse(models::json::requiredText(object, "type"));
    group.now = models::json::optText(object, "now");
    group.testUrl = models::json::optText(object, "testUrl");
    group.icon = models::json::text(object, "icon");
    group.hidden = models::json::optBool(object, "hidden");
    if (auto it = object.find("all"); it != object.end() && it->is_array()) {
        group.all.reserve(it->size());
        for (const Json& memberName : *it) {
            if (!memberName.is_string())
                continue; // a name the map cannot hold: dropped like a missing member
            auto member = proxies.find(memberName.get_ref<const std::string&>());
            if (member == proxies.end())
                continue;
            // A reference, so that the decoded proxy stays in the index for the next group that
            // lists the same name.
            IndexedEntry& entry = member->second;
            if (!entry.proxy)
                entry.proxy = Proxy::fromJson(*entry.json);
            group.all.push_back(*entry.proxy);
        }
    }
    return group;
}

void sortMembers(std::vector<Group>& result, const QString& defaultTestUrl, const DelayMap& delayMap,
                 const GroupList& groups, const SelectedMap& selectedMap, models::ProxiesSortType sortType);

} // namespace

// Walks the names in proxiesData.all, which sets the order of the groups. A name without an entry,
// with an entry that is no object, or with a type that is no group type is passed over. An empty
// snapshot gives an empty list.
std::vector<Group> buildGroups(const ComputeGroupsState& state)
{
    const Json& proxies = state.proxiesData.proxies;
    if (!proxies.is_object() || proxies.empty())
        return {};
    NameIndex index = indexByName(proxies);
    auto built = std::make_shared<std::vector<Group>>();
    for (const QString& name : state.proxiesData.all) {
        auto it = index.find(name.toStdString());
        if (it == index.end() || !it->second.json->is_object())
            continue;
        const Json& entry = *it->second.json;
        auto type = entry.find("type");
        if (type == entry.end() || !isGroupTypeName(*type))
            continue;
        built->push_back(decodeGroup(entry, index));
    }
    // Only the delay order looks groups up, so the other orders sort in place and pass no groups.
    if (state.sortType != models::ProxiesSortType::delay) {
        sortMembers(*built, state.defaultTestUrl, state.delayMap, nullptr, state.selectedMap, state.sortType);
        return std::move(*built);
    }
    // Sorted into a copy: the delay order reads the unsorted groups while it sorts.
    const GroupList groups = built;
    std::vector<Group> result = *groups;
    sortMembers(result, state.defaultTestUrl, state.delayMap, groups, state.selectedMap, state.sortType);
    return result;
}

QCoro::Task<std::vector<Group>> toGroupsTask(ComputeGroupsState state)
{
    auto task = runtime::runInWorker([state = std::move(state)]() mutable {
        // Read before the state is moved away below; afterwards the size would no longer be that
        // of the snapshot.
        const bool large = state.proxiesData.proxies.size() > kLargeSnapshot;
        std::vector<Group> groups;
        {
            const ComputeGroupsState snapshot = std::move(state); // freed before the heap is trimmed
            groups = buildGroups(snapshot);
        }
        if (large)
            util::returnFreedHeap();
        return groups;
    });
    co_return co_await std::move(task);
}

// Sorts a copy and leaves the given groups as they were, which the delay order needs for its
// lookups. Null groups give an empty list.
std::vector<Group> computeSort(const QString& defaultTestUrl, const DelayMap& delayMap, const GroupList& groups,
                               const SelectedMap& selectedMap, models::ProxiesSortType sortType)
{
    std::vector<Group> result = groups ? *groups : std::vector<Group>{};
    sortMembers(result, defaultTestUrl, delayMap, groups, selectedMap, sortType);
    return result;
}

namespace {

void sortMembers(std::vector<Group>& result, const QString& defaultTestUrl, const DelayMap& delayMap,
                 const GroupList& groups, const SelectedMap& selectedMap, models::ProxiesSortType sortType)
{
    for (Group& group : result) {
        switch (sortType) {
        case models::ProxiesSortType::none:
            break;
        case models::ProxiesSortType::name:
            // Case-sensitive comparison goes by code unit, so "Z" comes before "a". The stable
            // sort keeps members of equal name in the core's order.
            std::stable_sort(group.all.begin(), group.all.end(), [](const Proxy& a, const Proxy& b) {
                return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
            });
            break;
        case models::ProxiesSortType::delay: {
            const QString testUrl = util::takeFirstValid(group.testUrl, {defaultTestUrl});
            // The delay state is worked out once for each member and sorted along with it; inside
            // the comparison the whole selection chain would be followed again at every step.
            std::vector<std::pair<models::DelayState, Proxy>> keyed;
            keyed.reserve(group.all.size());
            // The name is still intact when it is read here: std::move is only a cast, and the
            // proxy is moved when the pair is built, after both arguments have been evaluated.
            for (Proxy& proxy : group.all)
                keyed.emplace_back(computeProxyDelayState(delayMap, groups, proxy.name, selectedMap, testUrl),
                                   std::move(proxy));
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first.compareTo(b.first) < 0; });
            group.all.clear();
            for (auto& entry : keyed)
                group.all.push_back(std::move(entry.second));
            break;
        }
        }
    }
}

} // namespace

// Takes one step per loop from a group to its selected member. With A selecting B and B selecting
// the proxy p, the state goes from A to B with A's test URL, then to p with B's test URL, and ends
// there because p is no group. The URL is that of the last group followed, even when that group
// has none.
SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& start, const GroupList& groups,
                                             const SelectedMap& selectedMap)
{
    SelectedProxyState state = start;
    std::unordered_set<QString> visited;
    while (true) {
        if (state.proxyName.isEmpty())
            return state;
        SelectedProxyState next = state;
        // Set for every name that is not empty, so a plain proxy given as the start also comes
        // back with group true.
        next.group = true;
        // A loop among groups ends at the state reached so far.
        if (!visited.insert(state.proxyName).second)
            return next;
        const Group* group = models::getGroup(groups, state.proxyName);
        if (!group)
            return next;
        auto stored = selectedMap.find(state.proxyName);
        const QString selected
            = group->getCurrentSelectedName(stored == selectedMap.end() ? QString() : stored->second);
        // A group with nothing selected stands for itself.
        if (selected.isEmpty())
            return next;
        state = SelectedProxyState{selected, true, group->testUrl};
    }
}

SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const GroupList& groups,
                                                 const SelectedMap& selectedMap)
{
    return getRealSelectedProxyState(SelectedProxyState{proxyName, false, std::nullopt}, groups, selectedMap);
}

// The test URL found along the chain goes before the fallback, so a member that is itself a group
// is looked up under the URL of the last group followed. The delay is 0 when the URL is unknown,
// the name has no entry under it, or the entry holds no value.
models::DelayState computeProxyDelayState(const DelayMap& delayMap, const GroupList& groups, const QString& proxyName,
                                          const SelectedMap& selectedMap,
                                          const std::optional<QString>& fallbackTestUrl)
{
    const SelectedProxyState resolved = computeRealSelectedProxyState(proxyName, groups, selectedMap);
    const QString url = util::takeFirstValid(resolved.testUrl, {fallbackTestUrl});
    qint64 delay = 0;
    if (auto byUrl = delayMap.find(url); byUrl != delayMap.end()) {
        if (auto entry = byUrl->second.find(resolved.proxyName); entry != byUrl->second.end())
            delay = entry->second.value_or(0);
    }
    return models::DelayState{delay, resolved.group};
}

// The separator keeps pairs apart that would otherwise join to the same text, such as "u1" with
// "x" and "u" with "1x".
QString delayTestKey(const QString& testUrl, const QString& proxyName)
{
    return testUrl + QChar(u'\0') + proxyName;
}

} // namespace kolven::config
