#pragma once

#include "platform/reactive/providers.h"
#include "providers/action.h"

#include <functional>

namespace kolven::providers {

// The everyday switches: traffic figures, outbound mode, the start/stop toggle and the two
// status-bar display switches. UI thread only.
class CommonAction final : public Action {
public:
    // Reads current and total traffic once; a tick while a read waits is dropped.
    QCoro::Task<void> updateTraffic();
    void toggleRunning();
    void updateMode();
    void updateSpeedStatistics();
    void updateMonochromeTrayIcon();

    // The switches as plain callbacks bound to this action, for menu items.
    [[nodiscard]] std::function<void()> toggleRunningCallback();
    [[nodiscard]] std::function<void()> speedStatisticsCallback();
    [[nodiscard]] std::function<void()> monochromeTrayIconCallback();

private:
    bool m_trafficReading = false;
};

inline const reactive::NotifierProvider<CommonAction> commonActionProvider{"commonActionProvider",
                                                                           reactive::Lifetime::keepAlive};

} // namespace kolven::providers
