#pragma once

#include "core/completer.h"
#include "platform/runtime/lifetime_scope.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <type_traits>

namespace kolven::providers {

// Runs asynchronous tasks strictly one after another, in the order of the calls. A failing
// task fails only its own caller; the queue goes on, also past a task its owner dropped (its caller
// sees TaskDropped). No cancellation, no bound. UI thread only.
class SerialTaskScheduler final {
public:
    SerialTaskScheduler() { m_tail.complete(core::Unit{}); }

    // task: a callable returning QCoro::Task<T>; it starts once every earlier task has ended.
    template<typename Job, typename T = typename std::invoke_result_t<Job&>::value_type>
    QCoro::Task<T> run(Job job)
    {
        using Out = std::conditional_t<std::is_void_v<T>, core::Unit, T>;
        core::Completer<Out> result;
        core::Signal previous = m_tail;
        core::Signal next;
        m_tail = next;
        chain(previous, next, result, std::function<QCoro::Task<T>()>(std::move(job)));
        if constexpr (std::is_void_v<T>)
            co_await result.future();
        else
            co_return co_await result.future();
    }

    // Tasks queued and not yet ended (for tests and diagnostics).
    [[nodiscard]] bool idle() const { return m_tail.isCompleted(); }

private:
    template<typename T, typename Out>
    static QCoro::Task<void> chain(core::Signal previous, core::Signal next, core::Completer<Out> result,
                                   std::function<QCoro::Task<T>()> job)
    {
        co_await previous.wait();
        try {
            if constexpr (std::is_void_v<T>) {
                co_await runtime::follow(job());
                result.complete(core::Unit{});
            } else {
                result.complete(co_await runtime::follow(job()));
            }
        } catch (...) {
            result.fail(std::current_exception());
        }
        next.complete(core::Unit{});
    }

    core::Signal m_tail;
};

} // namespace kolven::providers
