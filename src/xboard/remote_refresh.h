#pragma once

#include "platform/runtime/scheduler.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::xboard {

// Runs an action again and again: each tick waits the interval, measured from the end of the
// previous tick; the action gives the next interval, or none to stop. Ticks never overlap; a
// failing action keeps the interval. Made with create(); UI thread only.
class XBoardRemoteRefresher final : public std::enable_shared_from_this<XBoardRemoteRefresher> {
public:
    using Action = std::function<QCoro::Task<std::optional<std::chrono::minutes>>()>;

    [[nodiscard]] static std::shared_ptr<XBoardRemoteRefresher> create(std::chrono::minutes interval, Action action);

    void start();
    void dispose();
    [[nodiscard]] bool disposed() const { return m_disposed; }
    [[nodiscard]] bool pending() const { return m_timer.isActive(); }
    [[nodiscard]] std::chrono::minutes interval() const { return m_interval; }

private:
    XBoardRemoteRefresher(std::chrono::minutes interval, Action action);
    static QCoro::Task<void> tick(std::shared_ptr<XBoardRemoteRefresher> self);

    std::chrono::minutes m_interval;
    Action m_action;
    runtime::Timer m_timer;
    bool m_disposed = false;
    bool m_running = false;
};

} // namespace kolven::xboard
