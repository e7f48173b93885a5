#pragma once

#include "database/row_helpers.h"

#include "models/managed_resources.h"

namespace kolven::database {

inline const QString kScripts = QStringLiteral("scripts");
inline const QString kClashProviders = QStringLiteral("clash_providers");
inline const QString kMitmModules = QStringLiteral("mitm_modules");

// Rows of the managed resources: scripts, rule providers and MITM modules. Times are whole
// seconds since the epoch.
[[nodiscard]] models::Script scriptFromRow(const sql::Row& row);
[[nodiscard]] Columns scriptColumns(const models::Script& script);
[[nodiscard]] models::ClashProvider clashProviderFromRow(const sql::Row& row);
// Stored as a rule provider (kind "rule").
[[nodiscard]] Columns clashProviderColumns(const models::ClashProvider& provider);
[[nodiscard]] models::MitmModule mitmModuleFromRow(const sql::Row& row);
[[nodiscard]] Columns mitmModuleColumns(const models::MitmModule& module);

// Lists ordered by "order" (numbered first), then id; unreadable rows skipped and logged.
[[nodiscard]] std::vector<models::Script> queryScripts(sql::Connection& c);
[[nodiscard]] std::optional<models::Script> getScript(sql::Connection& c, qint64 id);
[[nodiscard]] std::vector<models::ClashProvider> queryClashProviders(sql::Connection& c);
[[nodiscard]] std::vector<models::MitmModule> queryMitmModules(sql::Connection& c);

// Merging writes upsert; replacing writes leave exactly the given rows.
void putAllScripts(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Script>& list, bool replace);
void putAllClashProviders(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ClashProvider>& list, bool replace);
void putAllMitmModules(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::MitmModule>& list, bool replace);

} // namespace kolven::database
