#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kolven::runtime {

namespace detail {
template<typename R>
struct WorkerResult {
    std::optional<R> value;
    std::exception_ptr error;
};
template<>
struct WorkerResult<void> {
    std::exception_ptr error;
};
} // namespace detail

namespace detail {
// Waits for a future to finish without reading its value. The watcher belongs to the awaiter, in
// the awaiting frame: it resumes the frame once, and a frame destroyed while it waits takes the
// watcher along, so it is never resumed. A watcher left to delete itself later stayed on the future
// after its resume, and taking the result resets the future, so a promise destroyed after that
// reported finished again and resumed a frame that had ended.
// A future that is finished already is waited for the same way, so the frame always resumes from
// the event loop: a worker quicker than its caller resumed the caller inside the call that started
// it, before that call had done its own work (a build that started a check and then stored its
// first state wrote over the answer).
template<typename T>
struct FutureFinished {
    QFuture<T> future;
    std::unique_ptr<QFutureWatcher<T>> watcher;

    explicit FutureFinished(QFuture<T> f) : future(std::move(f)) { }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        watcher = std::make_unique<QFutureWatcher<T>>();
        QObject::connect(watcher.get(), &QFutureWatcherBase::finished, watcher.get(), [this, h] {
            // Off the future before the frame goes on: the resumed frame may end and destroy it.
            QFutureWatcher<T>* done = watcher.release();
            done->disconnect();
            done->deleteLater();
            h.resume();
        });
        watcher->setFuture(future);
    }
    void await_resume() const noexcept { }
};

template<typename R>
QCoro::Task<R> awaitWorker(QFuture<WorkerResult<R>> future)
{
    co_await FutureFinished<WorkerResult<R>>(future);
    // Moved out: result() would copy a large value on the awaiting thread.
    WorkerResult<R> result = future.takeResult();
    if (result.error)
        std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result.value);
}
} // namespace detail

namespace detail {
// One answer made elsewhere for the one coroutine awaiting it, handed over on the awaiting thread.
// The producer either delivers it (the waiter resumes there and then) or drops it. A dropped
// answer lets its waiter go without resuming it and posts nothing: it is dropped when its queued
// delivery is destroyed undelivered, which happens when its owner or the application's event
// queue went first, and a post from there would go into the queue being torn down.
template<typename R>
class AnswerState final {
public:
    void deliver(WorkerResult<R> result)
    {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock(m_mutex);
            if (m_settled)
                return;
            m_settled = true;
            m_result.emplace(std::move(result));
            waiter = std::exchange(m_waiter, {});
        }
        if (waiter)
            waiter.resume();
    }
    void drop()
    {
        std::lock_guard lock(m_mutex);
        m_settled = true;
        m_waiter = {};
    }

    [[nodiscard]] bool ready()
    {
        std::lock_guard lock(m_mutex);
        return m_result.has_value();
    }
    // False when the answer came meanwhile: the caller goes on without suspending.
    bool wait(std::coroutine_handle<> h)
    {
        std::lock_guard lock(m_mutex);
        if (m_result)
            return false;
        if (!m_settled)
            m_waiter = h;
        return true;
    }
    // The awaiting frame went while it waited.
    void leave(std::coroutine_handle<> h)
    {
        std::lock_guard lock(m_mutex);
        if (m_waiter == h)
            m_waiter = {};
    }
    WorkerResult<R> take()
    {
        std::lock_guard lock(m_mutex);
        return std::move(*m_result);
    }

private:
    std::mutex m_mutex;
    std::optional<WorkerResult<R>> m_result;
    std::coroutine_handle<> m_waiter;
    bool m_settled = false;
};

template<typename R>
struct AnswerAwaiter {
    std::shared_ptr<AnswerState<R>> state;
    std::coroutine_handle<> waiting;

    explicit AnswerAwaiter(std::shared_ptr<AnswerState<R>> s) : state(std::move(s)) { }
    AnswerAwaiter(const AnswerAwaiter&) = delete;
    AnswerAwaiter& operator=(const AnswerAwaiter&) = delete;
    ~AnswerAwaiter()
    {
        if (waiting)
            state->leave(waiting);
    }
    bool await_ready() { return state->ready(); }
    bool await_suspend(std::coroutine_handle<> h)
    {
        waiting = h;
        return state->wait(h);
    }
    WorkerResult<R> await_resume()
    {
        waiting = {};
        return state->take();
    }
};

template<typename R>
QCoro::Task<R> awaitAnswer(std::shared_ptr<AnswerState<R>> state)
{
    WorkerResult<R> result = co_await AnswerAwaiter<R>(std::move(state));
    if (result.error)
        std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result.value);
}
} // namespace detail

// Runs a pure function on a background worker and resumes the awaiting coroutine on its own
// thread with the result, always from its event loop however soon the worker answers; an
// exception thrown by fn is rethrown there. Inputs must be captured
// by value: the function must not touch UI-thread state. Deliberately not a coroutine itself:
// the function object is moved to the worker at once, so a lambda written inside a co_await
// expression never becomes a coroutine parameter (GCC 12 destroys such copies twice).
template<typename F, typename R = std::invoke_result_t<std::decay_t<F>>>
QCoro::Task<R> runInWorker(F&& fn)
{
    QFuture<detail::WorkerResult<R>> future = QtConcurrent::run([fn = std::decay_t<F>(std::forward<F>(fn))]() mutable {
        detail::WorkerResult<R> out;
        try {
            if constexpr (std::is_void_v<R>)
                fn();
            else
                out.value.emplace(fn());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    return detail::awaitWorker<R>(std::move(future));
}

// Awaitable pause through the scheduler seam, so it runs on the fake clock in tests.
// The awaiting coroutine must stay alive until the delay ends.
struct DelayAwaiter {
    Millis duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        Scheduler::instance().singleShot(duration, [h] { h.resume(); });
    }
    void await_resume() const noexcept { }
};

[[nodiscard]] inline DelayAwaiter delay(Millis d)
{
    return DelayAwaiter{d};
}

// Suspends until the next microtask turn.
struct MicrotaskAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        Scheduler::instance().microtask([h] { h.resume(); });
    }
    void await_resume() const noexcept { }
};

[[nodiscard]] inline MicrotaskAwaiter nextMicrotask()
{
    return {};
}

// A task without a value that ends as soon as it is awaited: what a deferred call runs in place
// of the work of an owner that is gone.
[[nodiscard]] inline QCoro::Task<void> completedTask()
{
    co_return;
}

// Runs the Qt event loop until task ends and returns its result or rethrows its failure (a task
// dropped by its owner ends with TaskDropped). For tests, tools and the few synchronous edges;
// never call it from UI code paths.
template<typename T>
T blockOn(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await follow(std::move(task));
                result.emplace(0);
            } else {
                result.emplace(co_await follow(std::move(task)));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace kolven::runtime
