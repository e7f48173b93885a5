#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace kolven::edrovin {

// Completes once; coroutines waiting on it resume then, in the order they came. Waiting on a
// completed (or null) latch does not suspend. UI thread only.
struct Latch {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void complete()
    {
        done = true;
        auto pending = std::move(waiters);
        for (auto h : pending)
            h.resume();
    }
};

struct LatchAwaiter {
    std::shared_ptr<Latch> latch;
    bool await_ready() const noexcept { return !latch || latch->done; }
    void await_suspend(std::coroutine_handle<> h) const { latch->waiters.push_back(h); }
    void await_resume() const noexcept { }
};

} // namespace kolven::edrovin
