#pragma once

#include "database/app_database.h"
#include "database/daos.h"
#include "database/optimistic.h"

#include "platform/reactive/providers.h"

namespace kolven::db {

// The proxy groups of one custom profile, edited optimistically.
class ProxyGroups final : public reactive::StreamNotifier<std::vector<models::ProxyGroup>> {
public:
    ~ProxyGroups() override;
    void build(reactive::Ref& ref) override;
    [[nodiscard]] std::vector<models::ProxyGroup> value() const;

    // False, with nothing published or written, when another group of the profile has the name.
    // A new name is carried into the profile's member lists, rule targets and dialer targets.
    bool put(const models::ProxyGroup& group);
    void setAll(const std::vector<models::ProxyGroup>& groups);
    void order(int oldPosition, int newPosition);
    void delAll(const std::vector<qint64>& ids);

private:
    void optimistic(std::vector<models::ProxyGroup> next, std::function<void(sql::Connection&, sql::UpdateSink&)> write);

    qint64 m_profileId = 0;
    std::shared_ptr<Optimistic<std::vector<models::ProxyGroup>>> m_core;
    std::unique_ptr<sql::WatchHandle> m_watch;
};

inline const reactive::AsyncNotifierFamily<ProxyGroups, qint64> proxyGroupsProvider{QStringLiteral("proxyGroupsProvider")};

} // namespace kolven::db
