/*
 * Chains single waits: start() arms the timer, tick() runs the action and then calls start()
 * again, which does nothing once disposed or while an action is running.
 */
#include "xboard/remote_refresh.h"

#include "platform/runtime/common_print.h"

namespace kolven::xboard {

std::shared_ptr<XBoardRemoteRefresher> XBoardRemoteRefresher::create(std::chrono::minutes interval, Action action)
{
    return std::shared_ptr<XBoardRemoteRefresher>(new XBoardRemoteRefresher(interval, std::move(action)));
}

XBoardRemoteRefresher::XBoardRemoteRefresher(std::chrono::minutes interval, Action action)
    : m_interval(interval)
    , m_action(std::move(action))
{
}

void XBoardRemoteRefresher::start()
{
    if (m_disposed || m_running || m_timer.isActive())
        return;
    // The timer belongs to this object, so a strong reference in its callback would keep both
    // alive; tick() holds one only while it runs.
    std::weak_ptr<XBoardRemoteRefresher> weak = weak_from_this();
    m_timer.start(std::chrono::duration_cast<runtime::Millis>(m_interval), [weak] {
        if (auto self = weak.lock())
            (void)tick(self);
    });
}

QCoro::Task<void> XBoardRemoteRefresher::tick(std::shared_ptr<XBoardRemoteRefresher> self)
{
    // start() refuses while the timer is active, so it is cleared here before the next round.
    self->m_timer.cancel();
    if (self->m_disposed)
        co_return;
    self->m_running = true;
    try {
        const std::optional<std::chrono::minutes> next = co_await self->m_action();
        if (next)
            self->m_interval = *next;
        else
            self->dispose();
    } catch (const std::exception& e) {
        runtime::logDebug(QStringLiteral("Remote configuration refresh failed: %1").arg(QString::fromUtf8(e.what())));
    }
    self->m_running = false;
    self->start();
}

void XBoardRemoteRefresher::dispose()
{
    m_disposed = true;
    m_timer.cancel();
}

} // namespace kolven::xboard
