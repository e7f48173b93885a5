/*
 * Turns the separate fields of a proxy group or of provider options into one ordered member list
 * and back. membersOf sorts the stored names into runs, one per run name, and interleaves them by
 * memberLayout; withMembers splits an edited list into the fields again and derives the order data
 * from it. The movedMember functions reorder such a list between the two steps. withPicks skips
 * the list and appends picked names straight to the fields. The run order in memberRunIndex has to
 * match the name lists in membersOf, or a saved order would be read back differently.
 */
#include "views/custom/group_members.h"

#include "ui/forms/filter_parts.h"

#include <algorithm>

namespace kolven::views::custom {

namespace {

constexpr MemberKind kAllMemberKinds[] = {MemberKind::proxy,        MemberKind::provider, MemberKind::allProxies,
                                    MemberKind::allProviders, MemberKind::filter,   MemberKind::excludeFilter};
constexpr MemberKind kFilterMemberKinds[] = {MemberKind::filter, MemberKind::excludeFilter};

// An emptied list is stored as none, not as an empty list.
std::optional<QStringList> namesOrNone(const QStringList& names)
{
    return names.isEmpty() ? std::nullopt : std::optional(names);
}

std::optional<bool> switchOrNone(const QStringList& names)
{
    // Removing the switch stores none, never false.
    return names.isEmpty() ? std::nullopt : std::optional(true);
}

// Reads one kind as a list of names, empty when nothing is stored. A switch that is on reads as
// the single name "*", so the list code can treat it like the named kinds; off and unset both read
// as empty.
QStringList storedNames(const models::ProxyGroup& g, MemberKind kind)
{
    switch (kind) {
    case MemberKind::proxy: return g.proxies.value_or(QStringList{});
    case MemberKind::provider: return g.use.value_or(QStringList{});
    case MemberKind::allProxies: return g.includeAllProxies.value_or(false) ? QStringList{QStringLiteral("*")} : QStringList{};
    case MemberKind::allProviders:
        return g.includeAllProviders.value_or(false) ? QStringList{QStringLiteral("*")} : QStringList{};
    case MemberKind::filter: return ui::filterParts(g.filter);
    case MemberKind::excludeFilter: return ui::filterParts(g.excludeFilter);
    }
    return {};
}

// Options keep only the two filter kinds here; other kinds read as empty.
QStringList storedNames(const models::ProxyProviderOptions& o, MemberKind kind)
{
    if (kind == MemberKind::filter)
        return ui::filterParts(o.filter);
    if (kind == MemberKind::excludeFilter)
        return ui::filterParts(o.excludeFilter);
    return {};
}

void storeNames(models::ProxyGroup& g, MemberKind kind, const QStringList& names)
{
    switch (kind) {
    case MemberKind::proxy: g.proxies = namesOrNone(names); break;
    case MemberKind::provider: g.use = namesOrNone(names); break;
    case MemberKind::allProxies: g.includeAllProxies = switchOrNone(names); break;
    case MemberKind::allProviders: g.includeAllProviders = switchOrNone(names); break;
    case MemberKind::filter: g.filter = ui::joinFilterParts(names); break;
    case MemberKind::excludeFilter: g.excludeFilter = ui::joinFilterParts(names); break;
    }
}

void storeNames(models::ProxyProviderOptions& o, MemberKind kind, const QStringList& names)
{
    if (kind == MemberKind::filter)
        o.filter = ui::joinFilterParts(names);
    else if (kind == MemberKind::excludeFilter)
        o.excludeFilter = ui::joinFilterParts(names);
}

// The run a kind belongs to, as an index into the record's canonical runs.
int memberRunIndex(MemberKind kind, bool group)
{
    // Options have two runs, so whatever is not a filter counts as run 1.
    if (!group)
        return kind == MemberKind::filter ? 0 : 1;
    switch (kind) {
    // Proxies and providers share a run because they can be mixed; their order among each other is
    // kept in usePosition, not in the layout.
    case MemberKind::proxy:
    case MemberKind::provider: return 0;
    case MemberKind::allProxies: return 1;
    case MemberKind::allProviders: return 2;
    case MemberKind::filter: return 3;
    case MemberKind::excludeFilter: return 4;
    }
    return 0;
}

// Each layout name takes the next unused member of its run, and members the layout does not reach
// follow in run order. With runs proxy [A, B] and filter [x], the layout [filter, proxy] gives x,
// A, B. Without a layout the runs simply follow one another.
std::vector<Member> laidOutMembers(std::vector<std::vector<Member>> runs, const std::vector<QString>& runNames,
                            const std::optional<QStringList>& layout)
{
    std::vector<Member> out;
    std::vector<std::size_t> next(runs.size(), 0);
    for (const QString& name : layout.value_or(QStringList{})) {
        const auto it = std::find(runNames.begin(), runNames.end(), name);
        // Unknown names, and names whose run is used up, are skipped, so an outdated layout
        // neither loses nor repeats a member.
        if (it == runNames.end())
            continue;
        const auto run = std::size_t(it - runNames.begin());
        if (next[run] < runs[run].size())
            out.push_back(runs[run][next[run]++]);
    }
    for (std::size_t run = 0; run < runs.size(); ++run)
        for (std::size_t i = next[run]; i < runs[run].size(); ++i)
            out.push_back(runs[run][i]);
    return out;
}

// Finds the shortest prefix that has to be written down: the one before the last step back to a
// lower run. From there on the run order is already what laidOutMembers produces by itself. For
// filter, proxy, allProxies the runs are 3, 0, 1, so the only drop is at index 1 and the layout is
// [filter]. A list without a drop needs no layout.
std::optional<QStringList> memberLayoutOf(const std::vector<Member>& members, bool group)
{
    std::optional<std::size_t> drop;
    for (std::size_t k = 1; k < members.size(); ++k)
        if (memberRunIndex(members[k].kind, group) < memberRunIndex(members[k - 1].kind, group))
            drop = k;
    if (!drop)
        return std::nullopt;
    QStringList out;
    for (std::size_t i = 0; i < *drop; ++i)
        out << memberRunName(members[i].kind);
    return out;
}

QStringList memberNamesOfKind(const std::vector<Member>& members, MemberKind kind)
{
    QStringList out;
    for (const Member& m : members)
        if (m.kind == kind)
            out << m.name;
    return out;
}

template <class Record, class Kinds>
Record withPickedMembers(Record record, const Kinds& kinds, const std::vector<Member>& picks)
{
    // Names are read from this copy, while the record takes the changes.
    const Record origin = record;
    for (const MemberKind kind : kinds) {
        QStringList names;
        // A filter pick may hold several parts, which are split so that each is checked against
        // the field alone.
        for (const Member& m : picks)
            if (m.kind == kind)
                names << (kind == MemberKind::filter || kind == MemberKind::excludeFilter ? ui::filterParts(m.name)
                                                                                          : QStringList{m.name});
        // A kind without picks keeps its field exactly as stored.
        if (names.isEmpty())
            continue;
        QStringList all = storedNames(origin, kind);
        // Checking against the growing list also drops repeats among the picks: stored [a] with
        // picked a, b, b becomes [a, b].
        for (const QString& n : names)
            if (!all.contains(n))
                all << n;
        storeNames(record, kind, all);
    }
    return record;
}

} // namespace

QString memberRunName(MemberKind kind)
{
    switch (kind) {
    case MemberKind::proxy:
    case MemberKind::provider: return QStringLiteral("proxy");
    case MemberKind::allProxies: return QStringLiteral("allProxies");
    case MemberKind::allProviders: return QStringLiteral("allProviders");
    case MemberKind::filter: return QStringLiteral("filter");
    case MemberKind::excludeFilter: return QStringLiteral("excludeFilter");
    }
    return {};
}

std::vector<Member> membersOf(const models::ProxyGroup& g)
{
    // Providers stand before the proxy of their position, or after the last proxy.
    const QStringList proxies = storedNames(g, MemberKind::proxy);
    const auto positions = g.effectiveUsePosition();
    // Bucket i holds the providers that stand before proxy i, and the extra last bucket those
    // after every proxy. Positions index the buckets directly, so they have to lie between 0 and
    // the number of proxies.
    std::vector<std::vector<QString>> buckets(std::size_t(proxies.size()) + 1);
    for (const QString& p : storedNames(g, MemberKind::provider)) {
        const qint64* at = positions ? positions->find(p) : nullptr;
        buckets[at ? std::size_t(*at) : std::size_t(proxies.size())].push_back(p);
    }
    std::vector<std::vector<Member>> runs(5);
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        for (const QString& p : buckets[i])
            runs[0].push_back({MemberKind::provider, p});
        if (i < std::size_t(proxies.size()))
            runs[0].push_back({MemberKind::proxy, proxies[qsizetype(i)]});
    }
    for (const MemberKind kind : {MemberKind::allProxies, MemberKind::allProviders, MemberKind::filter, MemberKind::excludeFilter})
        for (const QString& n : storedNames(g, kind))
            runs[std::size_t(memberRunIndex(kind, true))].push_back({kind, n});
    return laidOutMembers(std::move(runs),
                   {memberRunName(MemberKind::proxy), memberRunName(MemberKind::allProxies),
                    memberRunName(MemberKind::allProviders), memberRunName(MemberKind::filter),
                    memberRunName(MemberKind::excludeFilter)},
                   g.memberLayout);
}

std::vector<Member> membersOf(const models::ProxyProviderOptions& o)
{
    std::vector<std::vector<Member>> runs(2);
    for (const MemberKind kind : kFilterMemberKinds)
        for (const QString& n : storedNames(o, kind))
            runs[std::size_t(memberRunIndex(kind, false))].push_back({kind, n});
    return laidOutMembers(std::move(runs), {memberRunName(MemberKind::filter), memberRunName(MemberKind::excludeFilter)},
                   o.memberLayout);
}

models::ProxyGroup withMembers(models::ProxyGroup g, const std::vector<Member>& members)
{
    for (const MemberKind kind : kAllMemberKinds) {
        // A field is written only when its names differ, so an unchanged one keeps its stored
        // form; a switch stored as false, for example, is not turned into none.
        const QStringList names = memberNamesOfKind(members, kind);
        if (names != storedNames(g, kind))
            storeNames(g, kind, names);
    }
    // The total is needed up front to tell whether a proxy still follows a provider. A provider's
    // position is the number of proxies before it: in A, P, B, Q with proxies A and B, P gets 1,
    // while Q gets no entry because membersOf puts providers without a position last.
    const auto total = std::count_if(members.begin(), members.end(), [](const Member& m) { return m.kind == MemberKind::proxy; });
    models::PositionMap positions;
    qint64 seen = 0;
    for (const Member& m : members) {
        if (m.kind == MemberKind::proxy)
            ++seen;
        else if (m.kind == MemberKind::provider && seen < total)
            positions.insert(m.name, seen);
    }
    const std::optional<models::PositionMap> usePosition = positions.empty() ? std::nullopt : std::optional(positions);
    if (usePosition != g.usePosition)
        g.usePosition = usePosition;
    const auto layout = memberLayoutOf(members, true);
    if (layout != g.memberLayout)
        g.memberLayout = layout;
    return g;
}

models::ProxyProviderOptions withMembers(models::ProxyProviderOptions o, const std::vector<Member>& members)
{
    for (const MemberKind kind : kFilterMemberKinds) {
        const QStringList names = memberNamesOfKind(members, kind);
        if (names != storedNames(o, kind))
            storeNames(o, kind, names);
    }
    const auto layout = memberLayoutOf(members, false);
    if (layout != o.memberLayout)
        o.memberLayout = layout;
    return o;
}

// The target index counts in the list after the member was taken out: moving A from 0 to 1 in A,
// B, C gives B, A, C. An invalid source leaves the list as it is, and a target out of range is
// clamped to an end.
std::vector<Member> movedMember(std::vector<Member> members, int from, int to)
{
    if (from < 0 || from >= int(members.size()))
        return members;
    const Member moved = members[std::size_t(from)];
    members.erase(members.begin() + from);
    to = std::clamp(to, 0, int(members.size()));
    members.insert(members.begin() + to, moved);
    return members;
}

// Moves within a displayed list that still contains leaving members, and returns only the staying
// ones. Entries beyond the end of the leaving flags count as staying. If the moved member is
// itself leaving or its index is invalid, the staying members come back in their order.
std::vector<Member> movedMember(const std::vector<Member>& displayed, const std::vector<bool>& leaving, int from, int to)
{
    const auto isLeaving = [&leaving](std::size_t i) { return i < leaving.size() && leaving[i]; };
    std::vector<Member> staying;
    for (std::size_t i = 0; i < displayed.size(); ++i)
        if (!isLeaving(i))
            staying.push_back(displayed[i]);
    if (from < 0 || from >= int(displayed.size()) || isLeaving(std::size_t(from)))
        return staying;
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < displayed.size(); ++i)
        if (int(i) != from)
            rest.push_back(i);
    // The target index includes leaving rows, so only the staying ones before it are counted. With
    // A, B, C, D displayed, B leaving and A moved to 2, the rows before the target are B and C;
    // one stays, and the result is C, A, D.
    int before = 0;
    for (int i = 0; i < std::min(to, int(rest.size())); ++i)
        before += !isLeaving(rest[std::size_t(i)]);
    std::vector<Member> out;
    for (const std::size_t i : rest)
        if (!isLeaving(i))
            out.push_back(displayed[i]);
    out.insert(out.begin() + std::clamp(before, 0, int(out.size())), displayed[std::size_t(from)]);
    return out;
}

// Changes only the name fields; usePosition and memberLayout stay as they were.
models::ProxyGroup withPicks(const models::ProxyGroup& origin, const std::vector<Member>& picks)
{
    return withPickedMembers(origin, kAllMemberKinds, picks);
}

models::ProxyProviderOptions withPicks(const models::ProxyProviderOptions& origin, const std::vector<Member>& picks)
{
    return withPickedMembers(origin, kFilterMemberKinds, picks);
}

void togglePick(std::vector<Member>& picks, const Member& member)
{
    // Matches by the whole member, so the same name under another kind is a separate pick. New
    // picks go to the end, which is also the order in which withPicks appends the names of a kind.
    const auto it = std::find(picks.begin(), picks.end(), member);
    if (it != picks.end())
        picks.erase(it);
    else
        picks.push_back(member);
}

} // namespace kolven::views::custom
