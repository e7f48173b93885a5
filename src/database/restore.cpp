/*
 * Writes a whole set of records into the database as one unit. The entry point hands the data to
 * the database's write call, whose work fills the tables inside a transaction, either merging with
 * or replacing what is there. The orphan purge comes last, when all tables have their final rows.
 */
#include "database/restore.h"

namespace kolven::database {

void purgeOrphans(sql::Connection& c, sql::UpdateSink& sink)
{
    // The order matters: a rule of a missing profile goes first, and then the disabled_rules rows
    // naming it are found too. Rules with a null profile_id are kept; without the explicit test
    // they would be deleted when profiles is empty, as NULL NOT IN an empty set is true.
    const std::pair<const char*, const char*> deletes[] = {
        {"rules", "DELETE FROM rules WHERE profile_id IS NOT NULL AND profile_id NOT IN (SELECT id FROM profiles)"},
        {"disabled_rules",
         "DELETE FROM disabled_rules WHERE profile_id NOT IN (SELECT id FROM profiles) OR rule_id NOT IN (SELECT id FROM rules)"},
        {"proxy_groups", "DELETE FROM proxy_groups WHERE profile_id NOT IN (SELECT id FROM profiles)"},
        {"proxy_dialers",
         "DELETE FROM proxy_dialers WHERE profile_id NOT IN (SELECT id FROM profiles) OR proxy_id NOT IN (SELECT id FROM custom_proxies)"},
    };
    for (const auto& [table, statement] : deletes)
        if (c.execute(QString::fromLatin1(statement)) > 0)
            sink.add(QString::fromLatin1(table), sql::UpdateKind::remove);
}

void restoreRecords(sql::Connection& c, sql::UpdateSink& sink, const RestoreData& data, bool isOverride)
{
    // SQLite drops the deferral at each commit or rollback, so it has to be set inside this
    // transaction.
    c.transaction([&] {
        // Rows may arrive before the rows they refer to; the keys are checked at the commit.
        c.exec(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        if (isOverride) {
            setAllProfiles(c, sink, data.profiles);
            putAllScripts(c, sink, data.scripts, true);
            setAllRules(c, sink, data.rules, data.disabledRules);
            setAllProxyGroups(c, sink, data.proxyGroups);
            setAllCustomProxies(c, sink, data.customProxies);
            putAllClashProviders(c, sink, data.providers, true);
            setAllProxyDialers(c, sink, data.proxyDialers);
        } else {
            putAllProfiles(c, sink, data.profiles);
            putAllScripts(c, sink, data.scripts, false);
            putAllRules(c, sink, data.rules, data.disabledRules);
            putAllProxyGroups(c, sink, data.proxyGroups);
            putAllCustomProxies(c, sink, data.customProxies);
            putAllClashProviders(c, sink, data.providers, false);
            putAllProxyDialers(c, sink, data.proxyDialers);
        }
        putAllMitmModules(c, sink, data.mitmModules, isOverride);
        // Must stay inside the transaction: it removes rows without a parent before the commit
        // checks the deferred keys.
        purgeOrphans(c, sink);
    });
}

QCoro::Task<void> restore(AppDatabase& database, RestoreData data, bool isOverride)
{
    // Applies to an override as well: empty data leaves the tables as they are instead of clearing
    // them.
    if (data.empty())
        co_return;
    auto t = database.sql().write(
        [data = std::move(data), isOverride](sql::Connection& c, sql::UpdateSink& sink) { restoreRecords(c, sink, data, isOverride); });
    co_await std::move(t);
}

} // namespace kolven::database
