/*
 * Describes the tables as data and turns the descriptions into SQL. A ColumnSpec yields one column
 * definition, a TableSpec joins these with its primary key, and allSchemaEntities collects the
 * table statements followed by the indexes for createAllEntities to run. Each description is a
 * static object built on first use and shared by reference afterwards. The foreign keys appear
 * twice, as REFERENCES clauses in the tables and as the map in deleteCascades, so both have to
 * change together.
 */
#include "database/schema.h"

#include "platform/sql/connection.h"

#include <map>

namespace kolven::database {

// The parts are joined in a fixed order: name, type, nullability, default, constraint. The
// no_resolve column of rules gives "no_resolve" INTEGER NOT NULL DEFAULT 0 CHECK ("no_resolve" IN
// (0, 1)).
QString ColumnSpec::definition() const
{
    QString out = QLatin1Char('"') + name + QStringLiteral("\" ") + type + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    // The default is inserted as SQL text, so a text default has to bring its own single quotes,
    // as '{}' does. Without a value there is no DEFAULT clause at all, which differs from a
    // default of NULL.
    if (defaultLiteral)
        out += QStringLiteral(" DEFAULT ") + *defaultLiteral;
    if (!constraint.isEmpty())
        out += QLatin1Char(' ') + constraint;
    return out;
}

// Flags are stored as the integers 0 and 1, and the CHECK refuses other numbers. A def of false
// still writes DEFAULT 0; only a missing def leaves the clause out, and then an insert has to
// supply the value, as for auto_update in profiles.
ColumnSpec ColumnSpec::boolean(const QString& name, std::optional<bool> def)
{
    ColumnSpec c{name, QStringLiteral("INTEGER"), false, std::nullopt,
                 QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(name)};
    if (def)
        c.defaultLiteral = *def ? QStringLiteral("1") : QStringLiteral("0");
    return c;
}

// The key is a table-level clause so that it can span columns: disabled_rules gets PRIMARY KEY
// ("profile_id", "rule_id"). Because of IF NOT EXISTS an existing table is left as it is, so
// editing a description does not alter a table that is already there.
QString TableSpec::createStatement() const
{
    QStringList defs;
    for (const auto& c : columns)
        defs << c.definition();
    QStringList keys;
    for (const auto& k : primaryKey)
        keys << QLatin1Char('"') + k + QLatin1Char('"');
    // Passing the three strings in one arg call replaces the marks in a single pass, so a percent
    // sign inside a column definition is not mistaken for another mark.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2, PRIMARY KEY (%3));")
        .arg(name, defs.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")));
}

// The names come unquoted and in declaration order; a caller that puts them into SQL has to quote
// them, since "order" is among them.
QStringList TableSpec::columnNames() const
{
    QStringList out;
    for (const auto& c : columns)
        out << c.name;
    return out;
}

namespace {
// The def argument is SQL text and not a plain value, and leaving it out means that the column has
// no default.
ColumnSpec col(const char* name, const char* type, bool nullable, std::optional<QString> def = std::nullopt,
               QString constraint = {})
{
    return ColumnSpec{QString::fromLatin1(name), QString::fromLatin1(type), nullable, std::move(def), std::move(constraint)};
}
// These two names make the nullability readable in the tables below, where a bare true or false
// would not show which is meant.
constexpr bool kNull = true;
constexpr bool kNotNull = false;
const QString kInteger = QStringLiteral("INTEGER");

// The parent column is fixed as id, so only a table with such a key can be named. Deleting the
// parent row takes the referring rows with it; a new use needs an entry in deleteCascades too.
QString references(const char* table)
{
    return QStringLiteral("REFERENCES %1 (id) ON DELETE CASCADE").arg(QString::fromLatin1(table));
}
} // namespace

// The order column is an INTEGER position here, while rules and proxy groups use TEXT keys that
// leave room between two neighbours. A new column also has to be added to profileFromRow and
// profileColumns.
const TableSpec& profilesTable()
{
    static const TableSpec t{QStringLiteral("profiles"),
                             {col("id", "INTEGER", kNotNull), col("type", "TEXT", kNotNull), col("label", "TEXT", kNotNull),
                              col("current_group_name", "TEXT", kNull), col("url", "TEXT", kNotNull),
                              col("age_secret_key", "TEXT", kNull), col("last_update_date", "INTEGER", kNull),
                              col("extend_type", "TEXT", kNotNull), col("script_id", "INTEGER", kNull),
                              col("match_target", "TEXT", kNull), col("auto_update_duration_millis", "INTEGER", kNotNull),
                              col("subscription_info", "TEXT", kNull), ColumnSpec::boolean(QStringLiteral("auto_update")),
                              col("selected_map", "TEXT", kNotNull), col("unfold_set", "TEXT", kNotNull),
                              col("order", "INTEGER", kNull), col("overrides", "TEXT", kNull)},
                             {QStringLiteral("id")}};
    return t;
}

// No REFERENCES clause points to this table, so deleting a script removes no rows elsewhere.
const TableSpec& scriptsTable()
{
    static const TableSpec t{QStringLiteral("scripts"),
                             {col("id", "INTEGER", kNotNull), col("label", "TEXT", kNotNull),
                              col("last_update_time", "INTEGER", kNotNull), col("url", "TEXT", kNull),
                              col("order", "INTEGER", kNull)},
                             {QStringLiteral("id")}};
    return t;
}

// A NULL profile_id is allowed and marks an application-wide rule, which no profile's deletion
// touches. Rules with a profile go when it goes.
const TableSpec& rulesTable()
{
    static const TableSpec t{QStringLiteral("rules"),
                             {col("id", "INTEGER", kNotNull), col("profile_id", "INTEGER", kNull, std::nullopt, references("profiles")),
                              col("rule_action", "TEXT", kNotNull), col("content", "TEXT", kNull),
                              col("rule_target", "TEXT", kNull), col("rule_provider", "TEXT", kNull),
                              col("sub_rule", "TEXT", kNull), ColumnSpec::boolean(QStringLiteral("no_resolve"), false),
                              ColumnSpec::boolean(QStringLiteral("src"), false), col("order", "TEXT", kNull)},
                             {QStringLiteral("id")}};
    return t;
}

// The two-column key allows one row per profile and rule. The row disappears when either of them
// is deleted, so no entry outlives its rule.
const TableSpec& disabledRulesTable()
{
    static const TableSpec t{QStringLiteral("disabled_rules"),
                             {col("profile_id", "INTEGER", kNotNull, std::nullopt, references("profiles")),
                              col("rule_id", "INTEGER", kNotNull, std::nullopt, references("rules"))},
                             {QStringLiteral("profile_id"), QStringLiteral("rule_id")}};
    return t;
}

// Unlike a rule, a group cannot exist without a profile. The default of definition is an empty
// JSON object, which proxyGroupFromRow reads as a group with no further options.
const TableSpec& proxyGroupsTable()
{
    static const TableSpec t{QStringLiteral("proxy_groups"),
                             {col("id", "INTEGER", kNotNull), col("profile_id", "INTEGER", kNotNull, std::nullopt, references("profiles")),
                              col("name", "TEXT", kNotNull), col("type", "TEXT", kNotNull), col("proxies", "TEXT", kNull),
                              col("use", "TEXT", kNull), col("definition", "TEXT", kNotNull, QStringLiteral("'{}'")),
                              col("order", "TEXT", kNull)},
                             {QStringLiteral("id")}};
    return t;
}

const TableSpec& iconRecordsTable()
{
    static const TableSpec t{QStringLiteral("icon_records"),
                             {col("url", "TEXT", kNotNull), col("last_accessed", "INTEGER", kNotNull)},
                             {QStringLiteral("url")}};
    return t;
}

// The last_update_time column may be NULL here, while scripts requires it, so a set can be stored
// without one.
const TableSpec& iconSetsTable()
{
    static const TableSpec t{QStringLiteral("icon_sets"),
                             {col("id", "INTEGER", kNotNull), col("name", "TEXT", kNotNull), col("url", "TEXT", kNotNull),
                              col("icons", "TEXT", kNotNull), col("last_update_time", "INTEGER", kNull),
                              col("order", "INTEGER", kNull)},
                             {QStringLiteral("id")}};
    return t;
}

const TableSpec& clashProvidersTable()
{
    static const TableSpec t{QStringLiteral("clash_providers"),
                             {col("id", "INTEGER", kNotNull), col("kind", "TEXT", kNotNull), col("label", "TEXT", kNotNull),
                              col("url", "TEXT", kNotNull), col("behavior", "TEXT", kNull), col("format", "TEXT", kNull),
                              col("order", "INTEGER", kNull)},
                             {QStringLiteral("id")}};
    return t;
}

// Only the id and the definition are required. Rows in proxy_dialers refer to this table and are
// deleted along with the proxy.
const TableSpec& customProxiesTable()
{
    static const TableSpec t{QStringLiteral("custom_proxies"),
                             {col("id", "INTEGER", kNotNull), col("definition", "TEXT", kNotNull),
                              col("order", "TEXT", kNull), col("empty_options", "TEXT", kNull)},
                             {QStringLiteral("id")}};
    return t;
}

// The key holds one target per profile and proxy: the pair (1, 7) has a single target, and (2, 7)
// may have another for the same proxy.
const TableSpec& proxyDialersTable()
{
    static const TableSpec t{QStringLiteral("proxy_dialers"),
                             {col("profile_id", "INTEGER", kNotNull, std::nullopt, references("profiles")),
                              col("proxy_id", "INTEGER", kNotNull, std::nullopt, references("custom_proxies")),
                              col("target", "TEXT", kNotNull)},
                             {QStringLiteral("profile_id"), QStringLiteral("proxy_id")}};
    return t;
}

// The key is compared as text, so two spellings of one address would be two rows.
const TableSpec& ipQualitiesTable()
{
    static const TableSpec t{QStringLiteral("ip_qualities"),
                             {col("ip", "TEXT", kNotNull), col("quality", "TEXT", kNotNull),
                              col("checked_at", "INTEGER", kNotNull)},
                             {QStringLiteral("ip")}};
    return t;
}

// The defaults let an insert leave out the description, the arguments, the resources, the script
// count and the enabled flag, which then starts as 1. The name and last_update_time have no
// default and need a value.
const TableSpec& mitmModulesTable()
{
    static const TableSpec t{QStringLiteral("mitm_modules"),
                             {col("id", "INTEGER", kNotNull), col("name", "TEXT", kNotNull),
                              col("description", "TEXT", kNotNull, QStringLiteral("''")), col("url", "TEXT", kNull),
                              ColumnSpec::boolean(QStringLiteral("enabled"), true), col("order", "INTEGER", kNull),
                              col("arguments", "TEXT", kNotNull, QStringLiteral("'{}'")),
                              col("resources", "TEXT", kNotNull, QStringLiteral("'{}'")), col("system", "TEXT", kNull),
                              col("scripts", "INTEGER", kNotNull, QStringLiteral("0")),
                              col("last_update_time", "INTEGER", kNotNull)},
                             {QStringLiteral("id")}};
    return t;
}

const std::vector<SchemaEntity>& allSchemaEntities()
{
    static const std::vector<SchemaEntity> all = [] {
        std::vector<SchemaEntity> out;
        // Parents stand before the tables that refer to them: profiles before rules, rules before
        // disabled_rules, custom_proxies before proxy_dialers. Keep that order when adding a
        // table, and keep the indexes below, as an index needs its table to exist.
        for (const TableSpec* t : {&profilesTable(), &scriptsTable(), &rulesTable(), &disabledRulesTable(),
                                   &proxyGroupsTable(), &iconRecordsTable(), &iconSetsTable(), &clashProvidersTable(),
                                   &customProxiesTable(), &proxyDialersTable(), &ipQualitiesTable(), &mitmModulesTable()})
            out.push_back({t->name, t->createStatement()});
        out.push_back({QStringLiteral("idx_rule_target"), QStringLiteral("CREATE INDEX idx_rule_target ON rules (rule_target)")});
        // With profile_id first, the rules of one profile lie together in the index, already in
        // key order. Swapping the columns would lose that for reads of a single profile.
        out.push_back({QStringLiteral("idx_rules_profile_order"),
                       QStringLiteral("CREATE INDEX idx_rules_profile_order ON rules (profile_id, \"order\")")});
        out.push_back({QStringLiteral("idx_proxy_groups_profile_order"),
                       QStringLiteral("CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, \"order\")")});
        // Both columns of icon_records are in this index, so a search by access time can find the
        // urls without reading the table itself.
        out.push_back({QStringLiteral("last_accessed_url"),
                       QStringLiteral("CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)")});
        return out;
    }();
    return all;
}

// The index statements have no IF NOT EXISTS, unlike those for the tables, so this is meant for a
// database that does not have the indexes yet.
void createAllEntities(sql::Connection& c)
{
    for (const auto& e : allSchemaEntities())
        c.exec(e.statement);
}

// Maps a table to the tables that can lose rows when its rows are deleted. Under profiles,
// disabled_rules is reached both directly and through rules, but is listed once.
std::map<QString, QStringList> deleteCascades()
{
    return {
        {QStringLiteral("profiles"),
         {QStringLiteral("rules"), QStringLiteral("disabled_rules"), QStringLiteral("proxy_groups"), QStringLiteral("proxy_dialers")}},
        {QStringLiteral("rules"), {QStringLiteral("disabled_rules")}},
        {QStringLiteral("custom_proxies"), {QStringLiteral("proxy_dialers")}},
    };
}

} // namespace kolven::database
