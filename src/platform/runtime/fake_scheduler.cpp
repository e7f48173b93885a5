/*
 * Keeps virtual time in m_now and runs callbacks synchronously on the caller's stack. Scheduling
 * only queues work; advance() repeatedly picks the earliest timer due by its target, moves m_now
 * there, runs it and drains microtasks. Both timer kinds draw on m_seq, which breaks ties between
 * equal due times.
 */
#include "platform/runtime/fake_scheduler.h"

#include <optional>

namespace kolven::runtime {

FakeScheduler::FakeScheduler(std::int64_t wallClockStartMs)
    : m_wallStart(wallClockStartMs)
{
    m_previous = Scheduler::setInstance(this);
}

FakeScheduler::~FakeScheduler()
{
    // Reinstates whatever was installed at construction, so nested fakes must be destroyed in
    // reverse order.
    Scheduler::setInstance(m_previous);
}

TimerId FakeScheduler::singleShot(Millis delay, std::function<void()> fn)
{
    const TimerId id = m_next++;
    m_timers.emplace(id, Entry{m_now + std::max(delay, Millis(0)), Millis(0), m_seq++, std::move(fn)});
    return id;
}

TimerId FakeScheduler::periodic(Millis interval, std::function<void()> fn)
{
    const TimerId id = m_next++;
    // An interval of 0 marks a single shot in advance(), so a periodic timer gets at least 1.
    interval = std::max(interval, Millis(1));
    m_timers.emplace(id, Entry{m_now + interval, interval, m_seq++, std::move(fn)});
    return id;
}

void FakeScheduler::cancel(TimerId id)
{
    m_timers.erase(id);
}

bool FakeScheduler::isActive(TimerId id) const
{
    return m_timers.contains(id);
}

void FakeScheduler::microtask(std::function<void()> fn)
{
    m_microtasks.push_back(std::move(fn));
}

void FakeScheduler::afterFrame(std::function<void()> fn)
{
    m_afterFrame.push_back(std::move(fn));
}

void FakeScheduler::drainMicrotasks()
{
    while (!m_microtasks.empty()) {
        auto fn = std::move(m_microtasks.front());
        m_microtasks.pop_front();
        fn();
    }
}

void FakeScheduler::produceFrame()
{
    drainMicrotasks();
    // A callback that calls afterFrame() again queues for the next frame, not this batch.
    auto batch = std::move(m_afterFrame);
    m_afterFrame.clear();
    for (auto& fn : batch) {
        fn();
        drainMicrotasks();
    }
}

std::optional<Millis> FakeScheduler::nextDue() const
{
    std::optional<Millis> best;
    for (const auto& [id, e] : m_timers)
        if (!best || e.due < *best)
            best = e.due;
    if (best)
        return *best - m_now;
    return std::nullopt;
}

void FakeScheduler::advance(Millis d)
{
    const Millis target = m_now + std::max(d, Millis(0));
    drainMicrotasks();
    for (;;) {
        // Search afresh each turn, because the last callback may have added or cancelled timers.
        auto pick = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due > target)
                continue;
            if (pick == m_timers.end() || it->second.due < pick->second.due
                || (it->second.due == pick->second.due && it->second.seq < pick->second.seq))
                pick = it;
        }
        if (pick == m_timers.end())
            break;
        m_now = std::max(m_now, pick->second.due);
        std::function<void()> fn;
        if (pick->second.interval.count() > 0) {
            // Copied, since the callback may cancel its own timer and destroy the stored one.
            fn = pick->second.fn;
            // Steps from the due time: with interval 10, advance(25) from 0 fires at 10 and 20 and
            // leaves 30.
            pick->second.due += pick->second.interval;
            pick->second.seq = m_seq++;
        } else {
            fn = std::move(pick->second.fn);
            m_timers.erase(pick);
        }
        fn();
        drainMicrotasks();
    }
    m_now = target;
}

} // namespace kolven::runtime
