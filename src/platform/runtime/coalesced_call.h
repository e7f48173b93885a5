#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <functional>

namespace kolven::runtime {

// Deferred work asked for many times runs once: request() queues the call on the scheduler
// unless one is already queued, and the call clears the request before it runs, so the work may
// ask again. A queued call is dropped with its owner (hold it as a member) or by cancel().
//
//     runtime::CoalescedCall m_refresh{[this] { rebuild(); }};
//     ...
//     m_refresh.request(); // any number of times before the next microtask: one rebuild()
//
// UI thread only.
class CoalescedCall final {
public:
    enum class When {
        microtask,  // after the current work item, before any timer
        afterFrame, // after the next frame
        nextTurn,   // on a later turn of the event loop (a zero timer)
    };

    explicit CoalescedCall(std::function<void()> fn, When when = When::microtask)
        : m_fn(std::move(fn)), m_when(when)
    {
    }
    // Queued by post instead of the scheduler: for a clock the scheduler does not reach (the
    // kit's frame clock).
    using Post = std::function<void(std::function<void()>)>;
    CoalescedCall(std::function<void()> fn, Post post) : m_fn(std::move(fn)), m_post(std::move(post)) { }
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void request()
    {
        if (m_pending)
            return;
        m_pending = true;
        auto run = m_scope.bind([this] {
            if (!m_pending)
                return;
            m_pending = false;
            m_fn();
        });
        if (m_post) {
            m_post(std::move(run));
            return;
        }
        auto& scheduler = Scheduler::instance();
        switch (m_when) {
        case When::microtask: scheduler.microtask(std::move(run)); break;
        case When::afterFrame: scheduler.afterFrame(std::move(run)); break;
        case When::nextTurn: (void)scheduler.singleShot(Millis(0), std::move(run)); break;
        }
    }
    // Drops a queued call; the next request() queues a new one.
    void cancel()
    {
        m_pending = false;
        m_scope.dropAll();
    }
    [[nodiscard]] bool isPending() const { return m_pending; }

private:
    std::function<void()> m_fn;
    When m_when = When::microtask;
    Post m_post;
    bool m_pending = false;
    LifetimeScope m_scope;
};

} // namespace kolven::runtime
