#pragma once

#include "models/core_results.h"
#include "models/view_states.h"
#include "platform/reactive/providers.h"
#include "providers/value_notifier.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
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

inline const reactive::NotifierProvider<DelayDataSource> delayDataSourceProvider{"delayDataSourceProvider",
                                                                                 reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<SortNum> sortNumProvider{"sortNumProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<PendingDelayTests> pendingDelayTestsProvider{"pendingDelayTestsProvider",
                                                                                     reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<DelayTestingGroups> delayTestingGroupsProvider{"delayTestingGroupsProvider",
                                                                                       reactive::Lifetime::keepAlive};

} // namespace kolven::providers
