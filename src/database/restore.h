#pragma once

#include "database/app_database.h"
#include "database/custom_proxy_rows.h"
#include "database/daos.h"
#include "database/resource_rows.h"

namespace kolven::database {

struct RestoreData {
    std::vector<models::Profile> profiles;
    std::vector<models::Rule> rules;
    std::vector<models::DisabledRule> disabledRules;
    std::vector<models::ProxyGroup> proxyGroups;
    std::vector<models::Script> scripts;
    std::vector<models::ClashProvider> providers;
    std::vector<models::MitmModule> mitmModules;
    std::vector<models::CustomProxy> customProxies;
    std::vector<models::ProxyDialer> proxyDialers;

    [[nodiscard]] bool empty() const
    {
        return profiles.empty() && rules.empty() && disabledRules.empty() && proxyGroups.empty() && scripts.empty()
            && providers.empty() && mitmModules.empty() && customProxies.empty() && proxyDialers.empty();
    }
};

// Writes the records in one transaction, merged (put-all) or replacing (set-all), then deletes
// every row left without the row it depends on. All or nothing; nothing at all for empty lists.
void restoreRecords(sql::Connection& c, sql::UpdateSink& sink, const RestoreData& data, bool isOverride);
QCoro::Task<void> restore(AppDatabase& database, RestoreData data, bool isOverride = false);

void purgeOrphans(sql::Connection& c, sql::UpdateSink& sink);

} // namespace kolven::database
