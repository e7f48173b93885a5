#pragma once

#include "database/row_mapping.h"

#include <map>
#include <set>

namespace kolven::database {

// Data-access operations on one connection. Writes take the sink of the enclosing write so the
// watchers learn which tables changed; a batch is the enclosing write's transaction.

// Profiles ordered by "order" (numbered first), then id.
[[nodiscard]] std::vector<models::Profile> queryProfiles(sql::Connection& c);
[[nodiscard]] std::optional<models::Profile> getProfile(sql::Connection& c, qint64 id);
[[nodiscard]] std::vector<qint64> customProfileIds(sql::Connection& c);
// The in-memory twin of the profile ordering.
[[nodiscard]] int compareProfiles(const models::Profile& a, const models::Profile& b);
void putProfile(sql::Connection& c, sql::UpdateSink& sink, const models::Profile& p, std::optional<qint64> order = std::nullopt);
void putAllProfiles(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Profile>& profiles);
// Position i stored as order i; every other profile removed.
void setAllProfiles(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Profile>& profiles);

[[nodiscard]] std::vector<models::ProxyGroup> queryProxyGroups(sql::Connection& c, qint64 profileId);
[[nodiscard]] std::int64_t profileGroupsCount(sql::Connection& c, qint64 profileId);
[[nodiscard]] QStringList groupNames(sql::Connection& c, std::optional<qint64> except = std::nullopt);
[[nodiscard]] std::set<qint64> profileIdsUsing(sql::Connection& c, const QString& providerName);
void renameUse(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& profileIds, const QString& newName,
               const QString& oldName);
void putProxyGroup(sql::Connection& c, sql::UpdateSink& sink, const models::ProxyGroup& g,
                   std::optional<qint64> profileId = std::nullopt, std::optional<QString> order = std::nullopt);
void deleteProxyGroups(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& ids);
void setProfileGroups(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const std::vector<models::ProxyGroup>& groups);
// Group i stored with the i-th fresh order key.
void putAllProxyGroups(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyGroup>& groups);
void setAllProxyGroups(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyGroup>& groups);

// A profile's rules, or the application-wide ones for none, ordered by "order" (keyed first).
[[nodiscard]] std::vector<models::Rule> queryRulesOwnedBy(sql::Connection& c, std::optional<qint64> profileId);
// The profile's own rules, then the application-wide ones it does not switch off.
[[nodiscard]] std::vector<models::Rule> queryAddedRules(sql::Connection& c, qint64 profileId);
[[nodiscard]] std::vector<qint64> queryDisabledRuleIds(sql::Connection& c, qint64 profileId);
// Custom profiles with a rule that matches the rule set, directly or nested in a logical rule.
[[nodiscard]] std::set<qint64> profileIdsUsingRuleProvider(sql::Connection& c, const QString& ruleSet);
int renameRuleProvider(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& profileIds,
                       const QString& newName, const QString& oldName);
void renameRuleTarget(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const QString& newName, const QString& oldName);
void putRule(sql::Connection& c, sql::UpdateSink& sink, const models::Rule& rule, std::optional<qint64> profileId = std::nullopt);
void orderRule(sql::Connection& c, sql::UpdateSink& sink, const QString& order, qint64 ruleId);
void deleteRules(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& ids);
void putDisabled(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, qint64 ruleId);
void deleteDisabled(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, qint64 ruleId);
// Replaces the profile's rules; rule i gets the i-th fresh order key.
void setProfileRules(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const std::vector<models::Rule>& rules);
void putAllRules(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Rule>& rules,
                 const std::vector<models::DisabledRule>& disabled);
void setAllRules(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Rule>& rules,
                 const std::vector<models::DisabledRule>& disabled);

// The rule-set names a rule refers to: its own provider, or those nested in a logical payload.
[[nodiscard]] QStringList ruleSetNamesOf(const models::Rule& rule);

} // namespace kolven::database
