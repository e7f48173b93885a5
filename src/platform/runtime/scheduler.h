#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace kolven::runtime {

using Millis = std::chrono::milliseconds;
using TimerId = std::uint64_t;

// The one seam for everything timed: clocks, timers, microtasks and after-frame callbacks.
// Production code reaches it through Scheduler::instance(); tests install a FakeScheduler.
// Owned by and used on the UI thread only.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Monotonic milliseconds; only differences are meaningful.
    [[nodiscard]] virtual Millis now() const = 0;
    // Wall-clock milliseconds since the Unix epoch.
    [[nodiscard]] virtual std::int64_t wallClockMs() const = 0;

    // Runs fn once after delay. Returns an id that cancel() takes; never 0.
    virtual TimerId singleShot(Millis delay, std::function<void()> fn) = 0;
    // Runs fn every interval until cancelled.
    virtual TimerId periodic(Millis interval, std::function<void()> fn) = 0;
    // Cancelling an unknown or fired timer is a no-op.
    virtual void cancel(TimerId id) = 0;
    [[nodiscard]] virtual bool isActive(TimerId id) const = 0;

    // Runs fn after the current work item, before any timer.
    virtual void microtask(std::function<void()> fn) = 0;
    // Runs fn after the next frame has been produced.
    virtual void afterFrame(std::function<void()> fn) = 0;

    [[nodiscard]] static Scheduler& instance();
    // Installs s as the process scheduler (nullptr restores the real one). Returns the previous one.
    static Scheduler* setInstance(Scheduler* s);
};

// A timer owned by an object: cancelled when reset or destroyed. UI thread only.
class Timer final {
public:
    Timer() = default;
    ~Timer() { cancel(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    Timer(Timer&& o) noexcept : m_id(o.m_id) { o.m_id = 0; }
    Timer& operator=(Timer&& o) noexcept
    {
        if (this != &o) {
            cancel();
            m_id = o.m_id;
            o.m_id = 0;
        }
        return *this;
    }

    void start(Millis delay, std::function<void()> fn)
    {
        cancel();
        m_id = Scheduler::instance().singleShot(delay, std::move(fn));
    }
    void startPeriodic(Millis interval, std::function<void()> fn)
    {
        cancel();
        m_id = Scheduler::instance().periodic(interval, std::move(fn));
    }
    void cancel()
    {
        if (m_id != 0) {
            Scheduler::instance().cancel(m_id);
            m_id = 0;
        }
    }
    [[nodiscard]] bool isActive() const { return m_id != 0 && Scheduler::instance().isActive(m_id); }

private:
    TimerId m_id = 0;
};

} // namespace kolven::runtime
