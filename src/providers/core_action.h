#pragma once

#include "core/desktop_core_lifecycle.h"
#include "platform/reactive/providers.h"
#include "providers/action.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::providers {

// Starts, restarts and initialises the core process and tells it of network changes; keeps
// the core status in step. Concurrent restarts share one. UI thread only.
class CoreAction final : public Action {
public:
    QCoro::Task<void> startCore();
    QCoro::Task<bool> restartCore();
    QCoro::Task<void> initCore();
    QCoro::Task<void> reportNetworkChange();
    QCoro::Task<core::CoreLifecycleResult> startLifecycle();
    QCoro::Task<core::CoreLifecycleResult> restartLifecycle();

    [[nodiscard]] int restartRequests() const { return m_restartRequests; }

private:
    QCoro::Task<bool> applyLifecycleResult(core::CoreLifecycleResult result, bool statusFirst);
    QCoro::Task<bool> restartWorker();

    int m_restartRequests = 0;
    std::optional<core::Completer<bool>> m_restartInFlight;
};

inline const reactive::NotifierProvider<CoreAction> coreActionProvider{"coreActionProvider", reactive::Lifetime::keepAlive};

} // namespace kolven::providers
