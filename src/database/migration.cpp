/*
 * Brings stored settings up to the current layout and defaults and hands back the document to
 * start with. run() reads the document once and passes it to migrate(), which checks the data
 * version and either decodes it or turns to migrateFromOld(); upgrade() then applies the numbered
 * changes of defaults. Each stage marks its own version number only after any save it needs, so a
 * stage cut short is taken up again at the next start. Reads and writes all go through
 * MigrationStore.
 */
#include "database/migration.h"

#include "database/restore.h"

#include "platform/runtime/common_print.h"

#include <algorithm>

namespace kolven::database {

QCoro::Task<bool> MigrationStore::saveConfig(models::Config config)
{
    // Encoding is kept apart from the write so that a throw from toJson() becomes false, the same
    // answer as a failed write.
    models::Json stored;
    try {
        stored = config.toJson();
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("saveConfig error ") + runtime::errorText(e));
        co_return false;
    }
    auto t = m_prefs.saveConfig(std::move(stored));
    co_return co_await std::move(t);
}

QCoro::Task<void> MigrationStore::restore(models::MigrationData data)
{
    RestoreData r;
    r.profiles = std::move(data.profiles);
    r.scripts = std::move(data.scripts);
    r.rules = std::move(data.rules);
    r.disabledRules = std::move(data.disabledRules);
    r.proxyGroups = std::move(data.proxyGroups);
    r.providers = std::move(data.clashProviders);
    // Nothing to restore: the database is not even opened.
    if (r.empty())
        co_return;
    // The qualified name is needed: inside this class a plain restore would find the member
    // itself. data.configMap is not used here; migrateFromOld() saves the settings separately.
    auto t = database::restore(m_database, std::move(r));
    co_await std::move(t);
}

namespace {

// The WebDAV password the document stores: under "davProps", or under the legacy "dav" when
// "davProps" is absent; only a non-empty text counts.
std::optional<QString> storedDavPassword(const models::Json& document)
{
    if (!document.is_object())
        return std::nullopt;
    // The key's presence decides, not its value: with "davProps" null and a password under "dav",
    // the section is still "davProps", the object test below fails and the result is empty.
    const char* section = document.contains("davProps") ? "davProps" : "dav";
    const auto it = document.find(section);
    if (it == document.end() || !it->is_object())
        return std::nullopt;
    const auto p = it->find("password");
    if (p == it->end() || !p->is_string())
        return std::nullopt;
    const QString password = QString::fromStdString(p->get<std::string>());
    if (password.isEmpty())
        return std::nullopt;
    return password;
}

QString newerVersionMessage(int version)
{
    return QStringLiteral("Local data version ") + QString::number(version) + QStringLiteral(" is newer than ")
        + QString::number(Migration::kDataVersion) + QLatin1Char('.');
}

} // namespace

bool Migration::isOldLayout(const std::optional<models::Json>& document)
{
    return document && document->is_object() && document->contains("proxiesStyle");
}

QCoro::Task<models::Config> Migration::run()
{
    auto read = m_store.getConfigMap();
    std::optional<models::Json> document = co_await std::move(read);
    // Taken before the document is moved into migrate(); upgrade() needs it to tell a first start
    // from stored settings.
    const bool hadDocument = document.has_value();
    auto migrating = migrate(std::move(document));
    models::Config config = co_await std::move(migrating);
    auto upgrading = upgrade(std::move(config), hadDocument);
    co_return co_await std::move(upgrading);
}

QCoro::Task<models::Config> Migration::migrate(std::optional<models::Json> document)
{
    auto readVersion = m_store.getVersion();
    const int version = co_await std::move(readVersion);
    if (version > kDataVersion)
        throw MigrationError(newerVersionMessage(version));
    if (version == kDataVersion) {
        // Stays empty only when strict decoding of an old-layout document fails; control then
        // falls out of this block into migrateFromOld(), although the version number is already
        // current.
        std::optional<models::Config> decoded;
        if (!document) {
            decoded = models::Config::realFromJson(std::nullopt);
        } else if (isOldLayout(document)) {
            try {
                decoded = models::Config::strictFromJson(*document);
            } catch (const std::exception& e) {
                // Taken as data never migrated.
                runtime::logWarning(QStringLiteral("Stored settings of the old layout need migrating: ") + runtime::errorText(e));
            }
        } else {
            decoded = models::Config::realFromJson(document);
        }
        if (decoded) {
            const auto stored = document ? storedDavPassword(*document) : std::nullopt;
            if (stored && decoded->davProps && decoded->davProps->password == *stored) {
                // Still stored in the clear: the stored form seals it.
                auto save = m_store.saveConfig(*decoded);
                if (!co_await std::move(save))
                    throw MigrationError(QStringLiteral("Failed to obfuscate the legacy WebDAV password"));
            }
            co_return *decoded;
        }
    }
    auto old = migrateFromOld(std::move(document));
    co_return co_await std::move(old);
}

// The order of steps allows for interruption: records go to the database first, then the settings
// are saved, then the separate clash settings are cleared, and the version is marked last. Data
// below the current version therefore comes back here until every step has finished.
QCoro::Task<models::Config> Migration::migrateFromOld(std::optional<models::Json> document)
{
    auto readClash = m_store.getClashConfigMap();
    const std::optional<models::Json> clash = co_await std::move(readClash);
    bool clearClash = false;
    models::MigrationData data;
    if (isOldLayout(document)) {
        models::Json copy = *document;
        if (clash) {
            // The separately stored clash settings win here and replace any patchClashConfig in
            // the old document; in the last branch below, the document's own entry wins.
            copy["patchClashConfig"] = *clash;
            clearClash = true;
        }
        auto converting = m_oldToNow(std::move(copy));
        data = co_await std::move(converting);
    } else if (!clash) {
        data.configMap = document;
    } else {
        models::Json copy = document && document->is_object() ? *document : models::Json::object();
        if (!copy.contains("patchClashConfig"))
            copy["patchClashConfig"] = *clash;
        clearClash = true;
        data.configMap = std::move(copy);
    }

    // Decoded before data is moved into restore(), after which configMap can no longer be relied
    // on.
    models::Config config = models::Config::realFromJson(data.configMap);
    auto restoring = m_store.restore(std::move(data));
    co_await std::move(restoring);

    auto save = m_store.saveConfig(config);
    if (co_await std::move(save)) {
        // Cleared only once the save has succeeded: until then the separate entry may be the sole
        // stored copy of these settings.
        if (clearClash) {
            auto clear = m_store.clearClashConfig();
            co_await std::move(clear);
        }
        auto mark = m_store.setVersion();
        co_await std::move(mark);
    } else {
        auto available = m_store.isAvailable();
        if (co_await std::move(available))
            throw MigrationError(QStringLiteral("Failed to save migrated preferences"));
        // Without a store nothing is recorded: the migration runs again next start.
    }
    co_return config;
}

QCoro::Task<models::Config> Migration::upgrade(models::Config config, bool hadDocument)
{
    auto readLevel = m_store.getUpgradeVersion();
    const int level = co_await std::move(readLevel);
    if (level >= kUpgradeLevel)
        co_return config;
    // A first start already has the upgraded defaults.
    models::Config result = hadDocument ? upgraded(config, level) : config;
    // When the steps changed nothing there is no save, but the level is still marked below, so
    // they are not tried again.
    if (!(result == config)) {
        auto save = m_store.saveConfig(result);
        if (!co_await std::move(save))
            co_return config; // the level stays, so the steps run again next start
    }
    auto mark = m_store.setUpgradeVersion();
    co_await std::move(mark);
    co_return result;
}

QCoro::Task<models::Config> runAppMigration(OldToNowTask oldToNow)
{
    // Migration keeps a reference to store, and both live in this coroutine's frame. Awaiting
    // run() here keeps them alive until it ends; handing its task straight to the caller would
    // not.
    MigrationStore store(prefs::Preferences::instance(), AppDatabase::instance());
    Migration migration(store, std::move(oldToNow));
    auto t = migration.run();
    co_return co_await std::move(t);
}

// ---- upgrade steps -----------------------------------------------------------------------

models::Config Migration::resetThemeColors(models::Config config)
{
    auto& t = config.themeProps;
    t.primaryColor = 0xFF007AFF;
    t.colorStyle = models::ColorStyle::vivid;
    t.primaryColors = {0xFF007AFF, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C, 0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
    return config;
}

models::Config Migration::keepGlassLook(models::Config config)
{
    if (config.themeProps.liquidGlass == models::LiquidGlassMode::standard)
        config.themeProps.liquidGlass = models::LiquidGlassMode::ultra;
    return config;
}

models::Config Migration::followSystemColors(models::Config config)
{
    const auto follow = [](qint64 c) -> qint64 {
        switch (c) {
        case 0xFFAF52DE:
            return 0xFFCB30E0;
        case 0xFFFF3B30:
            return 0xFFFF383C;
        case 0xFFFF9500:
            return 0xFFFF8D28;
        default:
            return c;
        }
    };
    auto& t = config.themeProps;
    if (t.primaryColor)
        t.primaryColor = follow(*t.primaryColor);
    std::vector<qint64> palette;
    for (const qint64 c : t.primaryColors) {
        const qint64 n = follow(c);
        // Mapping can make two entries equal: {0xFFAF52DE, 0xFFCB30E0} gives 0xFFCB30E0 twice, and
        // only the first is kept. The order of the remaining colours does not change.
        if (std::find(palette.begin(), palette.end(), n) == palette.end())
            palette.push_back(n);
    }
    t.primaryColors = std::move(palette);
    return config;
}

models::Config Migration::turnOffSidebarBlur(models::Config config)
{
    config.themeProps.sidebarBlur = false;
    return config;
}

models::Config Migration::upgraded(models::Config config, int fromLevel)
{
    using Step = models::Config (*)(models::Config);
    // The entry at index n - 1 takes the settings to level n, so positions are fixed: a new step
    // goes at the end, together with a raised kUpgradeLevel, which bounds the loop.
    static constexpr Step kSteps[] = {resetThemeColors, keepGlassLook, followSystemColors, turnOffSidebarBlur};
    // From level 2 the loop starts at step 3 and runs kSteps[2] and kSteps[3]. A negative level
    // counts as 0 and runs every step.
    for (int step = std::max(fromLevel, 0) + 1; step <= kUpgradeLevel; ++step)
        config = kSteps[step - 1](std::move(config));
    return config;
}

} // namespace kolven::database
