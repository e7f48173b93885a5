#pragma once

#include "core/core_test_support.h"
#include "platform/runtime/fake_scheduler.h"

#include <qcoro/qcorotask.h>

namespace kolven::manager::desktop::testing {

// Runs a task on the fake scheduler until it ends; the channel answers on later turns.
template<typename T>
core::testing::Outcome<T> drive(runtime::FakeScheduler& scheduler, QCoro::Task<T> task)
{
    const auto out = core::testing::spawn(std::move(task));
    for (int i = 0; i < 100 && !out->done; ++i)
        scheduler.flush();
    return *out;
}

inline core::testing::Outcome<bool> driveVoid(runtime::FakeScheduler& scheduler, QCoro::Task<void> task)
{
    return drive(scheduler, [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

} // namespace kolven::manager::desktop::testing
