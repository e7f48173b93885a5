#pragma once

#include "database/row_helpers.h"

#include "models/profile.h"
#include "models/proxy_group.h"
#include "models/rule.h"

namespace kolven::database {

// Conversions between result rows and the application's records, and from records to the column
// values an upsert writes (every column, NULL where the record has none).

[[nodiscard]] models::Profile profileFromRow(const sql::Row& row);
// order: the given position, else the profile's own. A set age secret key is stored sealed.
[[nodiscard]] Columns profileColumns(const models::Profile& profile, std::optional<qint64> order = std::nullopt);

[[nodiscard]] models::Rule ruleFromRow(const sql::Row& row);
// profileId: the given owner wins over the rule's own.
[[nodiscard]] Columns ruleColumns(const models::Rule& rule, std::optional<qint64> profileId = std::nullopt);

[[nodiscard]] models::ProxyGroup proxyGroupFromRow(const sql::Row& row);
// profileId: only when the group has none; order: the given key wins. Throws when no owner is known.
[[nodiscard]] Columns proxyGroupColumns(const models::ProxyGroup& group, std::optional<qint64> profileId = std::nullopt,
                                        std::optional<QString> order = std::nullopt);
// The stored options object of a group: its JSON form without the column entries and nulls.
[[nodiscard]] QString proxyGroupDefinition(const models::ProxyGroup& group);

[[nodiscard]] models::DisabledRule disabledRuleFromRow(const sql::Row& row);
[[nodiscard]] Columns disabledRuleColumns(const models::DisabledRule& rule);

// Table names and keys.
inline const QString kProfiles = QStringLiteral("profiles");
inline const QString kRules = QStringLiteral("rules");
inline const QString kProxyGroups = QStringLiteral("proxy_groups");
inline const QString kDisabledRules = QStringLiteral("disabled_rules");
inline const QStringList kIdKey{QStringLiteral("id")};
inline const QStringList kDisabledRuleKey{QStringLiteral("profile_id"), QStringLiteral("rule_id")};

} // namespace kolven::database
