/*
 * Checks the database schema from outside and through its behaviour. One test lets AppDatabase
 * create a file, closes it, and has the sqlite3 command-line program print the schema, which must
 * equal the expected text line for line; that program has to be installed where QProcess can find
 * it. The other fills linked tables in memory, deletes parent rows and checks which children go
 * and whether a watcher of a child table is told.
 */
#include "database/app_database.h"
#include "database/schema.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace kolven;
using kolven::runtime::blockOn;

namespace {
// Returns the single value of a query as an integer. std::get throws when the value has another
// type, so a NULL or text result does not pass as 0.
std::int64_t scalarInt(database::AppDatabase& d, const QString& sql)
{
    return blockOn(d.sql().read([sql](sql::Connection& c) { return std::get<std::int64_t>(c.scalar(sql)); }));
}
} // namespace

// What sqlite3 prints for a new file: the tables and indexes exactly as created.
TEST(Schema, NewFileMatchesTheSchemaText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.sqlite"));
    {
        // The inner block destroys the database object before another process opens the same file.
        database::AppDatabase d([path] { return path; });
        EXPECT_EQ(scalarInt(d, QStringLiteral("PRAGMA user_version")), 23);
        // SQLite keeps this setting per connection, not in the file, and the cascading deletes
        // depend on it.
        EXPECT_EQ(scalarInt(d, QStringLiteral("PRAGMA foreign_keys")), 1);
        EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")), 12);
        // Indexes that SQLite makes itself for a primary key, such as the one on the two columns
        // of disabled_rules, have NULL in the sql column. Leaving them out makes the count match
        // the four CREATE INDEX lines below.
        EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")), 4);
    }
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".schema")});
    // Gives false when the program could not be started or needs longer than ten seconds. The
    // assertion then ends the test here, before missing output is taken for a wrong schema.
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString schema = QString::fromUtf8(p.readAllStandardOutput());
    // One statement per element, in the order sqlite3 prints them: twelve tables, then four
    // indexes. The text must match to the character, so a change in quoting, spacing or column
    // order in the schema needs the same change here. The shell itself puts IF NOT EXISTS before
    // table names that are stored in quotes, which is why the index lines lack it.
    const char* expected[] = {
        R"(CREATE TABLE IF NOT EXISTS "profiles" ("id" INTEGER NOT NULL, "type" TEXT NOT NULL, "label" TEXT NOT NULL, "current_group_name" TEXT NULL, "url" TEXT NOT NULL, "age_secret_key" TEXT NULL, "last_update_date" INTEGER NULL, "extend_type" TEXT NOT NULL, "script_id" INTEGER NULL, "match_target" TEXT NULL, "auto_update_duration_millis" INTEGER NOT NULL, "subscription_info" TEXT NULL, "auto_update" INTEGER NOT NULL CHECK ("auto_update" IN (0, 1)), "selected_map" TEXT NOT NULL, "unfold_set" TEXT NOT NULL, "order" INTEGER NULL, "overrides" TEXT NULL, PRIMARY KEY ("id"));)",
        R"(CREATE TABLE IF NOT EXISTS "scripts" ("id" INTEGER NOT NULL, "label" TEXT NOT NULL, "last_update_time" INTEGER NOT NULL, "url" TEXT NULL, "order" INTEGER NULL, PRIMARY KEY ("id"));)",
        R"(CREATE TABLE IF NOT EXISTS "rules" ("id" INTEGER NOT NULL, "profile_id" INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE, "rule_action" TEXT NOT NULL, "content" TEXT NULL, "rule_target" TEXT NULL, "rule_provider" TEXT NULL, "sub_rule" TEXT NULL, "no_resolve" INTEGER NOT NULL DEFAULT 0 CHECK ("no_resolve" IN (0, 1)), "src" INTEGER NOT NULL DEFAULT 0 CHECK ("src" IN (0, 1)), "order" TEXT NULL, PRIMARY KEY ("id"));)",
        R"(CREATE TABLE IF NOT EXISTS "disabled_rules" ("profile_id" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, "rule_id" INTEGER NOT NULL REFERENCES rules (id) ON DELETE CASCADE, PRIMARY KEY ("profile_id", "rule_id"));)",
        R"(CREATE TABLE IF NOT EXISTS "proxy_groups" ("id" INTEGER NOT NULL, "profile_id" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "proxies" TEXT NULL, "use" TEXT NULL, "definition" TEXT NOT NULL DEFAULT '{}', "order" TEXT NULL, PRIMARY KEY ("id"));)",
        R"(CREATE TABLE IF NOT EXISTS "icon_records" ("url" TEXT NOT NULL, "last_accessed" INTEGER NOT NULL, PRIMARY KEY ("url"));)",
        R"(CREATE TABLE IF NOT EXISTS "icon_sets" ("id" INTEGER NOT NULL, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "icons" TEXT NOT NULL, "last_update_time" INTEGER NULL, "order" INTEGER NULL, PRIMARY KEY ("id"));)",
        R"(CREATE TABLE IF NOT EXISTS "clash_providers" ("id" INTEGER NOT NULL, "kind" TEXT NOT NULL, "label" TEXT NOT NULL, "url" TEXT NOT NULL, "behavior" TEXT NULL, "format" TEXT NULL, "order" INTEGER NULL, PRIMARY KEY ("id"));)",
        R"(CREATE TABLE IF NOT EXISTS "custom_proxies" ("id" INTEGER NOT NULL, "definition" TEXT NOT NULL, "order" TEXT NULL, "empty_options" TEXT NULL, PRIMARY KEY ("id"));)",
        R"(CREATE TABLE IF NOT EXISTS "proxy_dialers" ("profile_id" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, "proxy_id" INTEGER NOT NULL REFERENCES custom_proxies (id) ON DELETE CASCADE, "target" TEXT NOT NULL, PRIMARY KEY ("profile_id", "proxy_id"));)",
        R"(CREATE TABLE IF NOT EXISTS "ip_qualities" ("ip" TEXT NOT NULL, "quality" TEXT NOT NULL, "checked_at" INTEGER NOT NULL, PRIMARY KEY ("ip"));)",
        R"(CREATE TABLE IF NOT EXISTS "mitm_modules" ("id" INTEGER NOT NULL, "name" TEXT NOT NULL, "description" TEXT NOT NULL DEFAULT '', "url" TEXT NULL, "enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("enabled" IN (0, 1)), "order" INTEGER NULL, "arguments" TEXT NOT NULL DEFAULT '{}', "resources" TEXT NOT NULL DEFAULT '{}', "system" TEXT NULL, "scripts" INTEGER NOT NULL DEFAULT 0, "last_update_time" INTEGER NOT NULL, PRIMARY KEY ("id"));)",
        R"(CREATE INDEX idx_rule_target ON rules (rule_target);)",
        R"(CREATE INDEX idx_rules_profile_order ON rules (profile_id, "order");)",
        R"(CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, "order");)",
        R"(CREATE INDEX last_accessed_url ON icon_records (last_accessed, url);)",
    };
    QStringList want;
    for (const char* e : expected)
        want << QString::fromUtf8(e);
    // Trimming removes the last line break, which would otherwise add an empty element to the
    // list. Because the output is split at line breaks, a statement spread over two lines would
    // not match.
    EXPECT_EQ(schema.trimmed().split(QLatin1Char('\n')), want);

    QProcess check;
    check.start(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA integrity_check; PRAGMA foreign_key_check;")});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));
}

TEST(Schema, DeletingAProfileCascadesAndTellsWatchersOfTheChildTables)
{
    database::AppDatabase d([] { return QStringLiteral(":memory:"); });
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) {
        // Two profiles with similar rows show that a delete takes one profile's children and
        // leaves the other's. Rule 11 has no owner, and both profiles disable it; both also point
        // at proxy 30. Parents are inserted before the rows that refer to them, since foreign keys
        // are enforced. Columns left out are nullable or have a default.
        c.exec(QStringLiteral(
            "INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, selected_map, unfold_set)"
            " VALUES (1, 'custom', 'a', '', 'standard', 0, 0, '{}', '[]'), (2, 'custom', 'b', '', 'standard', 0, 0, '{}', '[]');"
            "INSERT INTO rules (id, profile_id, rule_action) VALUES (10, 1, 'MATCH'), (11, NULL, 'MATCH'), (12, 2, 'MATCH');"
            "INSERT INTO disabled_rules (profile_id, rule_id) VALUES (1, 11), (2, 11);"
            "INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (20, 1, 'g', 'select');"
            "INSERT INTO custom_proxies (id, definition) VALUES (30, '{}');"
            "INSERT INTO proxy_dialers (profile_id, proxy_id, target) VALUES (1, 30, 'g'), (2, 30, 'x');"));
    }));
    // Counts profile 2's rules, a number that deleting profile 1 does not change. What matters is
    // how often the callback runs, not the value it gets.
    std::vector<std::int64_t> otherRules;
    auto h = d.sql().watch<std::int64_t>(
        {QStringLiteral("rules")},
        [](sql::Connection& c) { return std::get<std::int64_t>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM rules WHERE profile_id = 2"))); },
        [&](std::int64_t n) { otherRules.push_back(n); });

    // The result is the number of profiles removed: 1 for an existing id, 0 for an unknown one,
    // which is not an error.
    EXPECT_EQ(blockOn(d.deleteProfile(1)), 1);
    EXPECT_EQ(blockOn(d.deleteProfile(99)), 0);
    EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM rules")), 2); // the global rule and profile 2's
    EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM proxy_groups")), 0);
    // Of the pairs (1, 11) and (2, 11) the second stays, and likewise (2, 30) in proxy_dialers.
    EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM disabled_rules")), 1);
    EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM proxy_dialers")), 1);
    // Proxies belong to no profile, so proxy 30 outlives the dialer row that profile 1 had for it.
    EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM custom_proxies")), 1);
    // Lets callbacks waiting in this thread's event queue run before they are counted.
    QCoreApplication::processEvents();
    EXPECT_GE(otherRules.size(), 2u); // ran again although only "profiles" was named

    // The remaining dialer row (2, 30) must now go through its other reference, the one to
    // custom_proxies.
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) { c.exec(QStringLiteral("DELETE FROM custom_proxies")); }));
    EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM proxy_dialers")), 0);
    // In the same way (2, 11) goes with its rule, so both references of each link table have been
    // tried.
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) { c.exec(QStringLiteral("DELETE FROM rules WHERE id = 11")); }));
    EXPECT_EQ(scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM disabled_rules")), 0);
}
