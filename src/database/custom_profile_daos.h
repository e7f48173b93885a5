#pragma once

#include "database/row_mapping.h"

#include <functional>
#include <map>
#include <set>

namespace kolven::database {

// Writes each group whose transform differs from it (every column); the others are left alone.
void rewriteProxyGroups(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyGroup>& groups,
                        const std::function<models::ProxyGroup(const models::ProxyGroup&)>& transform);

// Per profile, those of names that some of its rules target; application-wide rules left out.
[[nodiscard]] std::map<qint64, std::set<QString>> ruleTargetsNaming(sql::Connection& c, const std::set<QString>& names);

// Carries a proxy or group name change through one custom profile: member lists, default and
// empty-fallback picks of its groups, its rule targets and dialer targets (whole names, exact).
// Returns the matching edit of the profile's overrides and remembered selections; renamingGroups
// also moves the selection keys, the current group and the unfolded groups.
[[nodiscard]] std::function<models::Profile(const models::Profile&)> renameProxyIn(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const QString& newName,
                                        const QString& oldName, bool renamingGroups = true);

} // namespace kolven::database
