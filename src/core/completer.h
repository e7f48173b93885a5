#pragma once

#include "platform/runtime/scheduler.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kolven::core {

namespace detail {

// Completion state shared by a completer and everyone waiting on it. UI thread only.
struct CompletionState {
    bool done = false;
    std::exception_ptr error;
    // Most states have one waiter: it is kept in place, the others in the list.
    std::function<void()> first;
    std::vector<std::function<void()>> callbacks;

    // Waiters resume on a later microtask, never inside the code that completed.
    void fire()
    {
        auto head = std::move(first);
        first = nullptr;
        auto cbs = std::move(callbacks);
        callbacks.clear();
        if (head)
            runtime::Scheduler::instance().microtask(std::move(head));
        for (auto& cb : cbs)
            runtime::Scheduler::instance().microtask(std::move(cb));
    }
    void onDone(std::function<void()> cb)
    {
        if (done)
            runtime::Scheduler::instance().microtask(std::move(cb));
        else if (!first && callbacks.empty())
            first = std::move(cb);
        else
            callbacks.push_back(std::move(cb));
    }
};

// The state and the value in one allocation.
template<typename T>
struct ValueState final : CompletionState {
    std::optional<T> value;
};

// Waits for a state, or for a timeout when one is given; resumes once with whichever came first.
// Holds a plain pointer: the awaited completer outlives the wait, and GCC 12 may destroy an
// awaiter that does not suspend twice, which must stay harmless.
struct CompletionAwaiter {
    CompletionState* state;
    std::optional<runtime::Millis> timeout;
    bool timedOut = false;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h)
    {
        if (!timeout) {
            state->onDone([h] { h.resume(); });
            return;
        }
        auto fired = std::make_shared<bool>(false);
        auto timer = std::make_shared<runtime::TimerId>(0);
        if (timeout) {
            *timer = runtime::Scheduler::instance().singleShot(std::max(*timeout, runtime::Millis(0)),
                [this, h, fired] {
                    if (*fired)
                        return;
                    *fired = true;
                    timedOut = true;
                    h.resume();
                });
        }
        state->onDone([h, fired, timer] {
            if (*fired)
                return;
            *fired = true;
            if (*timer)
                runtime::Scheduler::instance().cancel(*timer);
            h.resume();
        });
    }
    // True when the state completed, false when the time ran out.
    bool await_resume() const noexcept { return !timedOut; }
};

} // namespace detail

// A one-shot future that many may await. Completing twice is a no-op. UI thread only.
template<typename T>
class Completer {
public:
    Completer()
    {
        auto s = std::make_shared<detail::ValueState<T>>();
        m_value = &s->value;
        m_state = std::move(s);
    }

    [[nodiscard]] bool isCompleted() const { return m_state->done; }
    bool complete(T value)
    {
        if (m_state->done)
            return false;
        *m_value = std::move(value);
        m_state->done = true;
        m_state->fire();
        return true;
    }
    bool fail(std::exception_ptr e)
    {
        if (m_state->done)
            return false;
        m_state->error = std::move(e);
        m_state->done = true;
        m_state->fire();
        return true;
    }
    // The outcome of a completed completer.
    [[nodiscard]] T get() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return **m_value;
    }
    // Moves the value out of a completed completer, for its only reader; later gets see it moved from.
    [[nodiscard]] T take() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return std::move(**m_value);
    }
    [[nodiscard]] std::exception_ptr error() const { return m_state->error; }
    void onDone(std::function<void()> cb) const { m_state->onDone(std::move(cb)); }

    // Awaits the outcome (value or rethrown failure).
    [[nodiscard]] QCoro::Task<T> future() const
    {
        auto copy = *this;
        co_await detail::CompletionAwaiter{copy.m_state.get(), std::nullopt};
        co_return copy.get();
    }
    // Awaits completion for at most timeout; true when completed.
    [[nodiscard]] detail::CompletionAwaiter waitFor(runtime::Millis timeout) const
    {
        return detail::CompletionAwaiter{m_state.get(), timeout};
    }
    [[nodiscard]] detail::CompletionAwaiter wait() const { return detail::CompletionAwaiter{m_state.get(), std::nullopt}; }
    [[nodiscard]] const std::shared_ptr<detail::CompletionState>& state() const { return m_state; }
    bool operator==(const Completer& o) const { return m_state == o.m_state; }

private:
    std::shared_ptr<detail::CompletionState> m_state;
    std::optional<T>* m_value = nullptr; // inside *m_state
};

struct Unit {
    bool operator==(const Unit&) const = default;
};
using Signal = Completer<Unit>;

// Starts a task and exposes it as a completer, so that several callers can share one outcome.
template<typename T>
Completer<T> share(QCoro::Task<T> task)
{
    Completer<T> c;
    [](QCoro::Task<T> t, Completer<T> c) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_same_v<T, Unit>) {
                co_await std::move(t);
                c.complete(Unit{});
            } else {
                c.complete(co_await std::move(t));
            }
        } catch (...) {
            c.fail(std::current_exception());
        }
    }(std::move(task), c);
    return c;
}

inline Completer<Unit> shareVoid(QCoro::Task<void> task)
{
    Completer<Unit> c;
    [](QCoro::Task<void> t, Completer<Unit> c) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
            c.complete(Unit{});
        } catch (...) {
            c.fail(std::current_exception());
        }
    }(std::move(task), c);
    return c;
}

// A signal that completes when any of the given states completes. (Variadic rather than an
// initializer list: GCC 12 miscompiles initializer lists inside coroutines.)
template<typename... States>
Signal anyOf(const States&... states)
{
    Signal s;
    (states->onDone([s]() mutable { s.complete(Unit{}); }), ...);
    return s;
}

} // namespace kolven::core
