#include "providers/icon_history.h"

#include "database/caches.h"
#include "providers/setup_state.h"

namespace kolven::providers {

QCoro::Task<QStringList> recentIconUrls(reactive::ProviderContainer& container)
{
    db::AppDatabase* database = container.read(appDatabaseProvider);
    const std::vector<db::IconRecord> records = co_await db::iconHistory(*database);
    QStringList out;
    out.reserve(qsizetype(records.size()));
    for (const db::IconRecord& r : records)
        out << r.url;
    co_return out;
}

QCoro::Task<void> forgetRecentIcon(reactive::ProviderContainer& container, QString url)
{
    db::AppDatabase* database = container.read(appDatabaseProvider);
    co_await db::forgetIcon(*database, url);
}

} // namespace kolven::providers
