#pragma once

#include "models/core_results.h"
#include "models/view_states.h"
#include "platform/reactive/providers.h"
#include "providers/value_notifier.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::providers {

// A read-only view of a delay table. Views compare by identity (the table and the publication),
// so announcing a change never walks the table.
class DelayTable {
public:
    DelayTable() = default;
    DelayTable(models::DelayMap map) // NOLINT: a plain table converts, as the full setup's reset does
        : m_map(std::make_shared<const models::DelayMap>(std::move(map)))
    {
    }
    DelayTable(std::shared_ptr<const models::DelayMap> map, quint64 publication)
        : m_map(std::move(map))
        , m_publication(publication)
    {
    }

    [[nodiscard]] const models::DelayMap& map() const;
    operator const models::DelayMap&() const { return map(); } // NOLINT
    [[nodiscard]] const models::DelayMap* identity() const { return m_map.get(); }

    [[nodiscard]] auto begin() const { return map().begin(); }
    [[nodiscard]] auto end() const { return map().end(); }
    [[nodiscard]] auto find(const QString& url) const { return map().find(url); }
    [[nodiscard]] const auto& at(const QString& url) const { return map().at(url); }
    [[nodiscard]] bool contains(const QString& url) const { return map().contains(url); }
    [[nodiscard]] bool empty() const { return map().empty(); }
    [[nodiscard]] std::size_t size() const { return map().size(); }
    // The stored value for (url, name); nothing when either has no entry.
    [[nodiscard]] std::optional<qint64> valueOf(const QString& url, const QString& name) const;

    friend bool operator==(const DelayTable& a, const DelayTable& b)
    {
        return a.m_map == b.m_map && a.m_publication == b.m_publication;
    }
    friend bool operator==(const DelayTable& a, const models::DelayMap& b) { return a.map() == b; }

private:
    std::shared_ptr<const models::DelayMap> m_map;
    quint64 m_publication = 0;
};

// The last delay the core reported, by test URL and proxy name; a proxy without an entry is
// untested. The full setup replaces it whole with an empty table.
class DelayDataSource final : public ValueNotifier<DelayTable> {
public:
    // Stores each result under its URL and name; publishes once, and only when a value changed.
    // Writes into the notifier's own table while its last view is still the state, so a batch
    // copies nothing; after an outside replacement it starts again from a copy of the new state.
    void setDelays(const std::vector<models::Delay>& delays);

private:
    std::shared_ptr<models::DelayMap> m_owned;
    DelayTable m_published;
    quint64 m_publications = 0;
};

// Raised after every delay-test run so that the groups are read and sorted again.
class SortNum final : public ValueNotifier<int> {
public:
    // Gives the previous value.
    int add();
};

// A delay test accepted but waiting for a worker, or under way.
enum class DelayTestPhase { queued, running };
[[nodiscard]] QString toString(DelayTestPhase phase);

// What one step of the delay-test runs did to their delay-test keys.
struct DelayTestChanges {
    QStringList acquired;
    QStringList started;
    QStringList finished;
    QStringList released;
};

// The phase of every delay-test key some run holds. Overlapping runs count per key, so a key
// stays until every run that acquired it has finished or released it.
class PendingDelayTests final : public ValueNotifier<std::map<QString, DelayTestPhase>> {
public:
    // Publishes only when a touched key's phase changed.
    void apply(const DelayTestChanges& changes);
    void clear();

private:
    std::map<QString, int> m_acquired;
    std::map<QString, int> m_started;
};

// The groups whose whole-group delay test runs.
class DelayTestingGroups final : public ValueNotifier<QSet<QString>> {
public:
    // False, changing nothing, when the group is already under test.
    bool start(const QString& groupName);
    void stop(const QString& groupName);
};

// Which delay a card shows: a proxy or group name and the test URL of its group, if any.
struct DelayLookup {
    QString proxyName;
    std::optional<QString> testUrl;

    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const DelayLookup&, const DelayLookup&) = default;
};

inline const reactive::NotifierProvider<DelayDataSource> delayDataSourceProvider{"delayDataSourceProvider",
                                                                                 reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<SortNum> sortNumProvider{"sortNumProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<PendingDelayTests> pendingDelayTestsProvider{"pendingDelayTestsProvider",
                                                                                     reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<DelayTestingGroups> delayTestingGroupsProvider{"delayTestingGroupsProvider",
                                                                                       reactive::Lifetime::keepAlive};

// The given test URL when it is valid, else the core settings' one.
[[nodiscard]] QString realTestUrlOf(reactive::Ref& ref, const std::optional<QString>& testUrl);
// The last delay of the proxy the name resolves to, under the URL that applies to it.
[[nodiscard]] std::optional<qint64> delayOf(reactive::Ref& ref, const DelayLookup& lookup);
[[nodiscard]] std::optional<DelayTestPhase> delayTestPhaseOf(reactive::Ref& ref, const DelayLookup& lookup);
[[nodiscard]] bool currentGroupDelayTestingOf(reactive::Ref& ref);

inline const reactive::ProviderFamily<QString, std::optional<QString>> realTestUrlProvider{"realTestUrlProvider",
                                                                                          realTestUrlOf};
// Watches only its own entry of the delay table, so a flush rebuilds just the cards that changed.
inline const reactive::ProviderFamily<std::optional<qint64>, DelayLookup> delayProvider{"delayProvider", delayOf};
inline const reactive::ProviderFamily<std::optional<DelayTestPhase>, DelayLookup> delayTestPhaseProvider{
    "delayTestPhaseProvider", delayTestPhaseOf};
inline const reactive::Provider<bool> currentGroupDelayTestingProvider{"currentGroupDelayTestingProvider",
                                                                       currentGroupDelayTestingOf};

} // namespace kolven::providers
