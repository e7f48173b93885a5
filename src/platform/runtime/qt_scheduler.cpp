#include "platform/runtime/qt_scheduler.h"

#include <QDateTime>
#include <QAbstractEventDispatcher>
#include <QTimer>

namespace kolven::runtime {

QtScheduler::QtScheduler()
{
    m_clock.start();
}

QtScheduler::~QtScheduler()
{
    for (auto& [id, e] : m_timers)
        delete e.timer;
}

Millis QtScheduler::now() const
{
    return m_heldWallClock ? m_heldNow : Millis(m_clock.elapsed());
}

std::int64_t QtScheduler::wallClockMs() const
{
    return m_heldWallClock ? *m_heldWallClock : QDateTime::currentMSecsSinceEpoch();
}

void QtScheduler::holdClocks(std::int64_t wallClockMs)
{
    if (!m_heldWallClock)
        m_heldNow = Millis(m_clock.elapsed());
    m_heldWallClock = wallClockMs;
}

void QtScheduler::advanceHeldClock(Millis step)
{
    if (m_heldWallClock && step.count() > 0)
        m_heldNow += step;
}

TimerId QtScheduler::addTimer(Millis delay, bool repeat, std::function<void()> fn)
{
    const TimerId id = m_next++;
    auto* t = new QTimer(this);
    t->setSingleShot(!repeat);
    t->setTimerType(Qt::PreciseTimer);
    t->setInterval(std::max<qint64>(0, delay.count()));
    m_timers.emplace(id, Entry{t, std::move(fn)});
    connect(t, &QTimer::timeout, this, [this, id, repeat] {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        if (repeat) {
            auto fn = it->second.fn; // the callback may cancel its own timer
            fn();
        } else {
            auto fn = std::move(it->second.fn);
            it->second.timer->deleteLater();
            m_timers.erase(it);
            fn();
        }
        drainMicrotasks();
    });
    t->start();
    return id;
}

TimerId QtScheduler::singleShot(Millis delay, std::function<void()> fn)
{
    return addTimer(delay, false, std::move(fn));
}

TimerId QtScheduler::periodic(Millis interval, std::function<void()> fn)
{
    return addTimer(std::max(interval, Millis(1)), true, std::move(fn));
}

void QtScheduler::cancel(TimerId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    it->second.timer->stop();
    it->second.timer->deleteLater();
    m_timers.erase(it);
}

bool QtScheduler::isActive(TimerId id) const
{
    return m_timers.contains(id);
}

void QtScheduler::microtask(std::function<void()> fn)
{
    m_microtasks.push_back(std::move(fn));
    if (m_holdPosts)
        return;
    if (!m_microtaskPosted) {
        m_microtaskPosted = true;
        // Posted events are delivered before timers on the next turn.
        QMetaObject::invokeMethod(this, [this] { drainMicrotasks(); }, Qt::QueuedConnection);
    }
}

void QtScheduler::drainMicrotasks()
{
    // Microtasks queued while draining run in this same drain: the flag stays up meanwhile, so
    // they post no further turn (each post is a wake-up of the event loop, one per core call).
    struct Lower {
        QtScheduler* self;
        ~Lower()
        {
            self->m_microtaskPosted = false;
            if (!self->m_microtasks.empty()) // a microtask threw: the rest runs on a later turn
                self->microtask([] { });
        }
    } lower{this};
    while (!m_microtasks.empty()) {
        auto fn = std::move(m_microtasks.front());
        m_microtasks.pop_front();
        fn();
    }
}

void QtScheduler::runWorkItem(const std::function<void()>& fn)
{
    if (!m_watchingLoops) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            m_watchingLoops = true;
            // An event loop run inside a work item (a blocking wait) must see the microtasks
            // on its own turns: from its first turn on they ask for turns again.
            auto release = [this] {
                if (!m_holdPosts)
                    return;
                m_holdPosts = false;
                if (!m_microtasks.empty() && !m_microtaskPosted) {
                    m_microtaskPosted = true;
                    QMetaObject::invokeMethod(this, [this] { drainMicrotasks(); }, Qt::QueuedConnection);
                }
            };
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, release);
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, release);
        }
    }
    if (!m_watchingLoops) {
        fn();
        return;
    }
    struct Restore {
        QtScheduler* self;
        bool hold;
        ~Restore()
        {
            self->m_holdPosts = hold;
            // A throwing work item leaves its microtasks to a later turn.
            if (!hold && !self->m_microtasks.empty() && !self->m_microtaskPosted) {
                self->m_microtaskPosted = true;
                QMetaObject::invokeMethod(self, [s = self] { s->drainMicrotasks(); }, Qt::QueuedConnection);
            }
        }
    } restore{this, m_holdPosts};
    m_holdPosts = true;
    fn();
    // Microtasks they queue in turn run in this same drain.
    drainMicrotasks();
}

void QtScheduler::afterFrame(std::function<void()> fn)
{
    m_afterFrame.push_back(std::move(fn));
    if (!m_afterFramePosted) {
        m_afterFramePosted = true;
        QMetaObject::invokeMethod(this, [this] { drainAfterFrame(); }, Qt::QueuedConnection);
    }
}

void QtScheduler::frameProduced()
{
    drainAfterFrame();
}

void QtScheduler::drainAfterFrame()
{
    m_afterFramePosted = false;
    auto batch = std::move(m_afterFrame);
    m_afterFrame.clear();
    for (auto& fn : batch)
        fn();
    drainMicrotasks();
}

} // namespace kolven::runtime
