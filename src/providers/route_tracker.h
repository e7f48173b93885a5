#pragma once

#include "models/core_event.h"
#include "platform/reactive/providers.h"
#include "platform/runtime/scheduler.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

namespace kolven::providers {

// What the application knows of the core's routing, as the route-aware probes see it.
struct RouteState {
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;
    // Raised by local events after which earlier probe results are no longer trusted.
    qint64 hostEpoch = 0;
    bool proxied = false;
    bool synced = false;
    bool live = false;
    qint64 resumes = 0;

    friend bool operator==(const RouteState&, const RouteState&) = default;
};

// The route conditions one probe result was obtained under.
struct RouteStamp {
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;
    qint64 hostEpoch = 0;
    bool proxied = false;
    std::vector<models::RouteHit> hits;

    friend bool operator==(const RouteStamp&, const RouteStamp&) = default;
};

// Follows the core's route state through "route.watch" while some probe is attached, the window
// is visible, the application is initialised and the core is connected.
class RouteTracker final : public reactive::Notifier<RouteState>, public std::enable_shared_from_this<RouteTracker> {
public:
    // Waits between consecutive failed subscriptions; the last one repeats.
    static constexpr std::array<runtime::Millis, 5> kRetryDelays{
        runtime::Millis(1000), runtime::Millis(2000), runtime::Millis(5000), runtime::Millis(10000), runtime::Millis(30000)};

    RouteState build(reactive::Ref& ref) override;

    // A probe's first key became watched / its last watched key went.
    void attachProbe();
    void detachProbe();
    void applySnapshot(const models::RouteSnapshot& snapshot);
    void bumpHostEpoch();
    void markResumed();
    // Also asked by the probes when a result shows the core ahead of the tracker.
    void subscribe();

    [[nodiscard]] int watchCount() const { return m_watchCount; }

private:
    QCoro::Task<void> runSubscribe();
    void unsubscribe();
    void retryLater();
    void cancelRetry();
    void dropSync();
    void scheduleSyncProxied();
    void syncProxied();
    [[nodiscard]] bool ready() const;
    [[nodiscard]] bool proxiedNow() const;

    int m_watchCount = 0;
    quint64 m_generation = 0;
    bool m_subscribing = false;
    bool m_resubscribeRequested = false;
    runtime::Timer m_retry;
    int m_retryAttempt = 0;
};

inline const reactive::NotifierProvider<RouteTracker> routeTrackerProvider{"routeTrackerProvider",
                                                                           reactive::Lifetime::keepAlive};

} // namespace kolven::providers
