#pragma once

#include "platform/runtime/fake_scheduler.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::providers::test_support {

// Awaits task while pumping both the Qt loop (worker and database results) and the fake
// microtasks (the container's future waiters).
template<typename T>
T settle(runtime::FakeScheduler& clock, QCoro::Task<T> task)
{
    std::optional<T> out;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            out = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto running = runner();
    for (;;) {
        clock.drainMicrotasks();
        if (error)
            std::rethrow_exception(error);
        if (out)
            return std::move(*out);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace kolven::providers::test_support
