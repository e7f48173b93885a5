#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <QObject>

#include <memory>

namespace kolven::manager::desktop {

class DesktopActions;

// Keeps the status-bar item in step with the state while the element tree stands: bursts of
// changes become one rebuild at a time, never more than one a second (delay results arrive
// every 300 ms during a test); the traffic title has its own path; a click on the item opens
// the menu. An object of the manager stack with nothing to show. UI thread only.
class TrayManager final : public QObject {
    Q_OBJECT
public:
    TrayManager(reactive::ProviderContainer& container, DesktopActions& actions, QObject* parent = nullptr);
    ~TrayManager() override;

    static constexpr runtime::Millis kMinRebuildInterval{1000};

    [[nodiscard]] bool updating() const { return m_updating; }
    [[nodiscard]] bool pending() const { return m_pending; }

    // Asks for a rebuild of the status-bar item; public for the start sequence and tests.
    void requestRebuild();

private:
    void rebuildAfterNotification();
    QCoro::Task<void> rebuildLoop();

    reactive::ProviderContainer& m_container;
    DesktopActions& m_actions;
    bool m_updating = false;
    bool m_pending = false;
    std::optional<runtime::Millis> m_lastRebuild;
    runtime::Timer m_throttle;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager::desktop
