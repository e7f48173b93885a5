#pragma once

#include "database/app_database.h"

#include "util/message_exception.h"
#include "models/build_inputs.h"
#include "models/config.h"
#include "platform/prefs/preferences.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace kolven::database {

// A stored-data migration that cannot go on; the start-up error screen shows its message.
class MigrationError : public util::MessageException {
public:
    using util::MessageException::MessageException;
};

// The store operations the migration uses: the preferences and the database's bulk restore.
// Virtual so a test can make a save fail while the store stays available.
class MigrationStore {
public:
    MigrationStore(prefs::Preferences& preferences, AppDatabase& database)
        : m_prefs(preferences)
        , m_database(database)
    {
    }
    virtual ~MigrationStore() = default;

    virtual QCoro::Task<std::optional<models::Json>> getConfigMap() { return m_prefs.getConfigMap(); }
    // Stores the document's stored form (credentials sealed); false when it could not be
    // stored, also when it could not be sealed.
    virtual QCoro::Task<bool> saveConfig(models::Config config);
    virtual QCoro::Task<std::optional<models::Json>> getClashConfigMap() { return m_prefs.getClashConfigMap(); }
    virtual QCoro::Task<void> clearClashConfig() { return m_prefs.clearClashConfig(); }
    virtual QCoro::Task<int> getVersion() { return m_prefs.getVersion(); }
    virtual QCoro::Task<void> setVersion() { return m_prefs.setVersion(); }
    virtual QCoro::Task<int> getUpgradeVersion() { return m_prefs.getUpgradeVersion(); }
    virtual QCoro::Task<void> setUpgradeVersion() { return m_prefs.setUpgradeVersion(); }
    virtual QCoro::Task<bool> isAvailable() { return m_prefs.isInit(); }
    // Profiles, scripts, rules, disabled rules, proxy groups and rule providers, merged into the
    // database in one transaction; nothing happens when every list is empty.
    virtual QCoro::Task<void> restore(models::MigrationData data);

private:
    prefs::Preferences& m_prefs;
    AppDatabase& m_database;
};

// Converts an old-layout settings document and the records embedded in it (start-up gives the
// conversion of the layer above, which also writes the converted files).
using OldToNowTask = std::function<QCoro::Task<models::MigrationData>(models::Json document)>;

// Brings the stored settings and data from older layouts to the current data version (1), then
// applies the numbered upgrades of the settings' defaults up to level 4, saves what changed and
// gives the settings document the application starts with. Runs once per start, before anything
// else reads the settings; a failure stops the start.
class Migration final {
public:
    static constexpr int kDataVersion = prefs::Preferences::kDataVersion;
    static constexpr int kUpgradeLevel = prefs::Preferences::kUpgradeVersion;

    Migration(MigrationStore& store, OldToNowTask oldToNow)
        : m_store(store)
        , m_oldToNow(std::move(oldToNow))
    {
    }

    QCoro::Task<models::Config> run();

    // The old layout: a document with "proxiesStyle".
    [[nodiscard]] static bool isOldLayout(const std::optional<models::Json>& document);

    // The upgrade steps, each returning a changed copy; only the theme section changes.
    [[nodiscard]] static models::Config resetThemeColors(models::Config config);
    [[nodiscard]] static models::Config keepGlassLook(models::Config config);
    [[nodiscard]] static models::Config followSystemColors(models::Config config);
    [[nodiscard]] static models::Config turnOffSidebarBlur(models::Config config);
    // Steps above fromLevel, up to the current level, in order.
    [[nodiscard]] static models::Config upgraded(models::Config config, int fromLevel);

private:
    QCoro::Task<models::Config> migrate(std::optional<models::Json> document);
    QCoro::Task<models::Config> migrateFromOld(std::optional<models::Json> document);
    QCoro::Task<models::Config> upgrade(models::Config config, bool hadDocument);

    MigrationStore& m_store;
    OldToNowTask m_oldToNow;
};

// The start-up run over the process-wide preferences and database.
QCoro::Task<models::Config> runAppMigration(OldToNowTask oldToNow);

} // namespace kolven::database
