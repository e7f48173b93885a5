#pragma once

#include "platform/runtime/common_print.h"
#include "util/message_exception.h"
#include "platform/runtime/task.h"

#include <functional>
#include <memory>
#include <optional>

namespace kolven::util {

// A background computation for the newest input only: one runs at a time, inputs arriving
// meanwhile collapse into the newest, and a result overtaken by a later run() or cancel() is
// dropped. The function runs on a worker with a copied input. Owned by one UI-thread object;
// destroying the owner drops any result still to come.
template<typename In, typename Out>
class LatestCompute final {
public:
    LatestCompute(std::function<Out(In)> compute, std::function<void(Out)> onResult)
        : m_state(std::make_shared<State>())
    {
        m_state->compute = std::move(compute);
        m_state->onResult = std::move(onResult);
    }
    ~LatestCompute() { m_state->pending.reset(); }
    LatestCompute(const LatestCompute&) = delete;
    LatestCompute& operator=(const LatestCompute&) = delete;

    void run(In input)
    {
        ++m_state->generation;
        m_state->pending.emplace(std::move(input));
        if (!m_state->running)
            drain(m_state, m_scope.ref());
    }

    void cancel()
    {
        ++m_state->generation;
        m_state->pending.reset();
    }

    [[nodiscard]] bool isRunning() const { return m_state->running; }

private:
    struct State {
        std::function<Out(In)> compute;
        std::function<void(Out)> onResult;
        std::optional<In> pending;
        bool running = false;
        quint64 generation = 0;
    };

    // Bound to the owner: once it went, the worker's result is dropped and nothing runs on.
    static QCoro::Task<void> drain(std::shared_ptr<State> s, runtime::ScopeRef scope)
    {
        s->running = true;
        while (s->pending) {
            In input = std::move(*s->pending);
            s->pending.reset();
            const quint64 gen = s->generation;
            try {
                auto compute = s->compute;
                Out out = co_await scope.guard(runtime::runInWorker([compute, input = std::move(input)]() mutable {
                    return compute(std::move(input));
                }));
                if (gen == s->generation)
                    s->onResult(std::move(out));
            } catch (...) {
                runtime::logWarning(QStringLiteral("Background compute failed: %1, ")
                               .arg(runtime::errorText(std::current_exception())));
            }
        }
        s->running = false;
    }

    std::shared_ptr<State> m_state;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// Runs task up to 3 times while again(result) asks for another attempt, 200 ms apart;
// returns the last result. A failure of the task ends the retries and propagates.
template<typename T>
QCoro::Task<T> retry(std::function<QCoro::Task<T>()> task, std::function<bool(const T&)> again)
{
    for (int attempt = 1;; ++attempt) {
        T result = co_await task();
        if (attempt >= 3 || !again(result))
            co_return result;
        co_await runtime::delay(std::chrono::milliseconds(200));
    }
}

} // namespace kolven::util
