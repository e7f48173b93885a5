#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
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

// Runs steps one after another in call order; a failing step reaches its own caller and does
// not stop the queue. The owner keeps the queue alive while steps are queued. UI thread only.
class SerialQueue final {
public:
    [[nodiscard]] QCoro::Task<void> run(std::function<QCoro::Task<void>()> step)
    {
        auto previous = m_tail;
        auto mine = std::make_shared<Completion>();
        m_tail = mine;
        if (previous)
            co_await Completion::wait(previous); // the tail only ever completes
        std::exception_ptr failure;
        try {
            co_await step();
        } catch (...) {
            failure = std::current_exception();
        }
        mine->complete();
        if (failure)
            std::rethrow_exception(failure);
    }
    // Resolves once every step queued so far has ended; never fails.
    [[nodiscard]] QCoro::Task<void> settled()
    {
        if (auto tail = m_tail)
            co_await Completion::wait(tail);
    }

private:
    std::shared_ptr<Completion> m_tail;
};

} // namespace kolven::xboard
