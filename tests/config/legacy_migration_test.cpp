/*
 * Checks the conversion of an old JSON config into separate records for scripts, rules and
 * profiles. Each test parses a document, migrates it against a temporary home directory and
 * compares three results: the returned records, the rewritten config map and the files found on
 * disk. Links between records are checked through the ids in the returned data, so the tests do
 * not depend on how ids are made.
 */
#include "config/legacy_migration.h"

#include "models/format_error.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using models::Json;

namespace {

// A file that cannot be opened reads as empty, so compare the result with non-empty text if the
// file has to exist.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LegacyMigration, MovesScriptsRulesAndProfilesToRecords)
{
    QTemporaryDir home;
    // Opening a file for writing does not create its folder, so the folder has to come first.
    ASSERT_TRUE(QDir().mkpath(home.filePath("profiles")));
    QFile old(home.filePath("profiles/p1.yaml"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("proxies: []\n");
    // Closing flushes the text to disk before the migration looks for the file.
    old.close();

    Json doc = Json::parse(R"({
      "isAccessControl": true, "accessControl": {"mode": "x"}, "vpnProps": {"enable": true},
      "appSetting": {"recoveryStrategy": "override"},
      "scriptProps": {"scripts": [{"id": "s1", "content": "function main(c){return c}", "label": "One"},
                                  {"id": "s2", "content": "x", "label": "Two"},
                                  {"id": "s3", "content": "no label"}]},
      "rules": [{"id": "r1", "value": "DOMAIN,a.com,DIRECT"}],
      "profiles": [
        {"id": "p1", "url": "https://sub.example/x", "label": "Sub", "autoUpdateDuration": 86400000,
         "overwrite": {"type": "script", "scriptOverwrite": {"scriptId": "s2"},
                       "standardOverwrite": {"addedRules": [{"id": "r2", "value": "MATCH,Proxy"}],
                                             "disabledRuleIds": ["r1", "nope"]}}},
        {"id": "p2", "label": "Local", "autoUpdateDuration": 86400000, "overwrite": {"scriptOverwrite": {"scriptId": "gone"}}}
      ],
      "currentProfileId": "p2"
    })");
    // Waits for the task to finish, so the records and the files can be checked right after it.
    const models::MigrationData data = runtime::blockOn(oldToNowTask(doc, home.path()));
    const Json& out = *data.configMap;

    EXPECT_EQ(out["accessControl"]["enable"], true);
    EXPECT_EQ(out["vpnProps"]["accessControlProps"]["mode"], "x");
    EXPECT_EQ(out["appSettingProps"]["restoreStrategy"], "override");
    EXPECT_TRUE(out.contains("appSetting")); // old keys stay

    // Three scripts go in and two come out: s3 has no label.
    ASSERT_EQ(data.scripts.size(), 2u);
    EXPECT_EQ(readFile(home.filePath(QStringLiteral("scripts/%1.js").arg(data.scripts[0].id))), "function main(c){return c}");
    EXPECT_EQ(QDir(home.filePath("scripts")).entryList(QDir::Files).size(), 2);

    // The shared rule r1 comes first, then r2, which the first profile adds for itself.
    ASSERT_EQ(data.rules.size(), 2u);
    EXPECT_EQ(data.rules[0].rawValue(), "DOMAIN,a.com,DIRECT");
    EXPECT_EQ(data.rules[1].profileId, data.profiles[0].id);
    // The profile disables "r1" and "nope"; no rule has the second id, so one entry remains.
    ASSERT_EQ(data.disabledRules.size(), 1u);
    EXPECT_EQ(data.disabledRules[0], (models::DisabledRule{data.profiles[0].id, data.rules[0].id}));

    ASSERT_EQ(data.profiles.size(), 2u);
    EXPECT_EQ(data.profiles[0].type, models::ProfileType::url);
    EXPECT_EQ(data.profiles[0].extendType, models::ExtendType::script);
    EXPECT_EQ(data.profiles[0].scriptId, data.scripts[1].id);
    EXPECT_EQ(data.profiles[1].type, models::ProfileType::file);
    // The script id "gone" matches no script, so the link is empty instead of dangling.
    EXPECT_EQ(data.profiles[1].scriptId, std::nullopt);
    EXPECT_EQ(out["currentProfileId"], data.profiles[1].id);
    EXPECT_EQ(readFile(home.filePath(QStringLiteral("profiles/%1.yaml").arg(data.profiles[0].id))), "proxies: []\n");

    for (const char* bad : {R"({"rules": {"a": 1}})", R"({"profiles": [3]})", R"({"rules": [{"id": 4}]})",
                            R"({"appSetting": []})"}) {
        // Parsed outside the expectation: these texts are valid JSON with a wrong shape, and the
        // error must come from the migration.
        Json broken = Json::parse(bad);
        EXPECT_THROW((void)migrateLegacyConfig(broken, home.path(), home.path()), models::FormatError) << bad;
    }
}

// A rule line of a type this build does not know is left out with a warning instead of failing
// the migration; the migrated document still holds it, and no disabled rule names it.
TEST(LegacyMigration, RuleOfUnknownTypeIsLeftOutAndTheRestMigrates)
{
    QTemporaryDir home;
    Json doc = Json::parse(R"({
      "rules": [{"id": "r1", "value": "USER-AGENT,curl*,DIRECT"}, {"id": "r2", "value": "DOMAIN,a.com,DIRECT"}],
      "profiles": [{"id": "p1", "label": "Local", "autoUpdateDuration": 86400000,
                    "overwrite": {"standardOverwrite": {"disabledRuleIds": ["r1", "r2"]}}}]
    })");
    // Has to exist before the migration runs, or the warning counted at the end would be missed.
    runtime::ScopedLogCapture log;
    const models::MigrationData data = migrateLegacyConfig(doc, home.path(), home.path());
    ASSERT_EQ(data.rules.size(), 1u);
    EXPECT_EQ(data.rules[0].rawValue(), "DOMAIN,a.com,DIRECT");
    // Both rules were disabled, but r1 has no record to point to, so r2's entry remains.
    ASSERT_EQ(data.disabledRules.size(), 1u);
    EXPECT_EQ(data.disabledRules[0].ruleId, data.rules[0].id);
    ASSERT_EQ(data.profiles.size(), 1u);
    EXPECT_EQ((*data.configMap)["rules"][0]["value"], "USER-AGENT,curl*,DIRECT");
    EXPECT_EQ(log.count(QStringLiteral("Left out rule of unknown type: USER-AGENT,curl*,DIRECT")), 1);
}
