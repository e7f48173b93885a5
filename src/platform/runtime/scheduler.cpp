#include "platform/runtime/scheduler.h"

#include "platform/runtime/qt_scheduler.h"

namespace kolven::runtime {

namespace {
Scheduler* g_current = nullptr;

Scheduler& realScheduler()
{
    static QtScheduler* s = new QtScheduler(); // lives for the process; timers die with it
    return *s;
}
} // namespace

Scheduler& Scheduler::instance()
{
    return g_current ? *g_current : realScheduler();
}

Scheduler* Scheduler::setInstance(Scheduler* s)
{
    Scheduler* prev = g_current;
    g_current = s;
    return prev;
}

} // namespace kolven::runtime
