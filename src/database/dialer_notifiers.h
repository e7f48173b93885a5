#pragma once

#include "database/app_database.h"
#include "database/custom_proxy_rows.h"
#include "database/optimistic.h"

#include "platform/reactive/providers.h"

#include <map>

namespace kolven::db {

// The dialer links of one custom profile as proxy id to target name, edited optimistically.
class ProxyDialers final : public reactive::StreamNotifier<std::map<qint64, QString>> {
public:
    ~ProxyDialers() override;
    void build(reactive::Ref& ref) override;
    // The published map, or the kept one while loading or failed, or empty.
    [[nodiscard]] std::map<qint64, QString> value() const;

    // Links the proxy to target, or removes its link for none.
    void set(qint64 proxyId, const std::optional<QString>& target);
    // Replaces every link of the profile; the given map is published as it is.
    void setAll(const std::map<qint64, QString>& targets);

private:
    void optimistic(std::map<qint64, QString> next, std::function<void(sql::Connection&, sql::UpdateSink&)> write);

    qint64 m_profileId = 0;
    std::shared_ptr<Optimistic<std::map<qint64, QString>>> m_core;
    std::unique_ptr<sql::WatchHandle> m_watch;
};

inline const reactive::AsyncNotifierFamily<ProxyDialers, qint64> proxyDialersProvider{QStringLiteral("proxyDialersProvider")};

} // namespace kolven::db
