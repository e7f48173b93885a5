#pragma once

#include "platform/runtime/lifetime_scope.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <type_traits>

namespace kolven::util {

// Capacities in use: the global batch runner and the proxies action's delay tests.
inline constexpr int kBatchPoolCapacity = 4;
inline constexpr int kDelayTestPoolCapacity = 32;

// Runs at most capacity asynchronous jobs at once; jobs that find no free slot wait and are
// started strictly in arrival order (a newcomer never overtakes a waiter). A failing job gives
// its slot back like a successful one. A job its owner dropped ends its run too, and a run that
// ends after the pool went leaves the pool alone. Owned by and used on the UI thread.
class TaskPool final {
public:
    explicit TaskPool(int capacity) : m_capacity(capacity < 1 ? 1 : capacity) { }
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // job: a callable returning QCoro::Task<T>. The result is the job's result or its failure.
    template<typename Job>
    auto run(Job job) -> std::invoke_result_t<Job&>
    {
        if (m_running < m_capacity && m_waiting.empty())
            ++m_running;
        else
            co_await SlotAwaiter{this}; // the finishing job hands its slot over
        SlotRelease release{this, m_scope.ref()};
        co_return co_await m_scope.guard(job());
    }

    // Free slots while nobody waits; 0 whenever somebody waits.
    [[nodiscard]] int idleSlots() const { return m_waiting.empty() ? m_capacity - m_running : 0; }
    [[nodiscard]] int running() const { return m_running; }
    [[nodiscard]] int waiting() const { return int(m_waiting.size()); }
    [[nodiscard]] int capacity() const { return m_capacity; }

private:
    struct SlotAwaiter {
        TaskPool* pool;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { pool->m_waiting.push_back(h); }
        void await_resume() const noexcept { }
    };
    struct SlotRelease {
        TaskPool* pool;
        runtime::ScopeRef scope;
        ~SlotRelease()
        {
            if (!scope.isGone())
                pool->release();
        }
    };

    // The slot passes to the first waiter at once; resuming it is left to the outermost release,
    // so a run of jobs that finish without suspending never nests one resumption in another.
    void release()
    {
        if (m_waiting.empty()) {
            --m_running;
            return;
        }
        m_handedOver.push_back(m_waiting.front());
        m_waiting.pop_front();
        if (m_handing)
            return;
        m_handing = true;
        while (true) {
            const auto next = m_handedOver.front();
            m_handedOver.pop_front();
            // Once nothing waits, the resumed job may be the pool's last and its owner may drop
            // the pool: no member is touched after that resumption.
            const bool last = m_handedOver.empty() && m_waiting.empty();
            if (last)
                m_handing = false;
            next.resume();
            if (last)
                return;
            if (m_handedOver.empty()) {
                m_handing = false;
                return;
            }
        }
    }

    int m_capacity;
    int m_running = 0;
    std::deque<std::coroutine_handle<>> m_waiting;
    std::deque<std::coroutine_handle<>> m_handedOver;
    bool m_handing = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::util
