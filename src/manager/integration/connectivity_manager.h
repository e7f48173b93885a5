#pragma once

#include "manager/integration/connectivity_monitor.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::manager::integration {

// Follows the host's connectivity: hands every change to the application's handler and keeps
// the current Wi-Fi name in the state while it matters (on Wi-Fi with excluded networks set).
// Only the newest read publishes. UI thread only.
class ConnectivityManager final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const std::vector<ConnectivityKind>&)>;
    using SsidReader = std::function<QCoro::Task<std::optional<QString>>()>;

    // readSsid: the Wi-Fi name client's getSsid unless given.
    ConnectivityManager(reactive::ProviderContainer& container, Handler onConnectivityChanged,
                        ConnectivityMonitor& monitor = ConnectivityMonitor::instance(), SsidReader readSsid = {},
                        QObject* parent = nullptr);
    ~ConnectivityManager() override;

    void handleResults(const std::vector<ConnectivityKind>& results);
    [[nodiscard]] bool isWifi() const { return m_isWifi; }

private:
    QCoro::Task<void> updateSsid();
    bool publishSsid(int generation, std::optional<QString> ssid);

    reactive::ProviderContainer& m_container;
    Handler m_onConnectivityChanged;
    SsidReader m_readSsid;
    std::vector<reactive::Subscription> m_subscriptions;
    int m_ssidGeneration = 0;
    bool m_isWifi = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager::integration
