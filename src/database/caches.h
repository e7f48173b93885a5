#pragma once

#include "database/app_database.h"
#include "database/icon_rows.h"

namespace kolven::database {

// The icon history and the IP-quality cache of a database, for the icon picker and the address
// probes. The current time is taken at the call, from the scheduler's wall clock.

QCoro::Task<void> recordIcon(AppDatabase& database, const QString& url);
// Most recently used first.
QCoro::Task<std::vector<IconRecord>> iconHistory(AppDatabase& database);
QCoro::Task<void> forgetIcon(AppDatabase& database, const QString& url);

// The result cached for the address when it was checked within maxAge.
QCoro::Task<std::optional<IpQualityRecord>> cachedIpQuality(AppDatabase& database, const QString& ip,
                                                            std::chrono::milliseconds maxAge);
// Stores the result, dropping every cached result older than maxAge (or dated in the future).
QCoro::Task<void> storeIpQuality(AppDatabase& database, const models::IpQuality& quality, const QDateTime& checkedAt,
                                 std::chrono::milliseconds maxAge);

} // namespace kolven::database
