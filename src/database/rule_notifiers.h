#pragma once

#include "database/app_database.h"
#include "database/daos.h"
#include "database/optimistic_notifier.h"

#include <map>

namespace kolven::database {

// A rule list: published first, written in the background, held back while writing.
class RuleListNotifier : public OptimisticNotifier<std::vector<models::Rule>> {
public:
    void put(const models::Rule& rule);
    // The rules go before the current first rule, in the given order.
    void putAll(const std::vector<models::Rule>& rules);
    // Each new rule goes right after the rule whose id is its key.
    void insertAfterEach(const std::map<qint64, models::Rule>& inserts);
    void delAll(const std::vector<qint64>& ids);
    void order(int oldPosition, int newPosition);

    // The database the notifiers use; the application's by default (tests install their own).
    static void setDatabase(AppDatabase* database);
    [[nodiscard]] static AppDatabase& database();

protected:
    // Watches the rules of the profile, or the application-wide ones for none.
    void start(std::optional<qint64> profileId);

    std::optional<qint64> m_profileId;
};

class ProfileRules final : public RuleListNotifier {
public:
    void build(reactive::Ref& ref) override { start(ref.argument<qint64>()); }
    // Replaces the profile's rules; they keep the given order.
    void setAll(const std::vector<models::Rule>& rules);
};

// The application-wide rules (no profile id).
class GlobalRules final : public RuleListNotifier {
public:
    void build(reactive::Ref&) override { start(std::nullopt); }
};

// The ids of the rules switched off in one profile.
class ProfileDisabledRuleIds final : public OptimisticNotifier<std::vector<qint64>> {
public:
    void build(reactive::Ref& ref) override;
    // Switches the rule off (first in the list); written even when already present.
    void put(qint64 ruleId);
    void del(qint64 ruleId);

private:
    qint64 m_profileId = 0;
};

inline const reactive::AsyncNotifierFamily<ProfileDisabledRuleIds, qint64> profileDisabledRuleIdsProvider{
    QStringLiteral("profileDisabledRuleIdsProvider")};
inline const reactive::AsyncNotifierFamily<ProfileRules, qint64> profileRulesProvider{QStringLiteral("profileRulesProvider")};
inline const reactive::AsyncNotifierProvider<GlobalRules> globalRulesProvider{QStringLiteral("globalRulesProvider")};

} // namespace kolven::database
