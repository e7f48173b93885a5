#pragma once

#include "models/group.h"
#include "models/view_states.h"
#include "providers/delay_state.h"

#include <QString>

#include <map>
#include <optional>

namespace kolven::providers {

// What the proxy cards read, taken once for a paint: the full groups (with the core's choices),
// the current profile's stored choices, the settings' test URL, the delay and phase tables.
struct ProxiesSnapshot {
    models::GroupList groups;
    models::SelectedMap selected;
    QString settingsTestUrl;
    DelayTable delays;
    std::map<QString, DelayTestPhase> phases;
};

// Everything one card shows beside its name and type.
struct CardStatus {
    bool selected = false;
    bool preferred = false;
    // Loose cards: the type, followed by the member a nested group currently uses.
    QString description;
    std::optional<qint64> delay;
    std::optional<DelayTestPhase> phase;
    bool operator==(const CardStatus&) const = default;
};

// The member a group shows as selected; nothing when no group has that name.
[[nodiscard]] std::optional<QString> selectedNameIn(const ProxiesSnapshot& s, const QString& groupName);
// The stored (pinned) member of a group.
[[nodiscard]] std::optional<QString> storedNameIn(const ProxiesSnapshot& s, const QString& groupName);
// The same answers as the selection, delay and phase providers give for one card: the name is
// followed through nested groups, and the URL is the followed group's, else the card's group's,
// else the settings' one.
[[nodiscard]] CardStatus cardStatusOf(const ProxiesSnapshot& s, const QString& groupName, models::GroupType groupType,
                                      const models::Proxy& proxy, const std::optional<QString>& groupTestUrl);
// The type text, with the resolved member in parentheses when it differs from the proxy's name.
[[nodiscard]] QString proxyDescriptionOf(const QString& type, const QString& name, const QString& resolved);
// Whether a type text names a group type, so the proxy is itself a group.
[[nodiscard]] bool isGroupTypeName(const QString& type);

} // namespace kolven::providers
