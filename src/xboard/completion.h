#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace kolven::xboard {

// A one-shot signal that any number of coroutines can await; completing it (or failing it)
// resumes them in the order they started waiting. UI thread only.
class Completion final {
public:
    void complete() { finish(nullptr); }
    void fail(std::exception_ptr error) { finish(std::move(error)); }
    [[nodiscard]] bool isCompleted() const { return m_done; }

    struct Awaiter {
        std::shared_ptr<Completion> self;
        bool await_ready() const noexcept { return self->m_done; }
        void await_suspend(std::coroutine_handle<> h) { self->m_waiters.push_back(h); }
        void await_resume() const
        {
            if (self->m_error)
                std::rethrow_exception(self->m_error);
        }
    };
    // The awaiter keeps the completion alive while it waits.
    [[nodiscard]] static Awaiter wait(std::shared_ptr<Completion> completion) { return Awaiter{std::move(completion)}; }

private:
    void finish(std::exception_ptr error)
    {
        if (m_done)
            return;
        m_done = true;
        m_error = std::move(error);
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto h : waiters)
            h.resume();
    }

    bool m_done = false;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace kolven::xboard
