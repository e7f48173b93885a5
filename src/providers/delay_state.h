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
#include <optional>
#include <vector>

namespace kolven::providers {

// The last delay the core reported, by test URL and proxy name; a proxy without an entry is
// untested. The full setup replaces it whole with an empty table.
class DelayDataSource final : public ValueNotifier<models::DelayMap> {
public:
    // Stores each result under its URL and name; publishes once, and only when a value changed.
    void setDelays(const std::vector<models::Delay>& delays);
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
