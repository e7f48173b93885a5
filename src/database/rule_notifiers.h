#pragma once

#include "database/app_database.h"
#include "database/daos.h"
#include "database/optimistic.h"

#include "platform/reactive/providers.h"

namespace kolven::db {

// The rules of one profile: published first, written in the background, held back while writing.
class ProfileRules final : public reactive::StreamNotifier<std::vector<models::Rule>> {
public:
    ~ProfileRules() override;
    void build(reactive::Ref& ref) override;

    // The published list, or the kept one while loading or failed, or empty.
    [[nodiscard]] std::vector<models::Rule> value() const;

    void put(const models::Rule& rule);
    void delAll(const std::vector<qint64>& ids);
    void order(int oldPosition, int newPosition);
    void setAll(const std::vector<models::Rule>& rules);

    // The database the notifiers use; the application's by default (tests install their own).
    static void setDatabase(AppDatabase* database);

private:
    void optimistic(std::vector<models::Rule> next, std::function<void(sql::Connection&, sql::UpdateSink&)> write);

    qint64 m_profileId = 0;
    std::shared_ptr<Optimistic<std::vector<models::Rule>>> m_core;
    std::unique_ptr<sql::WatchHandle> m_watch;
};

inline const reactive::AsyncNotifierFamily<ProfileRules, qint64> profileRulesProvider{QStringLiteral("profileRulesProvider")};

} // namespace kolven::db
