#pragma once

#include "models/group.h"
#include "models/patch_clash_config.h"

#include <QString>

#include <map>
#include <optional>

namespace kolven::xboard {

// The group that stands for the panel's nodes and the node its selections lead to.
struct XBoardNodeSelection {
    std::optional<QString> groupName;
    std::optional<QString> nodeName;
    bool operator==(const XBoardNodeSelection&) const = default;
};

[[nodiscard]] std::optional<QString> xboardPrimaryGroupName(const models::GroupList& groups, models::Mode mode);
// Follows selector groups from the primary group down to a node, or to the first group that
// chooses by itself; none on a cycle or a missing selection.
[[nodiscard]] XBoardNodeSelection xboardNodeSelection(const models::GroupList& groups, models::Mode mode,
    const std::map<QString, QString>& selected);

} // namespace kolven::xboard
