#pragma once

#include "platform/runtime/scheduler.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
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
// Waits for a future to finish without reading its value.
template<typename T>
struct FutureFinished {
    QFuture<T> future;
    bool await_ready() const noexcept { return future.isFinished() || future.isCanceled(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, h] {
            watcher->deleteLater();
            h.resume();
        });
        watcher->setFuture(future);
    }
    void await_resume() const noexcept { }
};

template<typename R>
QCoro::Task<R> awaitWorker(QFuture<WorkerResult<R>> future)
{
    co_await FutureFinished<WorkerResult<R>>{future};
    // Moved out: result() would copy a large value on the awaiting thread.
    WorkerResult<R> result = future.takeResult();
    if (result.error)
        std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result.value);
}
} // namespace detail

// Runs a pure function on a background worker and resumes the awaiting coroutine on its own
// thread with the result; an exception thrown by fn is rethrown there. Inputs must be captured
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

// Runs the Qt event loop until task ends and returns its result or rethrows its failure.
// For tests, tools and the few synchronous edges; never call it from UI code paths.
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
                co_await std::move(task);
                result.emplace(0);
            } else {
                result.emplace(co_await std::move(task));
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
