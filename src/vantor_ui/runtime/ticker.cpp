/*
 * Drives a callback from the frame clock and reports how each run ended. start() creates a future
 * and books one frame callback; tick() passes on the elapsed time and books the next, so a run is
 * a chain of single bookings. stop() or the destructor breaks the chain and settles the future.
 * Copies of a future share one state, and those waiting on it are told through scheduler
 * microtasks.
 */
#include "vantor_ui/runtime/ticker.h"

#include "vantor_ui/runtime/assign.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/scheduler.h"

#include <QPointer>

namespace vantor_ui {

TickerFuture::TickerFuture() : m_state(std::make_shared<State>()) {}

TickerFuture TickerFuture::completed()
{
    TickerFuture f;
    f.m_state->outcome = Outcome::completed;
    return f;
}

TickerRunEnd& TickerFuture::end() const
{
    if (!m_state->end)
        m_state->end = std::make_unique<TickerRunEnd>();
    return *m_state->end;
}

void TickerFuture::whenDone(const QObject* context, std::function<void(bool completed)> fn) const
{
    if (isDone()) {
        // The outcome is read now, but the context is checked only when the microtask runs, as it
        // may be destroyed in between.
        const bool done = isCompleted();
        kolven::runtime::Scheduler::instance().microtask(
            [context = QPointer<const QObject>(context), fn = std::move(fn), done] {
                if (context)
                    fn(done);
            });
        return;
    }
    QObject::connect(&end(), &TickerRunEnd::ended, context, std::move(fn));
}

void TickerFuture::await_suspend(std::coroutine_handle<> h) const
{
    if (isDone()) {
        kolven::runtime::Scheduler::instance().microtask([h] { h.resume(); });
        return;
    }
    // The awaiting coroutine lives until it is resumed: the connection ends with the run.
    QObject::connect(&end(), &TickerRunEnd::ended, [h](bool) { h.resume(); });
}

void TickerFuture::finish(Outcome outcome) const
{
    // The first outcome stands, so waiters are told at most once.
    if (isDone())
        return;
    m_state->outcome = outcome;
    if (!m_state->end)
        return;
    // The state is held while it is told: a listener may drop the last copy of the future.
    kolven::runtime::Scheduler::instance().microtask(
        [state = m_state, done = outcome == Outcome::completed] { emit state->end->ended(done); });
}

Ticker::Ticker(TickCallback onTick) : m_onTick(std::move(onTick)) {}

Ticker::~Ticker()
{
    // The booked frame callback captures this, so it has to be cancelled before the ticker goes
    // away.
    unscheduleTick();
    if (m_future)
        m_future->finish(TickerFuture::Outcome::canceled);
}

TickerFuture Ticker::start()
{
    if (m_future) {
        kolven::runtime::logWarning(QStringLiteral("ticker started twice"));
        return *m_future;
    }
    m_future = TickerFuture();
    // A ticker started while muted is active but has nothing booked; setMuted(false) books its
    // first frame.
    if (!m_muted)
        scheduleTick();
    // Started inside a frame's callbacks: time counts from this frame, as if it had ticked at 0.
    const auto phase = FrameClock::instance().phase();
    // In other phases the start time stays empty until tick() fills it. With this frame at 100 ms
    // and the next at 116 ms, the first callback reports 16 ms here rather than 0.
    if (phase == FrameClock::Phase::transient || phase == FrameClock::Phase::midFrame)
        m_startTime = FrameClock::instance().currentFrameTimeStamp();
    return *m_future;
}

void Ticker::stop(bool canceled)
{
    if (!m_future)
        return;
    // The local copy keeps the shared state reachable after the member is cleared, so it can still
    // be settled below.
    TickerFuture future = *m_future;
    m_future.reset();
    m_startTime.reset();
    unscheduleTick();
    future.finish(canceled ? TickerFuture::Outcome::canceled : TickerFuture::Outcome::completed);
}

void Ticker::setMuted(bool muted)
{
    if (!assignIfChanged(m_muted, muted))
        return;
    // The start time is left alone, so time spent muted shows up in the next elapsed value.
    if (muted)
        unscheduleTick();
    else if (isActive() && !isScheduled())
        scheduleTick();
}

void Ticker::tick(Duration timeStamp)
{
    // This booking is used up. Clearing the id first lets isScheduled() tell the truth to code
    // called from m_onTick.
    m_callbackId = 0;
    if (!m_startTime)
        m_startTime = timeStamp;
    m_onTick(timeStamp - *m_startTime);
    // The callback may have stopped, muted or restarted the ticker. After a restart start() has
    // already booked a frame, and a second booking would tick twice per frame.
    if (isTicking() && !isScheduled())
        scheduleTick();
}

void Ticker::scheduleTick()
{
    m_callbackId = FrameClock::instance().scheduleFrameCallback([this](Duration stamp) { tick(stamp); });
}

void Ticker::unscheduleTick()
{
    if (m_callbackId != 0) {
        FrameClock::instance().cancelFrameCallback(m_callbackId);
        m_callbackId = 0;
    }
}

} // namespace vantor_ui
