#pragma once

#include "platform/runtime/fake_scheduler.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace kolven::desktop::testing {

// Runs a task on the fake scheduler until it ends; the channel answers on later turns.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, Outcome<T>* out)
{
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline QCoro::Task<void> captureVoidInto(QCoro::Task<void> task, Outcome<bool>* out)
{
    try {
        co_await std::move(task);
        out->value = true;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template<typename T>
Outcome<T> drive(runtime::FakeScheduler& scheduler, QCoro::Task<T> task)
{
    Outcome<T> out;
    auto running = captureInto(std::move(task), &out);
    for (int i = 0; i < 100 && !out.done; ++i)
        scheduler.flush();
    return out;
}

inline Outcome<bool> driveVoid(runtime::FakeScheduler& scheduler, QCoro::Task<void> task)
{
    Outcome<bool> out;
    auto running = captureVoidInto(std::move(task), &out);
    for (int i = 0; i < 100 && !out.done; ++i)
        scheduler.flush();
    return out;
}

} // namespace kolven::desktop::testing
