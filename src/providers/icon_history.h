#pragma once

// The icons groups were saved with, as the icon picker offers them again (addresses only, the
// most recently used first), and the icon sets they come from, reached through the state layer.

#include "database/caches.h"
#include "database/resource_notifiers.h"
#include "platform/reactive/provider_container.h"
#include "providers/setup_state.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kolven::providers {

using database::iconSetsProvider;

[[nodiscard]] inline QCoro::Task<QStringList> recentIconUrls(reactive::ProviderContainer& container)
{
    database::AppDatabase* database = container.read(appDatabaseProvider);
    const std::vector<database::IconRecord> records = co_await database::iconHistory(*database);
    QStringList out;
    out.reserve(qsizetype(records.size()));
    for (const database::IconRecord& r : records)
        out << r.url;
    co_return out;
}

// Forgets one address; the others stay.
[[nodiscard]] inline QCoro::Task<void> forgetRecentIcon(reactive::ProviderContainer& container, QString url)
{
    database::AppDatabase* database = container.read(appDatabaseProvider);
    co_await database::forgetIcon(*database, url);
}

} // namespace kolven::providers
