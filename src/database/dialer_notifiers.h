#pragma once

#include "database/app_database.h"
#include "database/custom_proxy_rows.h"
#include "database/optimistic_notifier.h"

#include <map>

namespace kolven::database {

// The dialer links of one custom profile as proxy id to target name, edited optimistically.
class ProxyDialers final : public OptimisticNotifier<std::map<qint64, QString>> {
public:
    void build(reactive::Ref& ref) override;

    // Links the proxy to target, or removes its link for none.
    void set(qint64 proxyId, const std::optional<QString>& target);
    // Replaces every link of the profile; the given map is published as it is.
    void setAll(const std::map<qint64, QString>& targets);

private:
    qint64 m_profileId = 0;
};

inline const reactive::AsyncNotifierFamily<ProxyDialers, qint64> proxyDialersProvider{QStringLiteral("proxyDialersProvider")};

} // namespace kolven::database
