#pragma once

#include "models/core_results.h"
#include "models/delay_state.h"
#include "models/group_type.h"
#include "models/theme_props.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::common {

// One member of a group as the core reports it.
struct Proxy {
    QString name;
    QString type; // a protocol name or a group type name
    std::optional<QString> now; // set when the member is itself a group
    std::optional<QString> providerName;

    friend bool operator==(const Proxy&, const Proxy&) = default;
};

// One group built from the core's proxy list.
struct Group {
    models::GroupType type = models::GroupType::Selector;
    std::vector<Proxy> all; // members in display order
    std::optional<QString> now;
    std::optional<bool> hidden;
    std::optional<QString> testUrl;
    QString icon;
    QString name;

    friend bool operator==(const Group&, const Group&) = default;
};

// Group lists are shared immutably; the name index of getGroup lives with the list object.
using Groups = std::shared_ptr<const std::vector<Group>>;

// Test URL -> proxy name -> last delay (nothing while a test holds no value).
using DelayMap = std::map<QString, std::map<QString, std::optional<qint64>>>;
// Group name -> member the user chose.
using SelectedMap = std::map<QString, QString>;

struct ComputeGroupsState {
    models::ProxiesData proxiesData;
    models::ProxiesSortType sortType = models::ProxiesSortType::none;
    DelayMap delayMap;
    SelectedMap selectedMap;
    QString defaultTestUrl;

    friend bool operator==(const ComputeGroupsState&, const ComputeGroupsState&) = default;
};

struct SelectedProxyState {
    QString proxyName;
    bool group = false;
    std::optional<QString> testUrl;

    friend bool operator==(const SelectedProxyState&, const SelectedProxyState&) = default;
};

// Groups in the core's order with their members ordered; all or nothing: a group object with a
// value of the wrong kind throws models::FormatError.
[[nodiscard]] std::vector<Group> buildGroups(const ComputeGroupsState& state);
// buildGroups on a background worker.
[[nodiscard]] QCoro::Task<std::vector<Group>> toGroupsTask(ComputeGroupsState state);

[[nodiscard]] std::vector<Group> computeSort(const QString& defaultTestUrl, const DelayMap& delayMap,
                                             const Groups& groups, const SelectedMap& selectedMap,
                                             models::ProxiesSortType sortType);

// The member a group has selected, given the stored choice ("" when none).
[[nodiscard]] QString getCurrentSelectedName(const Group& group, const QString& storedName);
// The group of that name (the later one when two share it), through an index kept per list.
[[nodiscard]] const Group* getGroup(const Groups& groups, const QString& name);

[[nodiscard]] SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const Groups& groups,
                                                               const SelectedMap& selectedMap);
[[nodiscard]] SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state, const Groups& groups,
                                                           const SelectedMap& selectedMap);
[[nodiscard]] models::DelayState computeProxyDelayState(const DelayMap& delayMap, const Groups& groups,
                                                        const QString& proxyName, const SelectedMap& selectedMap,
                                                        const std::optional<QString>& fallbackTestUrl);

// The name of one delay test: test URL, U+0000, proxy name.
[[nodiscard]] QString delayTestKey(const QString& testUrl, const QString& proxyName);

} // namespace kolven::common
