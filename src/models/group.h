#pragma once

#include "models/custom_proxy.h"
#include "models/group_type.h"
#include "models/json_fields.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kolven::models {

// One proxy group of the running core as the application shows it.
struct Group {
    GroupType type = GroupType::Selector;
    std::vector<Proxy> all;
    std::optional<QString> now;
    std::optional<bool> hidden;
    std::optional<QString> testUrl;
    QString icon;
    QString name;

    // "type" goes through groupTypeParse, so the stored and the reported names both read.
    [[nodiscard]] static Group fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const Group&, const Group&) = default;

    // The member to show as selected given the name the user stored for this group.
    [[nodiscard]] QString getCurrentSelectedName(const QString& stored) const;
    // An empty member list accepts any name.
    [[nodiscard]] bool isMember(const QString& name) const;
};

using GroupList = std::shared_ptr<const std::vector<Group>>;

// The group with that name (the later of two with the same name), or null; it points into the
// list, so it stays valid while the caller holds the list. The name index of each list instance is
// built once and remembered while the list lives.
[[nodiscard]] const Group* getGroup(const GroupList& groups, const QString& name);

} // namespace kolven::models
