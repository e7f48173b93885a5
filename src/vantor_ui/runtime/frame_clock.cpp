/*
 * Runs the callbacks of one frame in phase order, on demand. Registering a one-shot, end-of-frame
 * or post-frame callback marks a frame as wanted and, when idle, asks the active driver, which
 * later calls handleFrame. A request made while a frame runs is only recorded, and the driver is
 * asked once that frame is over. Raw driver time becomes frame time through an epoch start and the
 * dilation. The scheduler driver sets a timer per frame, while ManualFrameDriver calls handleFrame
 * directly.
 */
#include "vantor_ui/runtime/frame_clock.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/qt_scheduler.h"
#include "platform/runtime/scheduler.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace rt = kolven::runtime;

namespace {

Duration intervalForRate(double rate)
{
    // The negated comparison also catches NaN, which would pass a plain rate <= 0 test.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return Duration::zero();
    // Truncates to whole microseconds: 60 Hz gives 16,666 and 144 Hz gives 6,944.
    return Duration(static_cast<std::int64_t>(1'000'000.0 / rate));
}

// Frames at the primary screen's refresh rate, timed by the runtime scheduler so that a fake
// clock drives them in tests too.
class SchedulerFrameDriver final : public FrameDriver {
public:
    void requestFrame() override
    {
        rt::Scheduler& s = rt::Scheduler::instance();
        // A timer counts as pending only on the scheduler that issued it; after the scheduler is
        // replaced, its id means nothing and a new timer is set.
        if (m_owner == &s && s.isActive(m_timer))
            return;
        const Duration now = std::chrono::duration_cast<Duration>(s.now());
        Duration interval = Duration(16'666);
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (QScreen* screen = app->primaryScreen()) {
                const Duration d = intervalForRate(screen->refreshRate());
                if (d > Duration::zero())
                    interval = d;
            }
        }
        // With the last frame at 100,000, an interval of 16,666 and now at 105,000, the wait is
        // 11,666. The first frame doesn't wait.
        Duration wait = m_hasLast ? m_last + interval - now : Duration::zero();
        // Clamped both ways: a clock that went back (a new fake scheduler) must not stall frames.
        wait = std::clamp(wait, Duration::zero(), interval);
        m_owner = &s;
        // Adding 999 before the truncating cast rounds up to whole milliseconds: 11,666 becomes 12
        // and zero stays 0.
        m_timer = s.singleShot(std::chrono::duration_cast<rt::Millis>(wait + Duration(999)), [this] {
            // Cleared before handleFrame, which may request the next frame; that request must not
            // mistake this fired timer for a pending one.
            m_owner = nullptr;
            m_timer = 0;
            const Duration stamp = std::chrono::duration_cast<Duration>(rt::Scheduler::instance().now());
            m_last = stamp;
            m_hasLast = true;
            FrameClock::instance().handleFrame(stamp);
        });
    }

    void reset() override
    {
        m_owner = nullptr;
        m_timer = 0;
        m_hasLast = false;
    }

private:
    rt::Scheduler* m_owner = nullptr; // compared, never dereferenced
    rt::TimerId m_timer = 0;
    Duration m_last{0};
    bool m_hasLast = false;
};

// Tells the runtime scheduler that a frame was produced, so its after-frame callbacks run.
void frameProduced()
{
    rt::Scheduler& s = rt::Scheduler::instance();
    if (auto* fake = dynamic_cast<rt::FakeScheduler*>(&s))
        fake->produceFrame();
    else if (auto* qt = dynamic_cast<rt::QtScheduler*>(&s))
        qt->frameProduced();
}

} // namespace

FrameClock& FrameClock::instance()
{
    static FrameClock* clock = new FrameClock(); // lives for the process
    return *clock;
}

FrameClock::FrameClock() : m_productionDriver(new SchedulerFrameDriver())
{
    // The policy's signal also fires when animations are switched on or off, so the handler
    // compares the factor. resetEpoch must run while m_dilation still holds the old factor,
    // because it converts the time elapsed so far with it.
    m_dilation = MotionPolicy::instance().timeDilation();
    QObject::connect(&MotionPolicy::instance(), &MotionPolicy::changed, &MotionPolicy::instance(), [this] {
        if (MotionPolicy::instance().timeDilation() != m_dilation) {
            resetEpoch();
            m_dilation = MotionPolicy::instance().timeDilation();
        }
    });
}

FrameDriver& FrameClock::driver()
{
    return m_driver ? *m_driver : *m_productionDriver;
}

FrameDriver* FrameClock::setDriver(FrameDriver* driver)
{
    FrameDriver* previous = m_driver;
    m_driver = driver;
    // The pending request went to the old driver, so it is repeated to the new one. During a
    // frame, the end of handleFrame does this instead.
    if (m_frameRequested && m_phase == Phase::idle)
        this->driver().requestFrame();
    return previous;
}

void FrameClock::resetForTesting()
{
    // The installed driver, the dilation, the frame count and m_nextId are kept, so an id from
    // before the reset never matches a later callback.
    m_productionDriver->reset();
    m_transient.clear();
    m_persistent.clear();
    m_endOfFrame.clear();
    m_postFrame.clear();
    m_removedDuringFrame.clear();
    m_frameRequested = false;
    m_explicitRequest = false;
    m_firstRawInEpoch.reset();
    m_epochStart = Duration::zero();
    m_currentTimeStamp = Duration::zero();
    m_lastRawTimeStamp = Duration::zero();
}

FrameClock::CallbackId FrameClock::scheduleFrameCallback(FrameCallback fn)
{
    // Ids only grow and the map is ordered by id, so callbacks run in the order they were
    // registered.
    const CallbackId id = m_nextId++;
    m_transient.emplace(id, std::move(fn));
    requestFrame();
    return id;
}

void FrameClock::cancelFrameCallback(CallbackId id)
{
    m_transient.erase(id);
    // handleFrame has moved the map into a local by now, so the erase can't reach a callback of
    // this frame; the recorded id makes the loop skip it.
    if (m_phase == Phase::transient)
        m_removedDuringFrame.insert(id);
    // Nothing left to run: the pending frame is no longer wanted (a driver's timer may still
    // fire; that frame is then empty).
    if (m_phase == Phase::idle && m_transient.empty() && m_endOfFrame.empty() && m_postFrame.empty() &&
        !m_explicitRequest)
        m_frameRequested = false;
}

FrameClock::CallbackId FrameClock::addPersistentFrameCallback(FrameCallback fn)
{
    const CallbackId id = m_nextId++;
    m_persistent.emplace(id, std::move(fn));
    return id;
}

void FrameClock::removePersistentFrameCallback(CallbackId id)
{
    m_persistent.erase(id);
}

void FrameClock::addEndOfFrameCallback(std::function<void()> fn)
{
    m_endOfFrame.push_back(std::move(fn));
    // In the transient and mid-frame phases the running frame will still drain this queue. By the
    // post-frame phase that has happened, so another frame is needed.
    if (m_phase == Phase::idle || m_phase == Phase::postFrame)
        requestFrame();
}

void FrameClock::addPostFrameCallback(std::function<void()> fn)
{
    m_postFrame.push_back(std::move(fn));
    if (m_phase == Phase::idle || m_phase == Phase::postFrame)
        requestFrame();
}

void FrameClock::scheduleFrame()
{
    // Keeps cancelFrameCallback from withdrawing the frame when the last callback goes.
    m_explicitRequest = true;
    requestFrame();
}

void FrameClock::requestFrame()
{
    if (m_frameRequested)
        return;
    m_frameRequested = true;
    if (m_phase == Phase::idle)
        driver().requestFrame();
}

Duration FrameClock::adjustForEpoch(Duration raw) const
{
    // With dilation 2, epoch start 0 and a first raw stamp of 1,000,000, a raw stamp of 1,500,000
    // gives 500,000 / 2 = 250,000.
    const Duration sinceEpoch = m_firstRawInEpoch ? raw - *m_firstRawInEpoch : Duration::zero();
    const auto scaled = static_cast<std::int64_t>(std::llround(static_cast<double>(sinceEpoch.count()) / m_dilation));
    return Duration(scaled) + m_epochStart;
}

void FrameClock::resetEpoch()
{
    // Frame time carries on from the last frame without a jump. If that was 250,000, the next
    // frame opens the new epoch and is stamped 250,000 too, and later ones advance at the new
    // rate.
    m_epochStart = adjustForEpoch(m_lastRawTimeStamp);
    m_firstRawInEpoch.reset();
}

void FrameClock::handleFrame(Duration rawTimeStamp)
{
    if (m_phase != Phase::idle)
        return; // a driver re-entered; the running frame covers it
    // Cleared before any callback runs, so that requests made during this frame count towards the
    // next one.
    m_frameRequested = false;
    m_explicitRequest = false;
    if (!m_firstRawInEpoch)
        m_firstRawInEpoch = rawTimeStamp;
    m_lastRawTimeStamp = rawTimeStamp;
    m_currentTimeStamp = adjustForEpoch(rawTimeStamp);

    m_phase = Phase::transient;
    // Moved out so that a callback scheduling itself again lands in the next frame rather than in
    // this loop.
    auto transient = std::move(m_transient);
    m_transient.clear();
    m_removedDuringFrame.clear();
    for (auto& [id, fn] : transient) {
        if (!m_removedDuringFrame.contains(id))
            fn(m_currentTimeStamp);
    }
    m_removedDuringFrame.clear();

    m_phase = Phase::midFrame;
    // Copy the ids: a persistent callback may remove itself or others.
    std::vector<CallbackId> persistentIds;
    for (const auto& [id, fn] : m_persistent)
        persistentIds.push_back(id);
    for (CallbackId id : persistentIds) {
        // Looked up again because an earlier callback may have removed it. Callbacks added during
        // this loop first run in the next frame.
        auto it = m_persistent.find(id);
        if (it != m_persistent.end()) {
            // The copy keeps the function alive if it removes its own entry while running.
            auto fn = it->second;
            fn(m_currentTimeStamp);
        }
    }
    // End-of-frame callbacks added while these run still belong to this frame.
    while (!m_endOfFrame.empty()) {
        auto batch = std::move(m_endOfFrame);
        m_endOfFrame.clear();
        for (auto& fn : batch)
            fn();
    }

    m_phase = Phase::postFrame;
    // A post-frame callback queued by one of these waits for the next frame.
    auto post = std::move(m_postFrame);
    m_postFrame.clear();
    for (auto& fn : post)
        fn();

    // Idle before frameProduced, so a request from an after-frame callback reaches the driver at
    // once. The check below may then ask a second time, which the scheduler driver ignores while
    // its timer is active.
    m_phase = Phase::idle;
    ++m_frameCount;
    frameProduced();
    if (m_frameRequested)
        driver().requestFrame();
}

ManualFrameDriver::ManualFrameDriver(Duration interval) : m_interval(interval)
{
    // Resetting before the switch leaves no pending request for setDriver to pass on; the
    // destructor keeps the same order. Nested drivers must end in reverse order, since each
    // restores the one it found.
    FrameClock::instance().resetForTesting();
    m_previous = FrameClock::instance().setDriver(this);
}

ManualFrameDriver::~ManualFrameDriver()
{
    FrameClock::instance().resetForTesting();
    FrameClock::instance().setDriver(m_previous);
}

void ManualFrameDriver::pump(Duration step)
{
    // The first pump after construction only opens the epoch: two default pumps at dilation 1 have
    // raw times 16,666 and 33,332 but frame stamps 0 and 16,666.
    m_now += step;
    FrameClock::instance().handleFrame(m_now);
}

void ManualFrameDriver::pumpFrames(int count)
{
    for (int i = 0; i < count; ++i)
        pump();
}

int ManualFrameDriver::pumpUntilIdle(int maxFrames)
{
    int frames = 0;
    // The cap ends the loop when callbacks keep requesting frames.
    while (FrameClock::instance().hasScheduledFrame() && frames < maxFrames) {
        pump();
        ++frames;
    }
    return frames;
}

Duration frameIntervalOf(const QWidget* widget)
{
    if (!widget)
        return Duration::zero();
    const QScreen* screen = widget->screen();
    if (!screen)
        return Duration::zero();
    return intervalForRate(screen->refreshRate());
}

void postAfterFrame(std::function<void()> fn)
{
    FrameClock::instance().addPostFrameCallback(std::move(fn));
}

} // namespace vantor_ui
