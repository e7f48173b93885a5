#pragma once

#include "platform/runtime/scheduler.h"

#include <QDateTime>

namespace kolven::runtime {

// The wall clock as a date, read from the scheduler's clock: code that stamps or compares dates
// runs on the fake clock in tests like everything else that is timed.
[[nodiscard]] inline QDateTime currentDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(Scheduler::instance().wallClockMs());
}

[[nodiscard]] inline QDateTime currentDateTimeUtc()
{
    return QDateTime::fromMSecsSinceEpoch(Scheduler::instance().wallClockMs(), Qt::UTC);
}

} // namespace kolven::runtime
