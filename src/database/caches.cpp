/*
 * Wraps the icon history and IP quality queries in asynchronous reads and writes on the
 * application's database. Each function copies its arguments into the closure, because the
 * statement may run after the caller's references are gone.
 */
#include "database/caches.h"

#include "platform/runtime/scheduler.h"

namespace kolven::database {

namespace {
std::int64_t nowMs()
{
    return runtime::Scheduler::instance().wallClockMs();
}
} // namespace

QCoro::Task<void> recordIcon(AppDatabase& database, const QString& url)
{
    // The time is taken when the function is called, not when the write gets its turn.
    return database.sql().write([url, now = nowMs()](sql::Connection& c, sql::UpdateSink& s) { putIconRecord(c, s, url, now); });
}

QCoro::Task<std::vector<IconRecord>> iconHistory(AppDatabase& database)
{
    return database.sql().read([](sql::Connection& c) { return queryIconRecords(c); });
}

QCoro::Task<void> forgetIcon(AppDatabase& database, const QString& url)
{
    return database.sql().write([url](sql::Connection& c, sql::UpdateSink& s) { deleteIconRecord(c, s, url); });
}

QCoro::Task<std::optional<IpQualityRecord>> cachedIpQuality(AppDatabase& database, const QString& ip,
                                                            std::chrono::milliseconds maxAge)
{
    // Age is judged against the moment of the call, so time spent waiting for the database does
    // not count.
    return database.sql().read([ip, maxAge, now = nowMs()](sql::Connection& c) { return freshIpQuality(c, ip, maxAge, now); });
}

QCoro::Task<void> storeIpQuality(AppDatabase& database, const models::IpQuality& quality, const QDateTime& checkedAt,
                                 std::chrono::milliseconds maxAge)
{
    // checkedAt is the time of the check itself, while now is the time of storing. Both are passed
    // on.
    return database.sql().write([quality, checkedAt, maxAge, now = nowMs()](sql::Connection& c, sql::UpdateSink& s) {
        putIpQuality(c, s, quality, checkedAt, maxAge, now);
    });
}

} // namespace kolven::database
