#pragma once

#include "database/app_database.h"
#include "database/daos.h"
#include "database/optimistic_notifier.h"

#include <map>

namespace kolven::database {

// The proxy groups of one custom profile, edited optimistically.
class ProxyGroups final : public OptimisticNotifier<std::vector<models::ProxyGroup>> {
public:
    void build(reactive::Ref& ref) override;

    // False, with nothing published or written, when another group of the profile has the name.
    // A new name is carried into the profile's member lists, rule targets and dialer targets.
    bool put(const models::ProxyGroup& group);
    void setAll(const std::vector<models::ProxyGroup>& groups);
    void order(int oldPosition, int newPosition);
    void delAll(const std::vector<qint64>& ids);
    // Each new group goes right after the group whose id is its key; nothing when none matches.
    // Throws, with nothing published, when the neighbours' keys admit no key between them.
    void insertAfterEach(const std::map<qint64, models::ProxyGroup>& inserts);

private:
    qint64 m_profileId = 0;
};

// The number of proxy groups of one profile, read again after every change of the groups.
class ProfileGroupsCount final : public reactive::StreamNotifier<std::int64_t> {
public:
    void build(reactive::Ref& ref) override;

private:
    std::unique_ptr<sql::WatchHandle> m_watch;
};

inline const reactive::AsyncNotifierFamily<ProfileGroupsCount, qint64> profileGroupsCountProvider{
    QStringLiteral("profileGroupsCountProvider")};
inline const reactive::AsyncNotifierFamily<ProxyGroups, qint64> proxyGroupsProvider{QStringLiteral("proxyGroupsProvider")};

} // namespace kolven::database
