/*
 * Writes database files as earlier schema versions left them, opens them through AppDatabase and
 * checks what the upgrade made of their rows. A plain sql::Connection runs the old statements and
 * sets the version, and it must be closed before AppDatabase opens the same path. The queries that
 * follow go through AppDatabase, so they see the upgraded file. Two tests cover files that must
 * not change: one with a version that is too new and one whose upgrade fails halfway.
 */
#include "database/app_database.h"
#include "database/daos.h"
#include "database/schema.h"

#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kolven;
using kolven::runtime::blockOn;

namespace {
// Builds an old file with the given statements and version, then opens it as the application does.
struct Upgrade : ::testing::Test {
    // Must be declared before path, whose initial value is built from it; members are initialised
    // in the order of their declaration.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("database.sqlite"));

    // The version is written after the statements and decides where the upgrade starts. The
    // connection closes at the end of the function, so a caller can open the database right away.
    void makeOld(const QString& statements, int version)
    {
        sql::Connection c(path);
        c.exec(statements);
        c.setUserVersion(version);
    }
    std::vector<sql::Row> query(database::AppDatabase& d, const QString& sql)
    {
        return blockOn(d.sql().read([sql](sql::Connection& c) { return c.query(sql); }));
    }
    // Flattens a result into one string so that a whole table can be compared at once: cells are
    // joined with | and rows with a semicolon, as in "1|url|standard;2|file|standard". A query
    // without rows gives an empty string, which the tests use to show that a table or index is
    // absent.
    QString text(database::AppDatabase& d, const QString& sql)
    {
        const auto rows = query(d, sql);
        QStringList out;
        for (const auto& r : rows) {
            QStringList cells;
            for (std::size_t i = 0; i < r.size(); ++i) {
                const auto& v = r.at(i);
                // Whatever is neither text nor an integer prints as NULL, so a stored text "NULL"
                // would look the same as a missing value.
                if (const auto* s = std::get_if<QString>(&v))
                    cells << *s;
                else if (const auto* n = std::get_if<std::int64_t>(&v))
                    cells << QString::number(*n);
                else
                    cells << QStringLiteral("NULL");
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(';'));
    }
    // The upgraded file is sound and has the current schema (the upgrade never makes the icon index).
    void expectCurrentSchema(database::AppDatabase& d)
    {
        EXPECT_EQ(text(d, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        EXPECT_EQ(text(d, QStringLiteral("PRAGMA foreign_key_check")), QString());
        EXPECT_EQ(text(d, QStringLiteral("PRAGMA user_version")), QStringLiteral("23"));
        // Walks the schema the application declares and compares tables only; indexes are checked
        // by the tests that care about them.
        for (const auto& e : database::allSchemaEntities()) {
            if (!e.statement.startsWith(QLatin1String("CREATE TABLE")))
                continue;
            QStringList want;
            // A table missing from this list leaves want empty and fails the comparison below, so
            // a new table has to be added here too. The short name TableSpec is declared at the
            // end of the struct, which works because member function bodies see the whole class.
            for (const TableSpec* t : {&database::profilesTable(), &database::scriptsTable(), &database::rulesTable(), &database::disabledRulesTable(),
                                       &database::proxyGroupsTable(), &database::iconRecordsTable(), &database::iconSetsTable(),
                                       &database::clashProvidersTable(), &database::customProxiesTable(), &database::proxyDialersTable(),
                                       &database::ipQualitiesTable(), &database::mitmModulesTable()})
                if (t->name == e.name)
                    want = t->columnNames();
            QStringList have;
            // Gives no rows for a table that does not exist, so a table the upgrade failed to
            // create shows up as an empty list. Only column names are compared, not types or
            // constraints.
            for (const auto& r : query(d, QStringLiteral("PRAGMA table_info(\"%1\")").arg(e.name)))
                have << r.text(QStringLiteral("name"));
            // Added columns go last, so an upgraded table may list them in another order than a new one.
            have.sort();
            want.sort();
            EXPECT_EQ(have.join(QLatin1Char(',')), want.join(QLatin1Char(','))) << e.name.toStdString();
        }
        // Since the index must be absent, test files that start from the current schema have to
        // drop it before they are opened.
        EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'last_accessed_url'")), QString());
    }
    using TableSpec = database::TableSpec;
};

// In version 1 a rule is one comma-separated text, and a separate mapping table says which rules
// are in use. Rules 1 to 3 are mapped without an order key; rule 4 has no mapping. One profile has
// a URL and the other an empty one, because the upgrade derives the profile type from that.
const char* kV1 = R"(
CREATE TABLE profiles (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, current_group_name TEXT, url TEXT NOT NULL,
  last_update_date INTEGER, overwrite_type TEXT NOT NULL, script_id INTEGER, auto_update_duration_millis INTEGER NOT NULL,
  subscription_info TEXT, auto_update INTEGER NOT NULL, selected_map TEXT NOT NULL, unfold_set TEXT NOT NULL, "order" INTEGER);
CREATE TABLE scripts (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, last_update_time INTEGER NOT NULL);
CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE profile_rule_mapping (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER, rule_id INTEGER NOT NULL, scene TEXT, "order" TEXT);
INSERT INTO profiles VALUES (1, 'sub', NULL, 'https://a.example/sub', NULL, 'standard', NULL, 86400000, NULL, 1, '{}', '[]', 0),
                            (2, 'local', NULL, '', NULL, 'standard', NULL, 0, NULL, 0, '{}', '[]', 1);
INSERT INTO scripts VALUES (1, 's', 5);
INSERT INTO rules VALUES (1, 'DOMAIN-SUFFIX,a.com,DIRECT'), (2, 'IP-CIDR,10.0.0.0/8,REJECT,no-resolve'), (3, 'MATCH,PROXY'),
                         (4, 'DOMAIN,orphan.com,DIRECT');
INSERT INTO profile_rule_mapping VALUES (1, NULL, 1, NULL, NULL), (2, NULL, 2, NULL, NULL), (3, NULL, 3, NULL, NULL);
)";

// By version 16 a rule is split into columns, but its owner still lives in profile_rule_mapping,
// where scene tells added from disabled. Profile 2 has the overwrite type 'override' and is the
// one that gets converted. Proxy 2 belongs to it while proxy 1 has no profile. The notes inside
// the text are SQL comments that end at the line break, so its lines must not be joined.
const char* kV16 = R"(
CREATE TABLE profiles (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, current_group_name TEXT, url TEXT NOT NULL,
  last_update_date INTEGER, overwrite_type TEXT NOT NULL, script_id INTEGER, match_target TEXT,
  auto_update_duration_millis INTEGER NOT NULL, subscription_info TEXT, auto_update INTEGER NOT NULL, selected_map TEXT NOT NULL,
  unfold_set TEXT NOT NULL, "order" INTEGER);
CREATE TABLE scripts (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, last_update_time INTEGER NOT NULL, url TEXT, "order" INTEGER);
CREATE TABLE icon_records (url TEXT NOT NULL PRIMARY KEY, last_accessed INTEGER NOT NULL);
CREATE TABLE clash_providers (id INTEGER NOT NULL PRIMARY KEY, kind TEXT NOT NULL, label TEXT NOT NULL, url TEXT NOT NULL,
  behavior TEXT, format TEXT, "order" INTEGER);
CREATE TABLE custom_proxies (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER, definition TEXT NOT NULL, "order" TEXT);
CREATE INDEX idx_custom_proxies_profile_order ON custom_proxies (profile_id, "order");
CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, rule_action TEXT NOT NULL, content TEXT, rule_target TEXT, rule_provider TEXT,
  sub_rule TEXT, no_resolve INTEGER NOT NULL DEFAULT 0, src INTEGER NOT NULL DEFAULT 0);
CREATE TABLE profile_rule_mapping (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER, rule_id INTEGER NOT NULL, scene TEXT, "order" TEXT);
CREATE TABLE proxy_groups (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER, name TEXT);
CREATE TABLE proxy_dialers (profile_id INTEGER, proxy_id INTEGER, target TEXT);
INSERT INTO profiles VALUES (1, 'plain', NULL, 'https://a.example', NULL, 'standard', NULL, NULL, 0, NULL, 1, '{}', '[]', 0),
                            (2, 'edited', NULL, '', NULL, 'override', NULL, 'x', 0, NULL, 1, '{}', '[]', 1);
INSERT INTO custom_proxies VALUES (1, NULL, '{"name":"keep"}', 'a0'), (2, 2, '{"name":"drop"}', 'a1');
INSERT INTO rules (id, rule_action, content, rule_target) VALUES (1, 'DOMAIN', 'g.com', 'DIRECT'), (2, 'DOMAIN', 'own1.com', 'DIRECT'),
  (3, 'DOMAIN', 'own2.com', 'DIRECT'), (4, 'DOMAIN', 'both.com', 'DIRECT'), (5, 'DOMAIN', 'gone.com', 'DIRECT');
INSERT INTO profile_rule_mapping VALUES
  (1, NULL, 1, NULL, 'a0'),      -- application-wide
  (2, 1, 2, 'added', 'a0'),      -- owned by profile 1
  (3, 2, 3, 'added', 'a0'),      -- added to the converted profile: dropped
  (4, 1, 4, 'added', 'a1'),      -- added and application-wide: stays application-wide
  (5, NULL, 4, NULL, 'a1'),
  (6, 2, 2, 'disabled', NULL),   -- kept, the rule survives
  (7, 2, 3, 'disabled', NULL),   -- dropped with its rule
  (8, 99, 5, 'added', 'a0');     -- a profile that no longer exists
INSERT INTO proxy_groups VALUES (1, 1, 'old');
)";

// Meant to run on top of the current schema, where it swaps proxy_groups for the wide table with
// one column per option. Dropping the table drops its index as well, hence the new CREATE INDEX.
// Group 1 sets three options and group 2 none, which covers both a filled and an empty definition.
const char* kV17Groups = R"(
DROP TABLE proxy_groups;
CREATE TABLE proxy_groups (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE,
  name TEXT NOT NULL, type TEXT NOT NULL, proxies TEXT, use TEXT, url TEXT, interval INTEGER, timeout INTEGER,
  max_failed_times INTEGER, filter TEXT, exclude_filter TEXT, exclude_type TEXT, expected_status TEXT, tolerance INTEGER,
  strategy TEXT, hash_key TEXT, default_selected TEXT, empty_fallback TEXT, icon TEXT, lazy INTEGER, disable_u_d_p INTEGER,
  include_all INTEGER, include_all_proxies INTEGER, include_all_providers INTEGER, hidden INTEGER, "order" TEXT);
CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, "order");
INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, selected_map, unfold_set)
  VALUES (1, 'custom', 'c', '', 'standard', 0, 0, '{}', '[]');
INSERT INTO proxy_groups (id, profile_id, name, type, interval, lazy, hidden, "order") VALUES (1, 1, 'a', 'select', 300, 1, 0, 'a0');
INSERT INTO proxy_groups (id, profile_id, name, type, "order") VALUES (2, 1, 'b', 'select', 'a1');
)";
} // namespace

TEST_F(Upgrade, VersionOneRulesBecomeApplicationWideRowsWithMappingOrder)
{
    makeOld(QString::fromUtf8(kV1), 1);
    database::AppDatabase d([this] { return path; });
    expectCurrentSchema(d);
    // Order keys run against the mapping ids: mapping 3 gets a0, 2 gets a1 and 1 gets a2, so the
    // newest mapping comes first. Rule 4 was never mapped and is gone. Type names change their
    // hyphen to an underscore, the trailing no-resolve of rule 2 becomes the flag 1, and MATCH has
    // a target but no content.
    EXPECT_EQ(text(d, QStringLiteral("SELECT id, profile_id, rule_action, content, rule_target, no_resolve, \"order\" FROM rules ORDER BY id")),
              QStringLiteral("1|NULL|DOMAIN_SUFFIX|a.com|DIRECT|0|a2;2|NULL|IP_CIDR|10.0.0.0/8|REJECT|1|a1;3|NULL|MATCH|NULL|PROXY|0|a0"));
    // Profile 1 has a URL and becomes type url; profile 2 has an empty one and becomes file.
    EXPECT_EQ(text(d, QStringLiteral("SELECT id, type, extend_type FROM profiles ORDER BY id")),
              QStringLiteral("1|url|standard;2|file|standard"));
    EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'profile_rule_mapping'")), QString());
}

// A rule of a type this build does not know neither fails the upgrade nor is lost: it is kept
// whole, logged, and left out of the rule lists.
TEST_F(Upgrade, VersionOneRuleOfUnknownTypeIsKeptAndTheFileOpens)
{
    // Adds a fifth rule to the version 1 data, together with a mapping, since an unmapped rule
    // would be dropped for that reason alone. Its type is in lower case and a space follows the
    // comma.
    makeOld(QString::fromUtf8(kV1) + QStringLiteral("INSERT INTO rules VALUES (5, 'user-agent, curl*,DIRECT');"
                                                     "INSERT INTO profile_rule_mapping VALUES (4, NULL, 5, NULL, NULL);"),
            1);
    // The message is written while the file is being upgraded, so the capture has to start before
    // the database is opened.
    runtime::ScopedLogCapture log;
    database::AppDatabase d([this] { return path; });
    expectCurrentSchema(d);
    // The type is put in upper case with an underscore, and everything after the first comma stays
    // together as the content, without the leading space. No target is split off, so DIRECT
    // remains part of the content.
    EXPECT_EQ(text(d, QStringLiteral("SELECT id, profile_id, rule_action, content, rule_target FROM rules WHERE id = 5")),
              QStringLiteral("5|NULL|USER_AGENT|curl*,DIRECT|NULL"));
    EXPECT_EQ(log.count(QStringLiteral("Kept rule 5 of unknown type as it was: user-agent, curl*,DIRECT")), 1);
    const auto rules = blockOn(d.sql().read([](sql::Connection& c) { return database::queryRulesOwnedBy(c, std::nullopt); }));
    // Rules 1, 2 and 3. Rule 5 is in the table but not in the list, and rule 4 had no mapping.
    EXPECT_EQ(rules.size(), 3u);
}

TEST_F(Upgrade, VersionSixteenMovesTheOldMappingIntoCustomProfileTables)
{
    makeOld(QString::fromUtf8(kV16), 16);
    database::AppDatabase d([this] { return path; });
    expectCurrentSchema(d);
    // Profile 2 loses its match target 'x', and its 'override' type becomes standard.
    EXPECT_EQ(text(d, QStringLiteral("SELECT id, type, extend_type, match_target FROM profiles ORDER BY id")),
              QStringLiteral("1|url|standard|NULL;2|file|standard|NULL"));
    // Rule 3 was added only to the converted profile and rule 5 only to profile 99, which does not
    // exist, so both are gone. Rule 2 now names profile 1 as its owner. Rule 4 was both added and
    // application-wide; it ends without an owner.
    EXPECT_EQ(text(d, QStringLiteral("SELECT id, profile_id, \"order\" FROM rules ORDER BY id")),
              QStringLiteral("1|NULL|a0;2|1|a0;4|NULL|a1"));
    // The converted profile 2 gets the application-wide rules 1 and 4 switched off. The pair 2|2
    // comes from its old 'disabled' mapping of rule 2, while the one for rule 3 went away with
    // that rule. Profile 1 disables nothing.
    EXPECT_EQ(text(d, QStringLiteral("SELECT profile_id, rule_id FROM disabled_rules ORDER BY profile_id, rule_id")),
              QStringLiteral("2|1;2|2;2|4"));
    // Proxy 2 belonged to the converted profile and is dropped; proxy 1 had no profile and stays.
    EXPECT_EQ(text(d, QStringLiteral("SELECT id, definition FROM custom_proxies")), QStringLiteral("1|{\"name\":\"keep\"}"));
    // The group from the old table is not carried over.
    EXPECT_EQ(text(d, QStringLiteral("SELECT COUNT(*) FROM proxy_groups")), QStringLiteral("0"));
    EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'idx_custom_proxies_profile_order'")), QString());
}

TEST_F(Upgrade, VersionSeventeenGroupOptionsMoveIntoDefinition)
{
    {
        // Starts from the current schema and turns back just the parts this test needs, then marks
        // the file as version 17. The inner block closes the connection before AppDatabase opens
        // the file.
        sql::Connection c(path);
        database::createAllEntities(c);
        // Later tables already present: their steps change nothing.
        c.exec(QString::fromUtf8(kV17Groups));
        // The shared check expects this index to be absent after an upgrade, but createAllEntities
        // has just made it.
        c.exec(QStringLiteral("DROP INDEX last_accessed_url"));
        c.setUserVersion(17);
    }
    database::AppDatabase d([this] { return path; });
    expectCurrentSchema(d);
    // Options that were set move into the JSON text and NULL ones are left out, so group 2 ends
    // with an empty object. The interval stays a number, while the integers 1 and 0 in lazy and
    // hidden become true and false. The order key is kept.
    EXPECT_EQ(text(d, QStringLiteral("SELECT id, definition, \"order\" FROM proxy_groups ORDER BY id")),
              QStringLiteral("1|{\"interval\":300,\"lazy\":true,\"hidden\":false}|a0;2|{}|a1"));
    // The index must still exist after the group table has changed shape.
    EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'idx_proxy_groups_profile_order'")),
              QStringLiteral("idx_proxy_groups_profile_order"));
}

// A file from a newer build is refused with a clear error and left exactly as it was.
TEST_F(Upgrade, NewerFileIsRefusedUntouched)
{
    // One above the current version 23, so this is the smallest version that has to be refused.
    makeOld(QStringLiteral("CREATE TABLE future (x INTEGER);"), 24);
    {
        database::AppDatabase d([this] { return path; });
        try {
            // The error is expected from ensureOpen, not from the constructor, which stands
            // outside the try block.
            blockOn(d.ensureOpen());
            FAIL() << "opened a newer file";
        } catch (const sql::SchemaTooNewException& e) {
            EXPECT_EQ(e.foundVersion(), 24);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("24")));
        }
    }
    // Reads the file through a plain connection after AppDatabase is gone, so no upgrade code is
    // involved in the check.
    sql::Connection c(path);
    EXPECT_EQ(c.userVersion(), 24);
    // The single entry is the table future: nothing of the current schema was created before the
    // refusal.
    EXPECT_EQ(c.query(QStringLiteral("SELECT name FROM sqlite_master")).size(), 1u);
}

// A failing step rolls the whole upgrade back: the file keeps its old version and tables.
TEST_F(Upgrade, FailedUpgradeLeavesTheFileAtItsVersion)
{
    // The upgrade from version 1 needs the mapping as well as the rules, so it cannot finish on
    // this file.
    makeOld(QStringLiteral("CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, value TEXT NOT NULL);"), 1); // no mapping table
    {
        database::AppDatabase d([this] { return path; });
        EXPECT_ANY_THROW(blockOn(d.ensureOpen()));
    }
    sql::Connection c(path);
    EXPECT_EQ(c.userVersion(), 1);
    // Two columns, id and value, mean that rules still has its version 1 shape.
    EXPECT_EQ(c.query(QStringLiteral("PRAGMA table_info(rules)")).size(), 2u);
}

namespace {
// Files as the intermediate versions left them. Each ends sound, current, and with its rows intact.
struct OldFile {
    // Shown with a failure, so that it is clear which file it belongs to.
    const char* name;
    // Written to the file after the statements; the upgrade starts from here.
    int version;
    const char* statements; // run on a new file (after the current schema when atop is set)
    bool atop;
    const char* check;      // a query over the upgraded file
    // In the format of text(): cells joined with | and rows with a semicolon, so the query needs a
    // fixed row order if it returns several.
    const char* expected;
};

// The version 7 file is written from nothing; the other two start from the current schema and
// remove or loosen what came later, including the icon index that expectCurrentSchema wants
// absent. Column names alone cannot show that a table was rebuilt, so two queries also search its
// stored CREATE statement for a constraint the old table lacked, and print 1 when it is there. The
// version 22 query counts the extra index mitm_by_name too, which must survive the rebuild of its
// table.
const OldFile kOldFiles[] = {
    {"v7: providers rebuilt with their rows, scripts and icon history kept", 7, R"(
CREATE TABLE profiles (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, current_group_name TEXT, url TEXT NOT NULL,
  last_update_date INTEGER, overwrite_type TEXT NOT NULL, script_id INTEGER, match_target TEXT,
  auto_update_duration_millis INTEGER NOT NULL, subscription_info TEXT, auto_update INTEGER NOT NULL, selected_map TEXT NOT NULL,
  unfold_set TEXT NOT NULL, "order" INTEGER);
CREATE TABLE scripts (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, last_update_time INTEGER NOT NULL, url TEXT, "order" INTEGER);
CREATE TABLE icon_records (url TEXT NOT NULL PRIMARY KEY, last_accessed INTEGER NOT NULL);
CREATE TABLE clash_providers (id INTEGER PRIMARY KEY, kind TEXT, label TEXT, url TEXT, behavior TEXT, format TEXT, "order" INTEGER);
CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, rule_action TEXT NOT NULL, content TEXT, rule_target TEXT, rule_provider TEXT,
  sub_rule TEXT, no_resolve INTEGER NOT NULL DEFAULT 0, src INTEGER NOT NULL DEFAULT 0);
CREATE TABLE profile_rule_mapping (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER, rule_id INTEGER NOT NULL, scene TEXT, "order" TEXT);
INSERT INTO profiles VALUES (1, 'p', NULL, '', NULL, 'standard', NULL, NULL, 0, NULL, 0, '{}', '[]', 0);
INSERT INTO scripts VALUES (3, 's', 5, 'https://s.example', 2);
INSERT INTO icon_records VALUES ('https://i.example/a.png', 1700000000123);
INSERT INTO clash_providers VALUES (1, 'rule', 'ads', 'https://r.example', 'domain', 'text', 0), (2, 'proxy', 'px', '', NULL, NULL, 1);
INSERT INTO rules (id, rule_action, content, rule_target) VALUES (1, 'DOMAIN', 'a.com', 'DIRECT');
INSERT INTO profile_rule_mapping VALUES (1, NULL, 1, NULL, 'a0');
)",
     false,
     "SELECT id, kind, label, url, behavior, format, \"order\", "
     "(SELECT sql LIKE '%\"kind\" TEXT NOT NULL%' FROM sqlite_master WHERE name = 'clash_providers') FROM clash_providers ORDER BY id",
     "1|rule|ads|https://r.example|domain|text|0|1;2|proxy|px||NULL|NULL|1|1"},
    {"v18: age key and empty options added as NULL to kept rows", 18, R"(
INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, selected_map, unfold_set)
  VALUES (1, 'custom', 'c', '', 'standard', 0, 0, '{}', '[]');
INSERT INTO custom_proxies (id, definition, "order") VALUES (4, '{"name":"x","type":"ss"}', 'a0');
INSERT INTO proxy_dialers VALUES (1, 4, 'DIRECT');
ALTER TABLE profiles DROP COLUMN age_secret_key;
ALTER TABLE custom_proxies DROP COLUMN empty_options;
DROP TABLE ip_qualities;
DROP TABLE mitm_modules;
DROP INDEX last_accessed_url;
)",
     true,
     "SELECT p.id, p.age_secret_key, c.id, c.definition, c.empty_options, d.target FROM profiles p, custom_proxies c "
     "JOIN proxy_dialers d ON d.proxy_id = c.id AND d.profile_id = p.id",
     "1|NULL|4|{\"name\":\"x\",\"type\":\"ss\"}|NULL|DIRECT"},
    {"v22: modules rebuilt with their rows and their index", 22, R"(
DROP TABLE mitm_modules;
CREATE TABLE mitm_modules (id INTEGER PRIMARY KEY, name TEXT, description TEXT, url TEXT, enabled INTEGER, "order" INTEGER,
  arguments TEXT, resources TEXT, system TEXT, scripts INTEGER, last_update_time INTEGER);
CREATE INDEX mitm_by_name ON mitm_modules (name);
INSERT INTO mitm_modules VALUES (7, 'm', 'd', NULL, 0, 3, '{"a":"1"}', '{}', 'ios', 2, 1700000000);
DROP INDEX last_accessed_url;
)",
     true,
     "SELECT id, name, description, url, enabled, \"order\", arguments, resources, system, scripts, last_update_time, "
     "(SELECT COUNT(*) FROM sqlite_master WHERE name = 'mitm_by_name'), "
     "(SELECT sql LIKE '%CHECK (\"enabled\" IN (0, 1))%' FROM sqlite_master WHERE name = 'mitm_modules') FROM mitm_modules",
     "7|m|d|NULL|0|3|{\"a\":\"1\"}|{}|ios|2|1700000000|1|1"},
};
} // namespace

TEST_F(Upgrade, IntermediateVersionsUpgradeSoundlyAndKeepTheirRows)
{
    for (const auto& f : kOldFiles) {
        SCOPED_TRACE(f.name);
        // A directory per entry keeps one file from seeing another's tables. It is declared before
        // the database object, so the database is destroyed first and the directory removed
        // afterwards.
        QTemporaryDir fileDir;
        // Replaces the fixture's path; the lambda given to AppDatabase below reads this member, so
        // it has to be set by then.
        path = fileDir.filePath(QStringLiteral("database.sqlite"));
        {
            sql::Connection c(path);
            // Must come before the statements, which drop and alter tables that this call creates.
            if (f.atop)
                database::createAllEntities(c);
            c.exec(QString::fromUtf8(f.statements));
            c.setUserVersion(f.version);
        }
        database::AppDatabase d([this] { return path; });
        expectCurrentSchema(d);
        EXPECT_EQ(text(d, QString::fromUtf8(f.check)), QString::fromUtf8(f.expected));
    }
}
