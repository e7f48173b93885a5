#include "database/upgrade_steps.h"

#include "database/converters.h"
#include "database/schema.h"
#include "platform/sql/connection.h"

#include "platform/runtime/common_print.h"
#include "util/indexing.h"
#include "models/rule.h"

#include <sqlite3.h>

#include <optional>

namespace kolven::database {

namespace {
// Quotes an identifier for SQL by doubling inner quotes, so a"b becomes "a""b". Names cannot be
// bound as parameters, which is why they go through here.
QString q(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The reference points into t, so t must outlive it. An unknown name throws, since a step that
// asks for it disagrees with the schema.
const ColumnSpec& columnOf(const TableSpec& t, const QString& name)
{
    for (const auto& c : t.columns)
        if (c.name == name)
            return c;
    throw std::invalid_argument("no column " + name.toStdString() + " in " + t.name.toStdString());
}

std::int64_t pragmaInt(sql::Connection& c, const QString& pragma)
{
    const auto v = c.scalar(QStringLiteral("PRAGMA ") + pragma);
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    return 0;
}

bool tableExists(sql::Connection& c, const QString& table)
{
    return !columnsOf(c, table).empty();
}

// An integer becomes its decimal text, since SQLite may hold a number where text is expected;
// NULL, reals and blobs give nullopt.
std::optional<QString> textOrNull(const sql::Value& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return QString::number(*i);
    return std::nullopt;
}

// A version-1 rule of a type this build does not know cannot become a rule, and one unreadable
// row must not make the file unopenable. It is kept whole: its type under the name a member of
// that type would have ("USER_AGENT") and the rest of the line as its content. The rule reads
// skip such a row and the list writes leave it in place, so nothing of it is lost.
void keepUnknownV1Rule(sql::Connection& c, std::int64_t id, const QString& value)
{
    // "user-agent, curl*,DIRECT" gives the type USER_AGENT and the content "curl*,DIRECT": only
    // the first comma splits. A line without a comma is all type and has no content.
    const QString type = value.section(QLatin1Char(','), 0, 0).trimmed().toUpper().replace(QLatin1Char('-'), QLatin1Char('_'));
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    const std::optional<QString> rest = comma < 0 ? std::nullopt : std::optional<QString>(value.mid(comma + 1).trimmed());
    c.execute(QStringLiteral("UPDATE rules SET rule_action = ?, content = ? WHERE id = ?"), {type, optText(rest), id});
    runtime::logWarning(QStringLiteral("Kept rule %1 of unknown type as it was: %2").arg(id).arg(value));
}

// Version 1 kept each rule as one text; the mapping's order keys are renewed in any case.
void migrateV1Rules(sql::Connection& c)
{
    // The value column marks the version 1 layout. The NOT NULL columns carry a default because
    // SQLite refuses to add them to a table without one.
    if (columnsOf(c, QStringLiteral("rules")).count(QStringLiteral("value"))) {
        for (const char* s : {"ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT \"\"",
                              "ALTER TABLE rules ADD COLUMN content TEXT", "ALTER TABLE rules ADD COLUMN rule_target TEXT",
                              "ALTER TABLE rules ADD COLUMN rule_provider TEXT", "ALTER TABLE rules ADD COLUMN sub_rule TEXT",
                              "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
                              "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0"})
            c.exec(QString::fromLatin1(s));
        for (const auto& row : c.query(QStringLiteral("SELECT id, value FROM rules"))) {
            const auto id = std::get<std::int64_t>(row.at(0));
            // A NULL value is parsed as empty text instead of stopping the upgrade.
            const QString value = textOrNull(row.at(1)).value_or(QString());
            const auto rule = models::Rule::tryParse(value, id);
            if (!rule) {
                keepUnknownV1Rule(c, id, value);
                continue;
            }
            c.execute(QStringLiteral("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, "
                                     "sub_rule = ?, no_resolve = ?, src = ? WHERE id = ?"),
                      {models::ruleActionName(rule->ruleAction), optText(rule->content), optText(rule->ruleTarget),
                       optText(rule->ruleProvider), optText(rule->subRule), std::int64_t(rule->noResolve ? 1 : 0),
                       std::int64_t(rule->src ? 1 : 0), id});
        }
        // Dropped last, since the loop above still reads the rule text from it.
        c.exec(QStringLiteral("ALTER TABLE rules DROP COLUMN value"));
    }
    // Key i goes to row i of this order: within a scene the highest old number comes first, so old
    // numbers 3, 2, 1 take keys 0, 1, 2. Equal numbers are settled by the higher id.
    const auto rows = c.query(QStringLiteral("SELECT id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC"));
    const auto keys = util::indexing().generateNKeys(int(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        c.execute(QStringLiteral("UPDATE profile_rule_mapping SET \"order\" = ? WHERE id = ?"), {keys[qsizetype(i)], rows[i].at(0)});
}

void renameColumnIfPresent(sql::Connection& c)
{
    // Must run before migrateToCustomProfiles, which reads the column under its new name.
    if (columnsOf(c, QStringLiteral("profiles")).count(QStringLiteral("overwrite_type")))
        c.exec(QStringLiteral("ALTER TABLE \"profiles\" RENAME COLUMN \"overwrite_type\" TO \"extend_type\";"));
}

// Custom proxies became application-wide: those of a profile go.
void dropProfileCustomProxies(sql::Connection& c)
{
    // Without profile_id the table is already application-wide, as when an earlier step has just
    // created it, and its rows stay untouched.
    const auto columns = columnsOf(c, QStringLiteral("custom_proxies"));
    if (!columns.count(QStringLiteral("profile_id")))
        return;
    // Goes before the rebuild, while profile_id can still tell the rows apart.
    c.exec(QStringLiteral("DELETE FROM custom_proxies WHERE profile_id IS NOT NULL"));
    // rebuildTable saves the statements of the table's indexes and runs them again, so this one
    // has to be gone before it starts.
    c.exec(QStringLiteral("DROP INDEX IF EXISTS idx_custom_proxies_profile_order"));
    std::set<QString> added;
    // The present definition already has empty_options, which a later step adds to newer files.
    // Where the old table lacks it, it must be named as new, or the copy would select a column
    // that is not there.
    if (!columns.count(QStringLiteral("empty_options")))
        added.insert(QStringLiteral("empty_options"));
    rebuildTable(c, customProxiesTable(), {}, added);
}

void migrateToCustomProfiles(sql::Connection& c)
{
    // Columns the old table lacks are passed as new and take their defaults. The type column is
    // left out of that set because its fill expression supplies it: an empty url gives 'file', any
    // other 'url', and so does NULL, as the comparison is then not true.
    const auto profileColumns = columnsOf(c, QStringLiteral("profiles"));
    if (!profileColumns.count(QStringLiteral("type"))) {
        std::set<QString> added;
        for (const auto& col : profilesTable().columns)
            if (!profileColumns.count(col.name) && col.name != QLatin1String("type"))
                added.insert(col.name);
        rebuildTable(c, profilesTable(), {{QStringLiteral("type"), QStringLiteral("CASE WHEN url = '' THEN 'file' ELSE 'url' END")}},
                     added);
    }
    // The ids are collected before the UPDATE, after which these profiles could no longer be told
    // from those that were standard all along.
    std::set<std::int64_t> converted;
    for (const auto& r : c.query(QStringLiteral("SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script')")))
        converted.insert(std::get<std::int64_t>(r.at(0)));
    c.exec(QStringLiteral("UPDATE profiles SET extend_type = 'standard', match_target = NULL WHERE extend_type NOT IN ('standard', 'script')"));
    // With no mapping there are no owners to work out, and the replacement of the tables below is
    // skipped as well.
    if (!tableExists(c, QStringLiteral("profile_rule_mapping")))
        return;

    std::set<std::int64_t> profiles;
    for (const auto& r : c.query(QStringLiteral("SELECT id FROM profiles")))
        profiles.insert(std::get<std::int64_t>(r.at(0)));
    // Held in memory because the table is dropped before the rows are written back.
    std::vector<sql::Row> oldRules;
    if (tableExists(c, QStringLiteral("rules")))
        oldRules = c.query(QStringLiteral("SELECT id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src FROM rules"));
    // The expression profile_id IS NOT NULL is 0 for application-wide rows, so they come first.
    // Together with try_emplace below, a rule linked both application-wide and to profile 2 stays
    // application-wide, and of several links of one kind the lowest order wins.
    const auto mapping = c.query(
        QStringLiteral("SELECT profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping ORDER BY profile_id IS NOT NULL, \"order\""));

    struct Owner {
        std::optional<std::int64_t> profileId;
        sql::Value order;
    };
    // A rule now has a single owner, or none for an application-wide one. A rule missing from this
    // map is not carried over.
    std::map<std::int64_t, Owner> owners;
    std::vector<std::pair<std::int64_t, std::int64_t>> disabled;
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    // Keeps the first of equal pairs, so that no pair is inserted twice into disabled_rules.
    auto disable = [&](std::int64_t profile, std::int64_t rule) {
        if (seen.insert({profile, rule}).second)
            disabled.emplace_back(profile, rule);
    };
    for (const auto& row : mapping) {
        const auto* profile = std::get_if<std::int64_t>(&row.at(0));
        const auto ruleId = std::get<std::int64_t>(row.at(1));
        const auto scene = textOrNull(row.at(2));
        // Links of a profile that no longer exists are dropped.
        if (profile && !profiles.count(*profile))
            continue;
        if (!profile) {
            if (!scene)
                owners.try_emplace(ruleId, Owner{std::nullopt, row.at(3)});
            continue;
        }
        // Rules added to a converted profile get no owner here, so they vanish unless they are
        // application-wide too.
        if (scene == QLatin1String("added") && !converted.count(*profile))
            owners.try_emplace(ruleId, Owner{*profile, row.at(3)});
        else if (scene == QLatin1String("disabled"))
            disable(*profile, ruleId);
    }
    // A converted profile ends with each application-wide rule disabled: with profile 7 converted
    // and rules 1 and 2 application-wide, the pairs (7, 1) and (7, 2) are added if not already
    // there.
    for (const auto& [ruleId, owner] : owners)
        if (!owner.profileId)
            for (auto p : converted)
                disable(p, ruleId);

    // The mapping goes before the rules it refers to. Only the rules were read beforehand, so
    // proxy_dialers and proxy_groups start again empty.
    for (const char* t : {"profile_rule_mapping", "rules", "proxy_dialers", "proxy_groups"})
        c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(t));
    for (const TableSpec* t : {&rulesTable(), &disabledRulesTable(), &proxyGroupsTable(), &proxyDialersTable()})
        c.exec(t->createStatement());
    // Dropping a table takes its indexes along. The statements come from the schema's own list,
    // which keeps upgraded and new files alike; a renamed index must be renamed here too.
    for (const auto& e : allSchemaEntities())
        if (e.name == QLatin1String("idx_rule_target") || e.name == QLatin1String("idx_rules_profile_order")
            || e.name == QLatin1String("idx_proxy_groups_profile_order"))
            c.exec(e.statement);

    std::set<std::int64_t> inserted;
    for (const auto& r : oldRules) {
        const auto id = std::get<std::int64_t>(r.at(0));
        const auto it = owners.find(id);
        if (it == owners.end())
            continue;
        inserted.insert(id);
        c.execute(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action, content, rule_target, rule_provider, sub_rule, "
                                 "no_resolve, src, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, it->second.profileId ? sql::Value(*it->second.profileId) : sql::null(), r.at(1), r.at(2), r.at(3), r.at(4),
                   r.at(5), r.at(6), r.at(7), it->second.order});
    }
    // The mapping may name a rule that was not carried over, and a row for it would point at
    // nothing.
    for (const auto& [profile, rule] : disabled)
        if (inserted.count(rule))
            c.execute(QStringLiteral("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (?, ?)"), {profile, rule});
}

void moveGroupOptionsToDefinition(sql::Connection& c)
{
    // An empty set means there is no table. A definition column means the options have moved
    // already, as when migrateToCustomProfiles has just made the table anew.
    const auto columns = columnsOf(c, QStringLiteral("proxy_groups"));
    if (columns.empty() || columns.count(QStringLiteral("definition")))
        return;
    // Read with the old columns before the rebuild, which copies only those of the present
    // definition.
    const auto rows = c.query(QStringLiteral("SELECT * FROM proxy_groups"));
    rebuildTable(c, proxyGroupsTable(), {}, {QStringLiteral("definition")});
    static const std::pair<const char*, const char*> kValues[] = {
        {"url", "url"}, {"interval", "interval"}, {"timeout", "timeout"}, {"max_failed_times", "max-failed-times"},
        {"filter", "filter"}, {"exclude_filter", "exclude-filter"}, {"exclude_type", "exclude-type"},
        {"expected_status", "expected-status"}, {"tolerance", "tolerance"}, {"strategy", "strategy"}, {"hash_key", "hash-key"},
        {"default_selected", "default-selected"}, {"empty_fallback", "empty-fallback"}, {"icon", "icon"}};
    // Kept apart from the values because these integers must become true or false in the JSON, not
    // 1 or 0.
    static const std::pair<const char*, const char*> kFlags[] = {
        {"lazy", "lazy"}, {"disable_u_d_p", "disable-udp"}, {"include_all", "include-all"},
        {"include_all_proxies", "include-all-proxies"}, {"include_all_providers", "include-all-providers"}, {"hidden", "hidden"}};
    // A column that the file lacks or that holds NULL leaves its key out. A row with interval 300,
    // lazy 0 and the rest NULL becomes {"interval":300,"lazy":false}.
    for (const auto& row : rows) {
        Json o = Json::object();
        for (const auto& [column, key] : kValues) {
            const QString name = QString::fromLatin1(column);
            if (!row.has(name))
                continue;
            const auto& v = row[name];
            if (const auto* s = std::get_if<QString>(&v))
                o[key] = s->toStdString();
            else if (const auto* i = std::get_if<std::int64_t>(&v))
                o[key] = *i;
            else if (const auto* d = std::get_if<double>(&v))
                o[key] = *d;
        }
        for (const auto& [column, key] : kFlags) {
            const QString name = QString::fromLatin1(column);
            if (!row.has(name))
                continue;
            if (const auto* i = std::get_if<std::int64_t>(&row[name]))
                o[key] = *i != 0;
        }
        // A group without options keeps the default that the rebuild gave its definition.
        if (o.empty())
            continue;
        c.execute(QStringLiteral("UPDATE proxy_groups SET definition = ? WHERE id = ?"), {compactJson(o), row[QStringLiteral("id")]});
    }
}
} // namespace

std::set<QString> columnsOf(sql::Connection& c, const QString& table)
{
    std::set<QString> out;
    for (const auto& row : c.query(QStringLiteral("PRAGMA table_info(") + q(table) + QLatin1Char(')')))
        out.insert(row.text(QStringLiteral("name")));
    return out;
}

bool createTableIfMissing(sql::Connection& c, const TableSpec& table)
{
    if (!columnsOf(c, table.name).empty())
        return false;
    c.exec(table.createStatement());
    return true;
}

// The table must exist: a missing one also counts as lacking the column, and the ALTER then fails.
// SQLite accepts the added column only if it is nullable or has a default that is not NULL.
void addColumnIfMissing(sql::Connection& c, const TableSpec& table, const QString& column)
{
    if (columnsOf(c, table.name).count(column))
        return;
    c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;").arg(q(table.name), columnOf(table, column).definition()));
}

void rebuildTable(sql::Connection& c, const TableSpec& table, const std::map<QString, QString>& fill,
                  const std::set<QString>& newColumns)
{
    // Checked before anything is changed: a new NOT NULL column with neither default nor fill
    // expression would make the copy fail on the first row.
    for (const auto& name : newColumns) {
        const auto& col = columnOf(table, name);
        if (!col.nullable && !col.defaultLiteral && !fill.count(name))
            throw sql::SqlException(SQLITE_CONSTRAINT,
                                    QStringLiteral("Cannot rebuild %1: new column %2 needs a value").arg(table.name, name));
    }
    const bool foreignKeys = pragmaInt(c, QStringLiteral("foreign_keys")) != 0;
    const bool legacyAlter = pragmaInt(c, QStringLiteral("legacy_alter_table")) != 0;
    if (foreignKeys)
        c.exec(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    c.transaction([&] {
        QStringList kept;
        // Read before the DROP, which removes the table's indexes and triggers. Indexes that
        // SQLite makes itself for a key or UNIQUE have a NULL sql and are skipped; the CREATE
        // TABLE brings them back.
        for (const auto& row : c.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;"), {table.name})) {
            const QString type = std::get<QString>(row.at(0));
            if ((type == QLatin1String("trigger") || type == QLatin1String("view") || type == QLatin1String("index"))
                && std::holds_alternative<QString>(row.at(2)))
                kept << std::get<QString>(row.at(2));
        }
        const QString temp = QStringLiteral("tmp_for_copy_") + table.name;
        TableSpec copy = table;
        copy.name = temp;
        c.exec(copy.createStatement());
        QStringList names;
        QStringList values;
        for (const auto& col : table.columns) {
            const auto f = fill.find(col.name);
            // Left out of both lists, so the INSERT gives the column its default. Old columns that
            // the present definition lacks are never named and are lost with the old table.
            if (newColumns.count(col.name) && f == fill.end())
                continue;
            names << q(col.name);
            values << (f != fill.end() ? f->second : q(col.name));
        }
        c.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4;")
                   .arg(q(temp), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), q(table.name)));
        // The old table is dropped and the copy takes its name, not the other way round: renaming
        // the old one away could make SQLite rewrite the references of other tables to follow it.
        c.exec(QStringLiteral("DROP TABLE %1;").arg(q(table.name)));
        bool restoreLegacy = !legacyAlter;
        QStringList views;
        // Without the legacy mode, the rename checks the whole schema and fails on a view that
        // names the table just dropped.
        if (!legacyAlter) {
            try {
                c.exec(QStringLiteral("pragma legacy_alter_table = 1;"));
            } catch (const sql::SqlException&) {
                restoreLegacy = false;
                // If the mode cannot be set, the views of the whole database are dropped, since
                // any of them could stop the rename, and are made again at the end.
                for (const auto& row : c.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'view'"))) {
                    if (const auto* s = std::get_if<QString>(&row.at(1)))
                        views << *s;
                    c.exec(QStringLiteral("DROP VIEW %1").arg(q(std::get<QString>(row.at(0)))));
                }
            }
        }
        c.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2;").arg(q(temp), q(table.name)));
        if (restoreLegacy)
            c.exec(QStringLiteral("pragma legacy_alter_table = 0;"));
        // Runs after the rename, because the saved statements name the table by its final name.
        for (const auto& s : kept + views)
            c.exec(s);
    });
    if (foreignKeys)
        c.exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
}

// There is no else: a file of version 9 runs the step below 10 and then each later one. Steps must
// stay in ascending order, since later ones build on the tables and names left by earlier ones.
void runUpgradeSteps(sql::Connection& c, int from)
{
    if (from < 2) {
        createTableIfMissing(c, iconRecordsTable());
        migrateV1Rules(c);
    }
    if (from < 3)
        addColumnIfMissing(c, profilesTable(), QStringLiteral("match_target"));
    if (from < 4)
        addColumnIfMissing(c, scriptsTable(), QStringLiteral("url"));
    if (from < 5)
        addColumnIfMissing(c, scriptsTable(), QStringLiteral("order"));
    if (from < 6)
        createTableIfMissing(c, clashProvidersTable());
    // No fill and no new columns are given, so the old table must have each present column. For a
    // table created just above, this merely copies it.
    if (from < 8)
        rebuildTable(c, clashProvidersTable());
    if (from < 10)
        createTableIfMissing(c, customProxiesTable());
    if (from < 17) {
        // The rename comes first because the profile migration reads extend_type. The two column
        // additions at the end matter for tables that existed already and were not rebuilt.
        renameColumnIfPresent(c);
        dropProfileCustomProxies(c);
        migrateToCustomProfiles(c);
        createTableIfMissing(c, iconSetsTable());
        addColumnIfMissing(c, iconSetsTable(), QStringLiteral("last_update_time"));
        addColumnIfMissing(c, profilesTable(), QStringLiteral("overrides"));
    }
    if (from < 18)
        moveGroupOptionsToDefinition(c);
    if (from < 19)
        addColumnIfMissing(c, profilesTable(), QStringLiteral("age_secret_key"));
    if (from < 20)
        addColumnIfMissing(c, customProxiesTable(), QStringLiteral("empty_options"));
    if (from < 21)
        createTableIfMissing(c, ipQualitiesTable());
    if (from < 22)
        createTableIfMissing(c, mitmModulesTable());
    // Also runs on a table that the step before has just created, where it changes nothing.
    if (from < 23)
        rebuildTable(c, mitmModulesTable());
}

} // namespace kolven::database
