#pragma once

#include "models/delay_state.h"
#include "models/group.h"
#include "models/view_states.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kolven::config {

// Groups in the core's order with their members ordered (members read as models::Proxy); all or
// nothing: a group object with a value of the wrong kind throws models::FormatError.
[[nodiscard]] std::vector<models::Group> buildGroups(const models::ComputeGroupsState& state);
// buildGroups on a background worker.
[[nodiscard]] QCoro::Task<std::vector<models::Group>> toGroupsTask(models::ComputeGroupsState state);

[[nodiscard]] std::vector<models::Group> computeSort(const QString& defaultTestUrl, const models::DelayMap& delayMap,
                                                     const models::GroupList& groups,
                                                     const models::SelectedMap& selectedMap,
                                                     models::ProxiesSortType sortType);

// Follows a group's selection (models::Group::getCurrentSelectedName, found through models::getGroup)
// until it reaches a proxy.
[[nodiscard]] models::SelectedProxyState computeRealSelectedProxyState(const QString& proxyName,
                                                                       const models::GroupList& groups,
                                                                       const models::SelectedMap& selectedMap);
[[nodiscard]] models::SelectedProxyState getRealSelectedProxyState(const models::SelectedProxyState& state,
                                                                   const models::GroupList& groups,
                                                                   const models::SelectedMap& selectedMap);
[[nodiscard]] models::DelayState computeProxyDelayState(const models::DelayMap& delayMap,
                                                        const models::GroupList& groups, const QString& proxyName,
                                                        const models::SelectedMap& selectedMap,
                                                        const std::optional<QString>& fallbackTestUrl);

// The name of one delay test: test URL, U+0000, proxy name.
[[nodiscard]] QString delayTestKey(const QString& testUrl, const QString& proxyName);

} // namespace kolven::config
