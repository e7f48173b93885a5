#include "util/debouncer.h"

#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/common_print.h"
#include "util/message_exception.h"

namespace kolven::util {

namespace {
void reportFailure(const QString& tag, std::exception_ptr e)
{
    // No portable stack traces; the error text names the failure.
    runtime::logWarning(QStringLiteral("Scheduled task %1 failed: %2, ").arg(tag, runtime::errorText(e)));
}

QCoro::Task<void> watchTask(QString tag, QCoro::Task<void> task)
{
    try {
        co_await runtime::follow(std::move(task));
    } catch (const runtime::TaskDropped&) {
        // Its owner went meanwhile: nothing failed.
    } catch (...) {
        reportFailure(tag, std::current_exception());
    }
}
} // namespace

void applyAndReport(const QString& tag, const ScheduledFn& fn)
{
    try {
        if (const auto* plain = std::get_if<std::function<void()>>(&fn)) {
            if (*plain)
                (*plain)();
        } else if (const auto* async = std::get_if<std::function<QCoro::Task<void>()>>(&fn)) {
            if (*async)
                watchTask(tag, (*async)()); // eager: runs to its first suspension, then detaches
        }
    } catch (...) {
        reportFailure(tag, std::current_exception());
    }
}

Debouncer& Debouncer::instance()
{
    static Debouncer* d = new Debouncer();
    return *d;
}

void Debouncer::call(const QString& tag, ScheduledFn fn, runtime::Millis duration)
{
    auto& sched = runtime::Scheduler::instance();
    if (auto it = m_pending.find(tag); it != m_pending.end()) {
        sched.cancel(it->timer);
        m_pending.erase(it);
    }
    const auto timer = sched.singleShot(duration, [this, tag] {
        auto it = m_pending.find(tag);
        if (it == m_pending.end())
            return;
        ScheduledFn run = std::move(it->fn);
        m_pending.erase(it);
        applyAndReport(tag, run);
    });
    m_pending.insert(tag, Pending{timer, std::move(fn)});
}

void Debouncer::cancel(const QString& tag)
{
    if (auto it = m_pending.find(tag); it != m_pending.end()) {
        runtime::Scheduler::instance().cancel(it->timer);
        m_pending.erase(it);
    }
}

Throttler& Throttler::instance()
{
    static Throttler* t = new Throttler();
    return *t;
}

bool Throttler::call(const QString& tag, ScheduledFn fn, runtime::Millis window, bool fire)
{
    if (m_windows.contains(tag))
        return true;
    auto& sched = runtime::Scheduler::instance();
    if (fire) {
        applyAndReport(tag, fn);
        m_windows.insert(tag, sched.singleShot(window, [this, tag] { m_windows.remove(tag); }));
    } else {
        // The window stays open while its call runs, so a call of the same tag made from within
        // the function is dropped like any other call inside the window.
        m_windows.insert(tag, sched.singleShot(window, [this, tag, fn = std::move(fn)] {
            applyAndReport(tag, fn);
            m_windows.remove(tag);
        }));
    }
    return false;
}

void runAfterFrame(std::function<void()> fn)
{
    runtime::Scheduler::instance().afterFrame(std::move(fn));
}

} // namespace kolven::util
