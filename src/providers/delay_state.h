#pragma once

#include "models/core_results.h"
#include "models/view_states.h"
#include "platform/reactive/providers.h"

#include <vector>

namespace kolven::providers {

// The last delay the core reported, by test URL and proxy name; a proxy without an entry is
// untested. The full setup replaces it whole with an empty table.
class DelayDataSource final : public reactive::Notifier<models::DelayMap> {
public:
    models::DelayMap build(reactive::Ref&) override { return {}; }
    // Stores each result under its URL and name; publishes once, and only when a value changed.
    void setDelays(const std::vector<models::Delay>& delays);
};

// Raised after every delay-test run so that the groups are read and sorted again.
class SortNum final : public reactive::Notifier<int> {
public:
    int build(reactive::Ref&) override { return 0; }
    // Gives the previous value.
    int add();
};

inline const reactive::NotifierProvider<DelayDataSource> delayDataSourceProvider{"delayDataSourceProvider",
                                                                                 reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<SortNum> sortNumProvider{"sortNumProvider", reactive::Lifetime::keepAlive};

} // namespace kolven::providers
