/*
 * Keeps measured delays, the phase of running delay tests and the groups under test, and answers
 * lookups over them. Writers pass batches to the notifiers, which publish a new state only when
 * something changed. Readers first resolve a proxy name and test URL through nested selections,
 * then watch just the one entry they need. The delay table and the pending tests are therefore
 * keyed by the resolved pair, not by the name the caller asked for.
 */
#include "providers/delay_state.h"

#include "config/proxy_groups.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/proxies_view_state.h"
#include "util/string_extension.h"

#include <optional>

namespace kolven::providers {

const models::DelayMap& DelayTable::map() const
{
    // The static empty map keeps the returned reference valid for a table that holds no map.
    static const models::DelayMap empty;
    return m_map ? *m_map : empty;
}

std::optional<qint64> DelayTable::valueOf(const QString& url, const QString& name) const
{
    const models::DelayMap& table = map();
    if (auto byUrl = table.find(url); byUrl != table.end())
        if (auto entry = byUrl->second.find(name); entry != byUrl->second.end())
            return entry->second;
    return std::nullopt;
}

// Applies a batch and publishes at most once. The map is shared with the published table and
// written in place, so a batch normally costs no copy of the whole map.
void DelayDataSource::setDelays(const std::vector<models::Delay>& delays)
{
    bool changed = false;
    for (const models::Delay& delay : delays) {
        // After the first change, entries compare with the table being built. With 80 stored and a
        // batch of 90 then 80 for one proxy, comparing with the old state would skip the 80 and
        // leave 90.
        const DelayTable& current = changed ? m_published : state();
        // An absent entry and a stored "nothing" both read as nothing.
        if (current.valueOf(delay.url, delay.name) == delay.value)
            continue;
        if (!changed) {
            // Copy only when there is no own map yet or the state is not the table last published
            // here; writing in place would otherwise miss the current entries.
            if (!m_owned || !(state() == m_published))
                m_owned = std::make_shared<models::DelayMap>(state().map());
            // The table may share its map with the previous one, so the publication number is what
            // tells the two apart.
            m_published = DelayTable(m_owned, ++m_publications);
            changed = true;
        }
        (*m_owned)[delay.url][delay.name] = delay.value;
    }
    if (!changed)
        return;
    setState(m_published);
}

QString toString(DelayTestPhase phase)
{
    return phase == DelayTestPhase::queued ? QStringLiteral("DelayTestPhase.queued")
                                           : QStringLiteral("DelayTestPhase.running");
}

namespace {

// A count of 1 is removed; a missing count stays missing.
void takeOne(std::map<QString, int>& counts, const QString& key)
{
    auto it = counts.find(key);
    if (it == counts.end())
        return;
    if (--it->second <= 0)
        counts.erase(it);
}

} // namespace

// Counts overlapping tests per key and derives one phase from the counts. Acquired twice and
// started once reads running; one finish leaves one acquired and none started, so queued; a
// release then removes the key.
void PendingDelayTests::apply(const DelayTestChanges& changes)
{
    QStringList touched;
    QSet<QString> seen;
    auto touch = [&](const QString& key) {
        if (!seen.contains(key)) {
            seen.insert(key);
            touched.push_back(key);
        }
    };
    for (const QString& key : changes.acquired) {
        ++m_acquired[key];
        touch(key);
    }
    for (const QString& key : changes.started) {
        // A start for a key no longer held, for example after clear(), is ignored so it leaves no
        // stray count.
        if (!m_acquired.contains(key))
            continue;
        ++m_started[key];
        touch(key);
    }
    for (const QString& key : changes.finished) {
        takeOne(m_started, key);
        takeOne(m_acquired, key);
        touch(key);
    }
    // A release gives back only the acquired count, whereas a finish gives back both.
    for (const QString& key : changes.released) {
        takeOne(m_acquired, key);
        touch(key);
    }

    // The state is copied at the first real difference. A key acquired and finished within one
    // batch ends where it began and publishes nothing.
    std::optional<std::map<QString, DelayTestPhase>> next;
    for (const QString& key : touched) {
        std::optional<DelayTestPhase> phase;
        if (m_acquired.contains(key))
            phase = m_started.contains(key) ? DelayTestPhase::running : DelayTestPhase::queued;
        const auto& current = next ? *next : state();
        auto it = current.find(key);
        const std::optional<DelayTestPhase> was =
            it == current.end() ? std::nullopt : std::optional<DelayTestPhase>(it->second);
        if (phase == was)
            continue;
        if (!next)
            next = state();
        if (phase)
            (*next)[key] = *phase;
        else
            next->erase(key);
    }
    if (next)
        setState(std::move(*next));
}

void PendingDelayTests::clear()
{
    // Only acquired keys have a published phase, so with none acquired the state is already empty.
    if (m_acquired.empty())
        return;
    m_acquired.clear();
    m_started.clear();
    setState({});
}

// Returns true only to the caller that added the group. Membership is not counted, so a single
// stop() ends it.
bool DelayTestingGroups::start(const QString& groupName)
{
    if (state().contains(groupName))
        return false;
    QSet<QString> next = state();
    next.insert(groupName);
    setState(std::move(next));
    return true;
}

void DelayTestingGroups::stop(const QString& groupName)
{
    if (!state().contains(groupName))
        return;
    QSet<QString> next = state();
    next.remove(groupName);
    setState(std::move(next));
}

int SortNum::add()
{
    const int previous = state();
    setState(previous + 1);
    // Returns the value from before the increment: at 4 it returns 4 and the state becomes 5.
    return previous;
}

std::size_t DelayLookup::hash() const
{
    return reactive::argHash(std::pair{proxyName, testUrl});
}

QString DelayLookup::toString() const
{
    return QStringLiteral("DelayLookup(proxyName: ") + proxyName + QStringLiteral(", testUrl: ")
        + testUrl.value_or(QStringLiteral("null")) + QStringLiteral(")");
}

QString realTestUrlOf(reactive::Ref& ref, const std::optional<QString>& testUrl)
{
    const QString settingsUrl =
        ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.testUrl; }));
    return util::takeFirstValid(testUrl, {settingsUrl});
}

namespace {

// The URL and the proxy a delay lookup reads, after following the nested selections.
std::pair<QString, QString> resolveDelayLookupTarget(reactive::Ref& ref, const DelayLookup& lookup)
{
    const QString fallbackUrl = ref.watch(realTestUrlProvider(lookup.testUrl));
    const models::SelectedProxyState resolved = ref.watch(realSelectedProxyStateProvider(lookup.proxyName));
    // The URL found with the resolved selection is tried first, then the lookup's own, then the
    // one from the settings.
    return {util::takeFirstValid(resolved.testUrl, {fallbackUrl}), resolved.proxyName};
}

} // namespace

std::optional<qint64> delayOf(reactive::Ref& ref, const DelayLookup& lookup)
{
    auto [url, name] = resolveDelayLookupTarget(ref, lookup);
    return ref.watch(delayDataSourceProvider.select(
        [url, name](const DelayTable& table) { return table.valueOf(url, name); }));
}

std::optional<DelayTestPhase> delayTestPhaseOf(reactive::Ref& ref, const DelayLookup& lookup)
{
    auto [url, name] = resolveDelayLookupTarget(ref, lookup);
    // The changes given to PendingDelayTests must use this same key form, or the phase is not
    // found.
    const QString key = config::delayTestKey(url, name);
    return ref.watch(pendingDelayTestsProvider.select([key](const std::map<QString, DelayTestPhase>& phases) {
        auto it = phases.find(key);
        return it == phases.end() ? std::nullopt : std::optional<DelayTestPhase>(it->second);
    }));
}

bool currentGroupDelayTestingOf(reactive::Ref& ref)
{
    const std::optional<QString> current = ref.watch(currentProfileProvider.select(
        [](const std::optional<models::Profile>& p) { return p ? p->currentGroupName : std::nullopt; }));
    // Without a current profile or group name the answer is false, and the testing groups are not
    // watched.
    if (!current)
        return false;
    return ref.watch(delayTestingGroupsProvider.select(
        [name = *current](const QSet<QString>& groups) { return groups.contains(name); }));
}

} // namespace kolven::providers
