/*
 * Runs the start-up migration against a real preference file and a real database file in a
 * temporary directory. A test writes the file as an earlier start left it, runs a Migration over
 * it and compares the returned config with what file and database hold afterwards. The file
 * carries two levels: version for the data layout and upgradeVersion for the settings steps. The
 * conversion of old data is a callback from the fixture that records the documents it is given,
 * and saves go through a store that can be told to refuse them.
 */
#include "database/migration.h"

#include "database/daos.h"
#include "database/resource_rows.h"

#include "platform/secure/secret_box.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kolven;
using namespace kolven::database;
using kolven::runtime::blockOn;
using models::Json;

namespace {

// A store whose config saves can be made to fail while it stays available.
struct TestStore : MigrationStore {
    using MigrationStore::MigrationStore;
    bool failSaves = false;
    int saves = 0;
    QCoro::Task<bool> saveConfig(models::Config config) override
    {
        // Counted before the refusal, so attempts that fail are counted too.
        ++saves;
        if (failSaves)
            co_return false;
        auto t = MigrationStore::saveConfig(std::move(config));
        co_return co_await std::move(t);
    }
};

// Each run() builds new preferences and a new store over the same file, which acts as a restart,
// while the database stays open for the whole test. So store->saves counts the latest run() only,
// but converted keeps growing over the runs of a test.
struct MigrationRun : ::testing::Test {
    // Declared first and so destroyed last: the directory must outlast the preferences, database
    // and store that use files in it.
    QTemporaryDir dir;
    QString prefsPath;
    std::unique_ptr<prefs::Preferences> preferences;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<TestStore> store;
    std::vector<Json> converted; // documents handed to the old-data conversion
    models::MigrationData conversion;

    void SetUp() override
    {
        // A fixed key, set before any run, lets the test open what the migration has sealed.
        secure::setKeyForTesting(QByteArray(32, 'k'));
        prefsPath = dir.filePath(QStringLiteral("shared_preferences.json"));
        const QString dbPath = dir.filePath(QStringLiteral("database.sqlite"));
        // The path is captured by copy, as the local variable is gone once SetUp returns.
        database = std::make_unique<AppDatabase>([dbPath] { return dbPath; });
    }
    void TearDown() override { blockOn(database->close()); }

    // Writes the preference file as an earlier run left it; the config key holds JSON text.
    void storeFile(const std::optional<Json>& config, int version, int upgradeVersion = 0,
                   const std::optional<Json>& clash = std::nullopt)
    {
        Json file = Json::object();
        if (config)
            file["config"] = config->dump();
        if (clash)
            file["clash_config"] = clash->dump();
        // Zero leaves the key out, which is the state of a file that never recorded a version.
        if (version)
            file["version"] = version;
        if (upgradeVersion)
            file["upgradeVersion"] = upgradeVersion;
        QFile f(prefsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(file.dump()));
    }
    Json file() const
    {
        QFile f(prefsPath);
        if (!f.open(QIODevice::ReadOnly))
            return Json();
        return Json::parse(f.readAll().toStdString());
    }
    Json storedConfig() const { return Json::parse(file().at("config").get<std::string>()); }

    // Plays one start of the program. The callback hands the document back as configMap, next to
    // the profiles and scripts the test has put into conversion, so the resulting settings still
    // come from the stored document.
    models::Config run()
    {
        preferences = std::make_unique<prefs::Preferences>(prefsPath);
        store = std::make_unique<TestStore>(*preferences, *database);
        Migration migration(*store, [this](Json document) -> QCoro::Task<models::MigrationData> {
            converted.push_back(document);
            auto data = conversion;
            data.configMap = document;
            co_return data;
        });
        // blockOn keeps this frame, and with it the migration and its callback, alive until the
        // task is done.
        return blockOn(migration.run());
    }
    // A start whose every save fails; the old-data conversion gives nothing.
    models::Config runWithFailingSaves()
    {
        preferences = std::make_unique<prefs::Preferences>(prefsPath);
        // This store is local and the member is left alone, so store->saves does not count these
        // attempts.
        TestStore failing(*preferences, *database);
        failing.failSaves = true;
        Migration migration(failing, [](Json) -> QCoro::Task<models::MigrationData> { co_return models::MigrationData{}; });
        return blockOn(migration.run());
    }
    std::vector<models::Profile> storedProfiles()
    {
        return blockOn(database->sql().read([](sql::Connection& c) { return queryProfiles(c); }));
    }
};

// Starts from the default config and changes theme fields only. The colour style is set to soft
// because the colour reset leaves vivid, which makes it visible whether that step ran.
models::Config themed(std::optional<qint64> primary, std::vector<qint64> palette, models::LiquidGlassMode glass, bool blur)
{
    auto c = models::Config::realFromJson(std::nullopt);
    c.themeProps.primaryColor = primary;
    c.themeProps.primaryColors = std::move(palette);
    c.themeProps.liquidGlass = glass;
    c.themeProps.sidebarBlur = blur;
    c.themeProps.colorStyle = models::ColorStyle::soft;
    return c;
}

} // namespace

TEST_F(MigrationRun, FirstStartRecordsCurrentVersionsAndSavesDefaults)
{
    // There is no file yet, so the defaults are returned and saved, and both levels are recorded
    // at their current values, 1 and 4, at once.
    const auto config = run();
    EXPECT_EQ(config, models::Config::realFromJson(std::nullopt));
    const Json f = file();
    EXPECT_EQ(f.at("version"), 1);
    EXPECT_EQ(f.at("upgradeVersion"), 4);
    EXPECT_EQ(models::Config::realFromJson(storedConfig()), config);
    EXPECT_TRUE(converted.empty());
}

TEST_F(MigrationRun, CurrentDocumentIsTakenAsItIsAndNothingIsWritten)
{
    // This purple, the standard glass and the blur are all values that an upgrade step would
    // change, so a step run by mistake would show in the result.
    auto doc = themed(0xFFAF52DE, {0xFFAF52DE}, models::LiquidGlassMode::standard, true);
    storeFile(doc.toJson(), 1, 4);
    const Json before = file();
    const auto config = run();
    EXPECT_EQ(config, doc); // no step ran at level 4
    EXPECT_EQ(file(), before);
    EXPECT_EQ(store->saves, 0);
}

TEST_F(MigrationRun, NewerDataVersionIsRefusedAndNothingChanges)
{
    // Data version 2 is one too new, and upgrade level 1 leaves steps to run. The refusal has to
    // come before any of them is saved.
    storeFile(models::Config::realFromJson(std::nullopt).toJson(), 2, 1);
    const Json before = file();
    try {
        run();
        FAIL() << "a newer data version was accepted";
    } catch (const MigrationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Local data version 2 is newer than 1."));
    }
    EXPECT_EQ(file(), before);
}

TEST_F(MigrationRun, OldLayoutIsConvertedRestoredAndUpgraded)
{
    Json doc = themed(0xFF112233, {0xFF112233}, models::LiquidGlassMode::standard, true).toJson();
    // This key marks the old layout. With it and no recorded version the document goes to the
    // conversion; a document at version 0 without it is not converted, as a later test shows.
    doc["proxiesStyle"] = Json::object();
    const Json clash = {{"mixed-port", 7890}};
    storeFile(doc, 0, 0, clash);
    auto p = models::Profile::normal(QStringLiteral("converted"));
    p.id = 7;
    conversion.profiles = {p};
    models::Script s;
    s.id = 8;
    s.label = QStringLiteral("script");
    s.lastUpdateTime = QDateTime::fromSecsSinceEpoch(1700000000);
    conversion.scripts = {s};

    const auto config = run();
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].at("patchClashConfig"), clash); // the legacy core settings go along
    EXPECT_EQ(storedProfiles().size(), 1u);
    EXPECT_EQ(storedProfiles()[0].label, QStringLiteral("converted"));
    EXPECT_EQ(blockOn(database->sql().read([](sql::Connection& c) { return queryScripts(c); })).size(), 1u);
    const Json f = file();
    EXPECT_FALSE(f.contains("clash_config"));
    EXPECT_EQ(f.at("version"), 1);
    EXPECT_EQ(f.at("upgradeVersion"), 4);
    // Every step applied: reset colours, glass kept ultra, blur off.
    EXPECT_EQ(config.themeProps.primaryColor, 0xFF007AFF);
    EXPECT_EQ(config.themeProps.colorStyle, models::ColorStyle::vivid);
    EXPECT_EQ(config.themeProps.liquidGlass, models::LiquidGlassMode::ultra);
    EXPECT_FALSE(config.themeProps.sidebarBlur);
    // The saved document decodes to exactly what was returned, so the next start begins with the
    // same settings.
    EXPECT_EQ(models::Config::realFromJson(storedConfig()), config);
}

TEST_F(MigrationRun, OldLayoutAtVersionOneConvertsOnlyWhenStrictDecodingFails)
{
    Json doc = models::Config::realFromJson(std::nullopt).toJson();
    doc["proxiesStyle"] = Json::object();
    storeFile(doc, 1, 4);
    // At version 1 the old key alone does not lead to a conversion, because the document still
    // decodes.
    run();
    EXPECT_TRUE(converted.empty());
    EXPECT_TRUE(storedProfiles().empty());

    // A number stands where a list of names belongs.
    doc["excludeSSIDs"] = 5; // strict decoding throws
    storeFile(doc, 1, 4);
    auto p = models::Profile::normal(QStringLiteral("converted"));
    p.id = 7;
    conversion.profiles = {p};
    run();
    EXPECT_EQ(converted.size(), 1u);
    EXPECT_EQ(storedProfiles().size(), 1u);
}

TEST_F(MigrationRun, LegacyCoreSettingsWithoutOldLayoutKeepTheDocumentsOwnPatch)
{
    Json doc = models::Config::realFromJson(std::nullopt).toJson();
    const Json own = {{"mixed-port", 1234}};
    doc["patchClashConfig"] = own;
    // Version 0 with legacy core settings but without the old layout's key. The version is raised
    // and clash_config removed, yet its port 7890 does not replace the 1234 in the document's own
    // patch.
    storeFile(doc, 0, 4, Json{{"mixed-port", 7890}});
    const auto config = run();
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(config, models::Config::realFromJson(doc));
    EXPECT_FALSE(file().contains("clash_config"));
    EXPECT_EQ(file().at("version"), 1);
}

TEST_F(MigrationRun, ClearWebDavPasswordIsSavedSealed)
{
    Json doc = models::Config::realFromJson(std::nullopt).toJson();
    doc["davProps"] = {{"uri", "https://dav.example.com"}, {"user", "me"}, {"password", "hunter2"}};
    storeFile(doc, 1, 4);
    const auto config = run();
    ASSERT_TRUE(config.davProps);
    EXPECT_EQ(config.davProps->password, QStringLiteral("hunter2"));
    // The returned config carries the clear password for use, while the file must hold only the
    // sealed form.
    const QString stored = QString::fromStdString(storedConfig().at("davProps").at("password").get<std::string>());
    EXPECT_TRUE(secure::isSealedSecret(stored));
    EXPECT_EQ(secure::openSecret(stored), QStringLiteral("hunter2"));

    // Already sealed: nothing is saved on the next start.
    run();
    EXPECT_EQ(store->saves, 0);

    // A re-seal that cannot be saved stops the start.
    storeFile(doc, 1, 4);
    try {
        runWithFailingSaves();
        FAIL() << "an unsealed password was accepted";
    } catch (const MigrationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to obfuscate the legacy WebDAV password"));
    }
}

TEST_F(MigrationRun, FailedSavesStopOrRetryAsTheyShould)
{
    // Migrated data that cannot be saved stops the start; the version stays.
    storeFile(std::nullopt, 0, 0, Json{{"mixed-port", 7890}});
    try {
        runWithFailingSaves();
        FAIL() << "an unsaved migration was accepted";
    } catch (const MigrationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to save migrated preferences"));
    }
    // With no version written and the legacy settings still in place, the next start can migrate
    // again from the same data.
    EXPECT_FALSE(file().contains("version"));
    EXPECT_TRUE(file().contains("clash_config"));

    // Upgraded settings that cannot be saved: the document as it was, the level kept.
    auto doc = themed(0xFF112233, {}, models::LiquidGlassMode::standard, true);
    storeFile(doc.toJson(), 1, 2);
    // Steps 3 and 4 apply at level 2 and would turn the blur off. Getting doc back with the blur
    // still on shows that the unsaved result was given up, and the kept level lets a later start
    // try again.
    EXPECT_EQ(runWithFailingSaves(), doc);
    EXPECT_EQ(file().at("upgradeVersion"), 2);
}

TEST_F(MigrationRun, UnavailableStoreStillGivesAUsableDocument)
{
    {
        // The inner scope closes the file, so its text is written out before run() opens it.
        QFile f(prefsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a preference store");
    }
    // The text is not JSON, so the store cannot be used; the start goes on with the defaults
    // instead of throwing.
    const auto config = run();
    EXPECT_EQ(config, models::Config::realFromJson(std::nullopt));
    QFile f(prefsPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a preference store")); // nothing saved over it
}

TEST_F(MigrationRun, UpgradeStepsRunAboveTheStoredLevelOnlyForAStoredDocument)
{
    // Level 2: only steps 3 and 4. Step 1 would reset the primary colour, step 2 the glass.
    auto doc = themed(0xFFAF52DE, {0xFFFF3B30, 0xFFFF383C, 0xFFFF9500}, models::LiquidGlassMode::standard, true);
    storeFile(doc.toJson(), 1, 2);
    const auto config = run();
    EXPECT_EQ(config.themeProps.primaryColor, 0xFFCB30E0);
    // 0xFFFF3B30 becomes 0xFFFF383C, which the palette already holds, so the two fall together;
    // 0xFFFF9500 becomes 0xFFFF8D28. Three colours end up as two.
    EXPECT_EQ(config.themeProps.primaryColors, (std::vector<qint64>{0xFFFF383C, 0xFFFF8D28}));
    EXPECT_EQ(config.themeProps.liquidGlass, models::LiquidGlassMode::standard);
    EXPECT_EQ(config.themeProps.colorStyle, models::ColorStyle::soft);
    EXPECT_FALSE(config.themeProps.sidebarBlur);
    EXPECT_EQ(file().at("upgradeVersion"), 4);
    EXPECT_EQ(models::Config::realFromJson(storedConfig()), config);
}

TEST(MigrationSteps, EachStepChangesOnlyItsPart)
{
    auto base = themed(std::nullopt, {0xFFAF52DE, 0xFFCB30E0}, models::LiquidGlassMode::none, true);
    base.excludeSSIDs = {QStringLiteral("home")};
    // Only standard glass is turned into ultra; the other two modes pass through unchanged.
    for (auto glass : {models::LiquidGlassMode::none, models::LiquidGlassMode::ultra}) {
        auto c = base;
        c.themeProps.liquidGlass = glass;
        EXPECT_EQ(Migration::keepGlassLook(c), c);
    }
    auto standard = base;
    standard.themeProps.liquidGlass = models::LiquidGlassMode::standard;
    EXPECT_EQ(Migration::keepGlassLook(standard).themeProps.liquidGlass, models::LiquidGlassMode::ultra);

    const auto followed = Migration::followSystemColors(base);
    EXPECT_EQ(followed.themeProps.primaryColor, std::nullopt); // following the system accent stays so
    // 0xFFAF52DE becomes 0xFFCB30E0, which is already in the list, so one entry remains.
    EXPECT_EQ(followed.themeProps.primaryColors, std::vector<qint64>{0xFFCB30E0});
    // With the old theme put back, the copy can differ from base only outside the theme, which the
    // step must not touch. The filled excludeSSIDs gives that comparison something to find.
    auto rest = followed;
    rest.themeProps = base.themeProps;
    EXPECT_EQ(rest, base);

    EXPECT_EQ(Migration::upgraded(base, 4), base);
    // From level 0 all four steps run, to be read from the inside out. The order matters: the
    // colour reset comes before the step that maps old system colours to new ones.
    EXPECT_EQ(Migration::upgraded(base, 0), Migration::turnOffSidebarBlur(Migration::followSystemColors(
                                                Migration::keepGlassLook(Migration::resetThemeColors(base)))));
}
