#pragma once

#include "platform/runtime/scheduler.h"

#include <QElapsedTimer>
#include <QObject>

#include <deque>
#include <optional>
#include <unordered_map>

class QTimer;

namespace kolven::runtime {

// The production scheduler on the Qt event loop of the UI thread.
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    QtScheduler();
    ~QtScheduler() override;

    Millis now() const override;
    std::int64_t wallClockMs() const override;
    TimerId singleShot(Millis delay, std::function<void()> fn) override;
    TimerId periodic(Millis interval, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;
    void microtask(std::function<void()> fn) override;
    void afterFrame(std::function<void()> fn) override;

    // Called by the frame clock when a frame has been produced; without one, after-frame
    // callbacks run on the next turn of the event loop.
    void frameProduced();
    // Runs fn as a work item of its own: the microtasks it queues run right after it, without
    // a turn of the event loop (each turn asked for is a wake-up of the loop).
    void runWorkItem(const std::function<void()>& fn);
    // For pictures that come out the same in every run: from now on the wall clock reads
    // wallClockMs and the monotonic clock stands still but for advanceHeldClock; timers still
    // fire on the event loop's own time.
    void holdClocks(std::int64_t wallClockMs);
    void advanceHeldClock(Millis step);

private:
    TimerId addTimer(Millis delay, bool repeat, std::function<void()> fn);
    void drainMicrotasks();
    void drainAfterFrame();

    struct Entry {
        QTimer* timer;
        std::function<void()> fn;
    };
    QElapsedTimer m_clock;
    std::optional<std::int64_t> m_heldWallClock;
    Millis m_heldNow{0};
    TimerId m_next = 1;
    std::unordered_map<TimerId, Entry> m_timers;
    std::deque<std::function<void()>> m_microtasks;
    bool m_microtaskPosted = false;
    // Inside runWorkItem: microtasks wait for its end instead of asking for a turn, until an
    // event loop starts inside it.
    bool m_holdPosts = false;
    bool m_watchingLoops = false;
    std::vector<std::function<void()>> m_afterFrame;
    bool m_afterFramePosted = false;
};

} // namespace kolven::runtime
