#pragma once

#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/group.h"
#include "models/hot_key_action.h"
#include "models/patch_clash_config.h"
#include "models/profile.h"
#include "models/theme_props.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kolven::models {

// Test URL -> proxy name -> last delay (none while a test holds no value).
using DelayMap = std::map<QString, std::map<QString, std::optional<qint64>>>;
// Group name -> the member the user chose.
using SelectedMap = std::map<QString, QString>;

// Equal by content, the shared list first: the same list is never compared member by member.
[[nodiscard]] inline bool sameGroups(const GroupList& a, const GroupList& b)
{
    if (a == b)
        return true;
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    return *a == *b;
}

// What the status-bar menu is rebuilt from. The groups are the shown groups' shared list (no
// copy of their members); the choice each one shows is kept apart, one name per group, so a
// member the core switches still moves the menu's mark.
struct TrayState {
    Mode mode = Mode::rule;
    qint64 port = 0;
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    bool suspended = false;
    GroupList groups = std::make_shared<const std::vector<Group>>();
    SelectedMap selectedMap;
    // Group name -> the member it shows as selected (the stored choice, else the core's).
    std::map<QString, QString> selectedNames;
    bool showTrayTitle = false;
    bool monochromeTrayIcon = false;
    bool safeMode = false;
    std::map<HotAction, HotKeyAction> hotKeys;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const TrayState& a, const TrayState& b)
    {
        return a.mode == b.mode && a.port == b.port && a.autoLaunch == b.autoLaunch && a.systemProxy == b.systemProxy
            && a.tunEnable == b.tunEnable && a.isStart == b.isStart && a.suspended == b.suspended
            && a.selectedMap == b.selectedMap && a.selectedNames == b.selectedNames && a.showTrayTitle == b.showTrayTitle
            && a.monochromeTrayIcon == b.monochromeTrayIcon && a.safeMode == b.safeMode && a.hotKeys == b.hotKeys
            && sameGroups(a.groups, b.groups);
    }
};

struct TrayTitleState {
    Traffic traffic;
    bool showTrayTitle = false;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const TrayTitleState&, const TrayTitleState&) = default;
};

// The groups the screens show. Shared: every reader gets the same groups instead of a copy of
// every member (tens of thousands with a large subscription).
struct GroupsState {
    GroupList value = std::make_shared<const std::vector<Group>>();

    [[nodiscard]] QString toString() const;
    // Equal groups are equal states, so a rebuild that changes nothing notifies no one.
    friend bool operator==(const GroupsState& a, const GroupsState& b) { return sameGroups(a.value, b.value); }
};

// The list and tab states share the filtered groups instead of copying them: the views read
// these states many times per change, and a copy of every member stalls the UI thread.
struct ProxiesListState {
    GroupList groups = std::make_shared<const std::vector<Group>>();
    std::set<QString> currentUnfoldSet;
    ProxyCardType proxyCardType = ProxyCardType::standard;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProxiesListState& a, const ProxiesListState& b)
    {
        return sameGroups(a.groups, b.groups) && a.currentUnfoldSet == b.currentUnfoldSet
            && a.proxyCardType == b.proxyCardType;
    }
};

struct ProxiesTabState {
    GroupList groups = std::make_shared<const std::vector<Group>>();
    std::optional<QString> currentGroupName;
    ProxyCardType proxyCardType = ProxyCardType::standard;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProxiesTabState& a, const ProxiesTabState& b)
    {
        return sameGroups(a.groups, b.groups) && a.currentGroupName == b.currentGroupName
            && a.proxyCardType == b.proxyCardType;
    }
};

struct ProxiesTabControllerState {
    QStringList groupNames;
    std::optional<QString> currentGroupName;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProxiesTabControllerState&, const ProxiesTabControllerState&) = default;
};

// The field keeps its historical name bassDomain, also in the text form.
struct ProxyState {
    bool isStart = false;
    bool systemProxy = false;
    QStringList bassDomain;
    qint64 port = 0;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProxyState&, const ProxyState&) = default;
};

struct SystemProxySelectorState {
    bool systemProxy = false;
    QStringList bypassDomain;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const SystemProxySelectorState&, const SystemProxySelectorState&) = default;
};

struct SelectedProxyState {
    QString proxyName;
    bool group = false;
    std::optional<QString> testUrl;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const SelectedProxyState&, const SelectedProxyState&) = default;
};

// The argument of the group builder that runs on a worker.
struct ComputeGroupsState {
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    DelayMap delayMap;
    SelectedMap selectedMap;
    QString defaultTestUrl;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const ComputeGroupsState&, const ComputeGroupsState&) = default;
};

struct ProfilesState {
    std::vector<Profile> profiles;
    std::optional<qint64> currentProfileId;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProfilesState&, const ProfilesState&) = default;
};

struct ThemeColorsSelectorState {
    std::optional<qint64> primaryColor;
    std::vector<qint64> primaryColors;
    ColorStyle colorStyle = ColorStyle::vivid;
    bool isDefault = false;

    // isDefault: the default seed colour, the eight default swatches in order and vivid.
    [[nodiscard]] static ThemeColorsSelectorState of(const ThemeProps& theme);
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ThemeColorsSelectorState&, const ThemeColorsSelectorState&) = default;
};

// A selected collection compared by content; different T never compare.
template<typename T>
struct SelectValue {
    T value;
    friend bool operator==(const SelectValue&, const SelectValue&) = default;
};

enum class RecordTone { neutral, warning, error };

enum class ProbePhase { empty, probing, fresh, failed };

// One entry of a route-aware probe state; Stamp is the route state a result was taken at.
template<typename T, typename Stamp>
struct ProbeEntry {
    ProbePhase phase = ProbePhase::empty;
    std::optional<T> value;
    std::optional<Stamp> stamp;
    friend bool operator==(const ProbeEntry&, const ProbeEntry&) = default;
};

} // namespace kolven::models
