#pragma once

#include "core/core_event_manager.h"
#include "core/core_handler_interface.h"
#include "core/core_status.h"
#include "platform/runtime/lifetime_scope.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace kolven::core {

// What the core manager needs of the application state and actions. The state layer implements
// it; this layer only decides when each is called.
class CoreManagerHost {
public:
    virtual ~CoreManagerHost() = default;
    virtual void addLog(const models::Log& log) = 0;
    virtual void setDelay(const models::Delay& delay) = 0;
    virtual void updateGroups() = 0;
    virtual void appendRequest(const models::TrackerInfo& trackerInfo) = 0;
    virtual void updateRequestTraffic(const std::map<QString, std::pair<std::int64_t, std::int64_t>>& downUpById) = 0;
    virtual void appendDnsQuery(const models::DnsQuery& query) = 0;
    virtual void setProvider(const models::ExternalProvider& provider) = 0;
    virtual CoreStatus coreStatus() const = 0;
    virtual void setCoreStatus(CoreStatus status) = 0;
    virtual bool isForeground() const = 0;
    virtual void showErrorBanner(const QString& text) = 0;
    virtual void handleGeoUpdate(const models::GeoUpdate& update) = 0;
    virtual void applyRouteSnapshot(const models::RouteSnapshot& snapshot) = 0;
    virtual QString dialerLoopText(const QString& text) const = 0;
    // The banner of a core that went away, from the crash event's text ("core done" for a
    // clean end of the connection).
    virtual QString coreLostText(const QString& text) const = 0;
    virtual bool openLogs() const = 0;
};

// Writes core events into the state and keeps the core's log stream in step with the setting.
// Registered with the event manager for its lifetime. UI thread only.
class CoreManager final : public CoreEventListener {
public:
    CoreManager(CoreManagerHost& host, CoreHandlerInterface& core);
    ~CoreManager() override;

    void onLog(const models::Log& log) override;
    void onDelay(const models::Delay& delay) override;
    void onRequest(const models::TrackerInfo& trackerInfo) override;
    void onRequestTraffic(const std::vector<models::RequestTraffic>& traffic) override;
    void onDns(const models::DnsQuery& query) override;
    void onLoaded(const QString& providerName) override;
    void onCrash(const QString& message) override;
    void onGeoUpdate(const models::GeoUpdate& update) override;
    void onRouteChanged(const models::RouteSnapshot& snapshot) override;
    void onDialerLoop(const QString& message) override;

    // Settings and status listeners: the state calls these with the previous and new values.
    void onOpenLogsChanged(bool previous, bool next);
    void onCoreStatusChanged(std::optional<CoreStatus> previous, CoreStatus next);

private:
    void syncLogStream();

    CoreManagerHost& m_host;
    CoreHandlerInterface& m_core;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::core
