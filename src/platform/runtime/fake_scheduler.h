#pragma once

#include "platform/runtime/scheduler.h"

#include <deque>
#include <optional>
#include <map>
#include <vector>

namespace kolven::runtime {

// A scheduler driven by tests: time moves only when advance() is called. Timers due at the same
// instant fire in the order they were scheduled; microtasks drain after every callback.
// While alive it is the process scheduler (installed on construction, removed on destruction).
class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(std::int64_t wallClockStartMs = 1'700'000'000'000);
    ~FakeScheduler() override;
    FakeScheduler(const FakeScheduler&) = delete;
    FakeScheduler& operator=(const FakeScheduler&) = delete;

    Millis now() const override { return m_now; }
    std::int64_t wallClockMs() const override { return m_wallStart + m_now.count() + m_wallSkew; }
    TimerId singleShot(Millis delay, std::function<void()> fn) override;
    TimerId periodic(Millis interval, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;
    void microtask(std::function<void()> fn) override;
    void afterFrame(std::function<void()> fn) override;

    // Moves time forward by d, firing every timer that falls due on the way, in time order.
    void advance(Millis d);
    // Fires what is due now without moving time.
    void flush() { advance(Millis(0)); }
    void drainMicrotasks();
    // Runs the after-frame callbacks as if a frame had been produced.
    void produceFrame();
    // Moves only the wall clock (for clock-set-back cases).
    void skewWallClock(std::int64_t deltaMs) { m_wallSkew += deltaMs; }

    [[nodiscard]] std::size_t pendingTimers() const { return m_timers.size(); }
    [[nodiscard]] std::size_t pendingMicrotasks() const { return m_microtasks.size(); }
    [[nodiscard]] std::size_t pendingAfterFrame() const { return m_afterFrame.size(); }
    // Milliseconds until the earliest timer, if any.
    [[nodiscard]] std::optional<Millis> nextDue() const;

private:
    struct Entry {
        Millis due;
        Millis interval; // 0 for single shot
        std::uint64_t seq;
        std::function<void()> fn;
    };
    Millis m_now{0};
    std::int64_t m_wallStart;
    std::int64_t m_wallSkew = 0;
    TimerId m_next = 1;
    std::uint64_t m_seq = 0;
    std::map<TimerId, Entry> m_timers;
    std::deque<std::function<void()>> m_microtasks;
    std::vector<std::function<void()>> m_afterFrame;
    Scheduler* m_previous = nullptr;
};

} // namespace kolven::runtime
