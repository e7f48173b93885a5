/*
 * Brings the application up in two phases that share the one Bootstrap object and the container
 * held in the global state. The first phase looks up the desktop colours, takes the data directory
 * lock, wires the lower layers to that directory, migrates the configuration and only then builds
 * the container from it. The second phase uses the actions made at the end of the first to show
 * the window, check the preferences and start the core. The function members are replaceable hooks
 * whose defaults are set in the constructor, so code that installs its own must do so before the
 * phase that calls them.
 */
#include "manager/bootstrap.h"

#include "config/config_build.h"
#include "config/legacy_migration.h"
#include "core/core_paths.h"
#include "core/core_service.h"
#include "database/app_database.h"
#include "database/daos.h"
#include "database/migration.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "models/dns_query.h"
#include "l10n/app_localizations.h"
#include "manager/app_path.h"
#include "manager/core_container.h"
#include "manager/core_wiring.h"
#include "manager/error_facts.h"
#include "manager/desktop/desktop_window.h"
#include "manager/desktop/window.h"
#include "manager/startup_actions.h"
#include "manager/startup_window.h"
#include "manager/link_manager.h"
#include "platform/engine/method_channel.h"
#include "platform/prefs/preferences.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/velkar/script_evaluator.h"
#include "providers/action.h"
#include "providers/app_state.h"
#include "providers/config_state.h"
#include "providers/global_state.h"
#include "providers/log_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"
#include "util/message_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

#include <cstdio>
#include <unistd.h>

namespace kolven::manager {

using namespace kolven::providers;

namespace {

// The data directory could not be locked for a reason other than another instance.
class DataDirectoryUnavailable final : public util::MessageException {
public:
    using util::MessageException::MessageException;
};

vantor_ui::Brightness platformBrightness()
{
    // Judges the theme by the HSL lightness of the window colour, which runs from 0 to 255:
    // #202020 gives 32 and counts as dark, #F0F0F0 gives 240 and counts as light.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? vantor_ui::Brightness::dark : vantor_ui::Brightness::light;
}

QCoro::Task<std::optional<std::uint32_t>> channelAccentColor()
{
    const engine::MethodChannel channel(QStringLiteral("io.material.plugins/dynamic_color"));
    const engine::Value answer = co_await channel.invokeMethod(QStringLiteral("getAccentColor"));
    if (answer.isNull())
        co_return std::nullopt;
    // The cast keeps the 32 ARGB bits when the host sends the colour as a signed number: -16745729
    // becomes 0xFF007AFF.
    co_return static_cast<std::uint32_t>(answer.toInt());
}

QCoro::Task<std::optional<std::vector<std::uint32_t>>> channelCorePalette()
{
    const engine::MethodChannel channel(QStringLiteral("io.material.plugins/dynamic_color"));
    // Most hosts have no core palette: asked as an outcome, so their "not implemented" is no
    // exception on every start.
    engine::MethodOutcome answer = co_await channel.call(QStringLiteral("getCorePalette"));
    // A real error is turned back into an exception so that initDynamicColor logs it, while a
    // missing implementation or a null answer below quietly means no palette.
    if (answer.kind == engine::MethodOutcome::Kind::error)
        throw engine::ChannelException(answer.code, answer.message, answer.details);
    if (answer.kind == engine::MethodOutcome::Kind::notImplemented || answer.value.isNull())
        co_return std::nullopt;
    std::vector<std::uint32_t> palette;
    for (const engine::Value& v : answer.value.toList())
        palette.push_back(static_cast<std::uint32_t>(v.toInt()));
    co_return palette;
}

} // namespace

Bootstrap& Bootstrap::instance()
{
    // Held by a pointer that is never deleted, so the destructor does not run during static
    // destruction, when other singletons it refers to may already be gone.
    static Bootstrap* bootstrap = new Bootstrap();
    return *bootstrap;
}

Bootstrap::Bootstrap()
    : exitProcess([](int code) {
        // _exit skips the stdio flush that exit would do, so buffered output would be lost without
        // this.
        std::fflush(nullptr);
        ::_exit(code);
    })
    , accentColor(channelAccentColor)
    , corePalette(channelCorePalette)
    , confirm([](QString title, QString) -> QCoro::Task<bool> {
        // Answering cancel is the harmless default: handleFailedPreference then leaves the
        // preferences file in place instead of deleting it unasked.
        runtime::logInfo(QStringLiteral("confirm: ") + title + QStringLiteral(": no dialog is installed, answering cancel"));
        co_return false;
    })
{
}

Bootstrap::~Bootstrap() = default;

AttachActions& Bootstrap::actions() const
{
    // m_actions is set near the end of initData, so a call before init has got that far throws
    // instead of dereferencing null.
    if (!m_actions)
        throw reactive::StateError("the actions exist once the state container does");
    return *m_actions;
}

QCoro::Task<reactive::ProviderContainer*> Bootstrap::init(int osVersion)
{
    globalState().appEnv = QStringLiteral("stable");
    // The colours are looked up before the container exists, so they are carried by value into
    // initData, which publishes them there.
    const manager::desktop::DynamicColors colors = co_await initDynamicColor();
    co_return co_await initData(osVersion, colors);
}

QCoro::Task<manager::desktop::DynamicColors> Bootstrap::initDynamicColor()
{
    // The two lookups are caught separately, so a failure of one neither loses the other's answer
    // nor stops the start.
    std::optional<std::vector<std::uint32_t>> palette;
    std::optional<std::uint32_t> accent;
    try {
        palette = co_await corePalette();
    } catch (...) {
        const auto e = std::current_exception();
        // A host without the request answers "not implemented": simply no palette.
        try {
            std::rethrow_exception(e);
        } catch (const engine::ChannelNotImplemented&) {
        } catch (...) {
            runtime::logWarning(QStringLiteral("Failed to get core palette: ") + runtime::errorText(e));
        }
    }
    try {
        accent = co_await accentColor();
    } catch (...) {
        runtime::logWarning(QStringLiteral("Failed to get accent color: ") + runtime::errorText(std::current_exception()));
    }
    manager::desktop::DynamicColors colors;
    // With no accent from the host, the fallback is an opaque blue: alpha FF, red 00, green 7A,
    // blue FF.
    colors.accentColor = vantor_ui::Color::fromArgb32(accent.value_or(0xFF007AFF));
    // The size check keeps indexes 4 and 8 in range; a shorter list, say of 12 entries, is ignored
    // and both seeds keep their defaults.
    if (palette && palette->size() >= 13) {
        colors.darkSeed = vantor_ui::Color::fromArgb32((*palette)[8]);
        colors.lightSeed = vantor_ui::Color::fromArgb32((*palette)[4]);
    }
    co_return colors;
}

QCoro::Task<void> Bootstrap::claimDataDirectory()
{
    // The lock comes before any use of the directory's contents, since two processes must not
    // migrate or write the same files.
    const LockResult lock = co_await SingleInstanceLock::instance().acquire();
    const QString home = co_await appPath().homeDirPath();
    if (lock.outcome == LockOutcome::heldElsewhere) {
        runtime::logInfo(QStringLiteral("another instance owns the data directory, exiting"));
        // Handing over the links is best effort: without a socket path, or when the owner does not
        // take them, this process still ends.
        if (const auto socket = instanceSocketPath(home)) {
            if (!InstanceChannel::forward(*socket, launchLinks))
                runtime::logInfo(QStringLiteral("the running instance did not take the links"));
        }
        exitProcess(0);
        co_return;
    }
    // Unlike the case of another owner, this one throws, so init fails with a message that names
    // the directory and the lock error.
    if (lock.outcome == LockOutcome::failed)
        throw DataDirectoryUnavailable(l10n::currentAppLocalizations().dataDirectoryLocked(home, lock.error));

    // From here on later launches reach this instance.
    QString error;
    // The socket is a convenience on top of the lock: without a private path the start goes on
    // with a warning, and later launches just cannot hand anything over.
    if (const auto socket = instanceSocketPath(home, &error)) {
        m_channel = std::make_unique<InstanceChannel>();
        if (m_channel->listen(*socket)) {
            // The channel is its own context object, so the connection ends with it.
            QObject::connect(m_channel.get(), &InstanceChannel::linkReceived, m_channel.get(),
                             [](const QString& link) { DeepLinkSource::instance().push(QUrl(link)); });
            QObject::connect(m_channel.get(), &InstanceChannel::activateRequested, m_channel.get(),
                             [] {
                                 // A second launch is this desktop's reopen: handled like the
                                 // host's "activate", which shows the window unless exiting.
                                 try {
                                     // Exceptions are caught inside the slot because Qt does not
                                     // support them passing through a signal emission.
                                     manager::desktop::DesktopWindow::instance().handleMethodCall(
                                         {QStringLiteral("onEvent"), engine::ValueMap{{"name", "activate"}}});
                                 } catch (...) {
                                     runtime::logWarning(QStringLiteral("reopen failed: ") + runtime::errorText(std::current_exception()));
                                 }
                             });
        }
    } else {
        runtime::logWarning(QStringLiteral("no private runtime directory for the instance channel: ") + error);
    }
    // This launch's own links join the same source as forwarded ones, and only once the lock is
    // held.
    for (const QString& link : launchLinks)
        DeepLinkSource::instance().push(QUrl(link));
}

// Points the process-wide settings of the lower layers at the data directory. It has to run before
// the preferences or the database are first used, as both get their location here.
void Bootstrap::wireLowerLayers(const QString& home)
{
    prefs::Preferences::setDataDirectory(home);
    core::CorePaths::setHomeDirPath(home);
    // The path is resolved later, after this call has returned, so the lambda holds its own copy
    // of home.
    database::AppDatabase::setPathResolver([home] { return joinPath(home, QStringLiteral("database.sqlite")); });
    wireCoreController();
    config::setScriptEvaluator([](QString script, QString config) { return velkar::evaluateScript(std::move(script), std::move(config)); });
    installUserFacingErrorHooks();
    // The DNS records' labels follow the loaded messages; an unknown key falls back to English.
    models::setDnsLabelLookup([](const QString& key) { return l10n::AppLocalizations::message(key, QString()); });
}

QCoro::Task<reactive::ProviderContainer*> Bootstrap::initData(int osVersion, manager::desktop::DynamicColors colors)
{
    // Must precede securePrivateData, which removes temporary files that a running owner of the
    // directory could still be writing.
    co_await claimDataDirectory();
    const QString home = co_await appPath().homeDirPath();
    co_await securePrivateData(home);

    // The build number is the last dot-separated piece of the version: "1.2.3" gives "3", and a
    // version without dots is taken whole.
    PackageInfo& package = globalState().packageInfo;
    package.appName = QStringLiteral("KOLVEN");
    package.packageName = QCoreApplication::organizationDomain().isEmpty() ? QStringLiteral("kolven")
                                                                           : QCoreApplication::organizationDomain();
    package.version = QCoreApplication::applicationVersion();
    package.buildNumber = QCoreApplication::applicationVersion().section(QLatin1Char('.'), -1);

    // Placed ahead of the key, database and migration steps below, which depend on the paths and
    // hooks set here.
    wireLowerLayers(home);
    // Sealing stored credentials needs the key: ask for it once, before anything is saved.
    co_await secure::localConfigEncryption().key();
    co_await database::AppDatabase::instance().ensureOpen();
    models::Config config = co_await database::runAppMigration(
        [home](models::Json document) { return config::oldToNowTask(std::move(document), home); });

    // Evaluated with the migrated profile id and kept for decision(); the later evaluation in
    // initApp does not replace it.
    m_decision = co_await BootGuard::evaluate(config.currentProfileId);

    // The result is compared with the original so that the configuration is written back only when
    // a secret was really added; saving it keeps the value stable across starts.
    const models::PatchClashConfig secured = config.patchClashConfig.ensureControllerSecret();
    if (!(secured == config.patchClashConfig)) {
        config.patchClashConfig = secured;
        database::MigrationStore store(prefs::Preferences::instance(), database::AppDatabase::instance());
        (void)co_await store.saveConfig(config);
    }

    AppState seed;
    seed.version = osVersion;
    seed.brightness = platformBrightness();
    std::vector<reactive::Override> overrides = buildAppStateOverrides(seed);
    for (auto& o : buildConfigOverrides(config))
        overrides.push_back(std::move(o));
    // The service is a process-wide singleton, so the shared pointer gets an empty deleter and
    // never frees it.
    std::shared_ptr<core::CoreHandlerInterface> core(&core::CoreService::instance(), [](core::CoreHandlerInterface*) { });
    overrides.push_back(coreHandlerProvider.overrideWithValue(core));
    if (explainTun)
        overrides.push_back(tunExplanationProvider.overrideWithValue(explainTun));
    // Appended after the built-in bindings, and before the container is made, because the list is
    // moved into it.
    if (appOverrides)
        for (auto& o : appOverrides())
            overrides.push_back(std::move(o));
    globalState().container = std::make_unique<reactive::ProviderContainer>(std::move(overrides));
    // A borrowed pointer: the global state owns the container that init returns.
    reactive::ProviderContainer* container = globalState().container.get();
    installUserAgentSource();

    container->read(manager::desktop::dynamicColorProvider.notifier())->setState(colors);

    // Published at once; order keys that do not match are rewritten in the background. A profiles
    // table that cannot be read fails the start, so the user learns of it on the error screen
    // instead of meeting an empty profile list.
    std::vector<models::Profile> profiles = co_await database::AppDatabase::instance().sql().read(
        [](sql::Connection& connection) { return database::queryProfiles(connection); });
    container->read(database::profilesProvider.notifier())->reorder(profiles);

    // A locale chosen in the settings is passed along with the system's, and startupLocale settles
    // which one is loaded.
    const std::optional<QString> localeSetting = container->read(appSettingProvider).locale;
    l10n::AppLocalizations::load(l10n::startupLocale(localeSetting, l10n::Locale::fromQLocale(QLocale::system())));

    // The window is initialised here only if it was not already set up with these same properties.
    if (!startupWindowSetUpWith(osVersion, config.windowProps))
        co_await manager::desktop::Window::instance().init(osVersion, config.windowProps);

    m_actions = makeStartupActions(*container);
    // Made last because its constructor registers for core events and installs listeners on the
    // container; the colours and profiles published above are in place before those exist.
    m_coreContainer = std::make_unique<CoreContainer>(*container);
    co_return container;
}

QCoro::Task<void> Bootstrap::attach()
{
    if (globalState().isAttached)
        co_return;
    co_await initApp();
    // From here on application log lines also enter the log ring.
    attachApplicationLog(globalState());
}

QCoro::Task<void> securePrivateData(QString home)
{
    // An earlier build left the data folder readable by others, and a killed write leaves its
    // temporary file: both are mended before anything is read.
    try {
        // The tree walk runs on a worker so that a large directory does not block the UI thread; a
        // failure is logged and the start continues.
        const runtime::PrivateTreeReport report =
            co_await runtime::runInWorker([home] { return runtime::securePrivateTree(home); });
        if (report.tightened || report.staleRemoved)
            runtime::logInfo(QStringLiteral("data directory made private: %1 entries tightened, %2 stale temporary files removed")
                              .arg(report.tightened)
                              .arg(report.staleRemoved));
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("cannot make the data directory private: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> clearUpdateDownloads()
{
    const QString dir = co_await appPath().updateDirPath();
    if (!QDir(dir).exists())
        co_return;
    // A directory that is missing has already returned above, so a false result here means that
    // something could not be deleted.
    if (!QDir(dir).removeRecursively())
        runtime::logWarning(QStringLiteral("Clearing update downloads failed: ") + QStringLiteral("cannot delete ") + dir);
}

// Returns true only when the preferences loaded. After the question the answer is false whether or
// not the user agreed, so initApp exits and a deleted file takes effect at the next start.
QCoro::Task<bool> Bootstrap::handleFailedPreference()
{
    if (co_await prefs::Preferences::instance().isInit())
        co_return true;
    const l10n::AppLocalizations l10n = l10n::currentAppLocalizations();
    const QString path = co_await appPath().sharedPreferencesPath();
    runtime::logWarning(QStringLiteral("the preferences cannot be read, asking to delete them: ") + path);
    const bool confirmed = co_await confirm(l10n.tip(), l10n.cacheCorrupt());
    if (confirmed) {
        // The existence check keeps an already missing file from being logged as a failed
        // deletion.
        if (QFile::exists(path) && !QFile::remove(path))
            runtime::logWarning(QStringLiteral("deleting the preferences failed: ") + path);
    }
    co_return false;
}

QCoro::Task<void> Bootstrap::initApp()
{
    // Requires a finished init, which sets both m_actions and the container.
    AttachActions& actions = *m_actions;
    reactive::ProviderContainer& container = globalState().requireContainer();
    const models::AppSettingProps settings = container.read(appSettingProvider);

    // The calls cast to void are started and not awaited, so slow profile updates or file removal
    // do not hold up the window or the core.
    actions.updateTray();
    (void)actions.autoUpdateProfiles();
    (void)clearUpdateDownloads();
    actions.updateAutoLaunch(settings.autoLaunch);
    if (settings.silentLaunch)
        (void)manager::desktop::Window::instance().hide();
    else
        (void)manager::desktop::Window::instance().show();
    // Decided before the core starts: with unreadable preferences the application exits instead of
    // running on them.
    if (!co_await handleFailedPreference()) {
        co_await actions.handleExit(false);
        co_return;
    }
    co_await BootGuard::evaluate(std::nullopt);
    co_await actions.startCore();
    co_await actions.initStatus();
    // The initialised flag is raised after the core start and the status set-up have both
    // finished; an exception from either leaves it unset.
    container.read(initProvider.notifier())->setState(true);
    (void)actions.resourcesAutoUpdate();
    (void)actions.mitmModulesAutoUpdate();
    // Reached only when every awaited step above succeeded, so a start that throws or exits early
    // is not marked complete.
    co_await BootGuard::markLaunchComplete();
    actions.refreshLocationPermission();
}

} // namespace kolven::manager
