/*
 * Runs the timed refresh as a guarded coroutine: the rows are read from the database once, then
 * icon sets, scripts and rule providers are gone through in that order, each one awaited before
 * the next. A resource that fails is logged and the loop moves on, while a failure outside the
 * single updates reaches the caller after the running flag is cleared. The actual fetching is left
 * to the action of each resource kind. The geodata part is separate: it turns start and end events
 * into tokens held on updating keys, one per resource, and forgets them when the core disconnects.
 */
#include "providers/resource_action.h"

#include "core/core_status.h"
#include "database/app_database.h"
#include "database/icon_rows.h"
#include "database/resource_rows.h"
#include "platform/runtime/wall_clock.h"
#include "providers/busy_state.h"
#include "providers/core_status.h"
#include "providers/patch_setting.h"
#include "providers/rule_provider_action.h"
#include "providers/script_action.h"
#include "providers/setup_state.h"
#include "platform/runtime/common_print.h"
#include "util/message_exception.h"

namespace kolven::providers {

namespace {

// Older than the interval: the stamp plus the interval lies before now.
bool resourceStampExpired(const QDateTime& stamp, qint64 intervalHours, const QDateTime& now)
{
    // The comparison is strict: with an interval of 24 hours (86400 seconds) a stamp exactly 24
    // hours old is still fresh, and one second later it has expired.
    return stamp.addSecs(intervalHours * 3600) < now;
}

struct ResourceRows {
    std::vector<models::IconSet> iconSets;
    std::vector<models::Script> scripts;
    std::vector<models::ClashProvider> providers;
};

} // namespace

QCoro::Task<void> ResourcesAction::autoUpdate()
{
    // The settings are read once per call, so an interval changed during a pass counts from the
    // next one.
    const models::PatchClashConfig settings = container().read(patchClashConfigProvider);
    if (!settings.geoAutoUpdate || m_running)
        co_return;
    // Set before the first suspension, so a call arriving while the pass waits already sees it.
    m_running = true;
    // The exception is carried out of the try block so that the flag is reset on both paths; left
    // set, it would turn every later pass away.
    std::exception_ptr failure;
    try {
        co_await pass(settings.geoUpdateInterval);
    } catch (...) {
        failure = std::current_exception();
    }
    m_running = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ResourcesAction::pass(qint64 intervalHours)
{
    // All three lists come from one read and are copied out, so rows added or edited during the
    // pass are not seen by it.
    database::AppDatabase* database = container().read(appDatabaseProvider);
    // The tables list their rows by order key, then id.
    const ResourceRows rows = co_await database->sql().read([](sql::Connection& c) {
        return ResourceRows{database::queryIconSets(c), database::queryScripts(c), database::queryClashProviders(c)};
    });
    // Takes its error from std::current_exception, so it may be called only inside a catch block.
    auto logFailure = [](const QString& label) {
        runtime::logWarning(QStringLiteral("auto update ") + label + QStringLiteral(": ")
                         + runtime::errorText(std::current_exception()));
    };
    for (const auto& set : rows.iconSets) {
        // Asked again on each round, because the notifier may have been disposed while the
        // previous update was awaited.
        if (!mounted())
            co_return;
        if (set.url.isEmpty())
            continue;
        // A set without a valid stamp counts as due. The clock is read anew for each row, since
        // earlier updates may have taken long.
        const bool due = !set.lastUpdateTime.isValid()
            || resourceStampExpired(set.lastUpdateTime, intervalHours, runtime::currentDateTime());
        if (!due)
            continue;
        try {
            co_await updateIconSet(set);
        } catch (...) {
            logFailure(set.name);
        }
    }
    for (const auto& script : rows.scripts) {
        if (!mounted())
            co_return;
        // A script with no URL, or an empty one, has no source to refresh from.
        if (!script.url || script.url->isEmpty())
            continue;
        if (script.lastUpdateTime.isValid()
            && !resourceStampExpired(script.lastUpdateTime, intervalHours, runtime::currentDateTime()))
            continue;
        try {
            co_await updateScript(script);
        } catch (...) {
            logFailure(script.label);
        }
    }
    const QString dataDir = actionDataDir();
    for (const auto& provider : rows.providers) {
        // Rule providers compile in the core: without it the rest waits for the next pass.
        if (!mounted() || container().read(coreStatusProvider) != core::CoreStatus::connected)
            co_return;
        if (!provider.isRemote())
            continue;
        // Age is taken from the file on disk, not from a stamp in the row: a missing file or an
        // unknown modification time makes the provider due.
        const auto info = co_await provider.fileInfo(dataDir);
        const bool due = !info || !info->lastModified
            || resourceStampExpired(*info->lastModified, intervalHours, runtime::currentDateTime());
        if (!due)
            continue;
        // Caught per provider, so one bad source does not keep the ones after it from being
        // refreshed.
        try {
            co_await updateRuleProvider(provider);
        } catch (...) {
            logFailure(provider.label);
        }
    }
}

QCoro::Task<void> ResourcesAction::updateRuleProvider(models::ClashProvider provider)
{
    auto keys = container().read(updatingKeysProvider.notifier());
    auto action = container().read(clashProvidersActionProvider.notifier());
    // The inner lambda captures nothing and takes the action and provider as parameters, which are
    // copied into the coroutine frame. Captures would live in the closure object instead and could
    // be gone when the coroutine resumes.
    auto work = [action, provider]() {
        return [](std::shared_ptr<ClashProvidersAction> a, models::ClashProvider p) -> QCoro::Task<void> {
            (void)co_await a->putProvider(p, std::nullopt, p, true);
        }(action, provider);
    };
    co_await underUpdatingKey(keys, provider.updatingKey(), UpdatingScope::local, work);
}

QCoro::Task<void> ResourcesAction::updateScript(models::Script script)
{
    // Unlike its two neighbours it takes no updating key here; the scripts action does the whole
    // update.
    co_await container().read(scriptsActionProvider.notifier())->updateScript(std::move(script));
}

QCoro::Task<void> ResourcesAction::updateIconSet(models::IconSet set)
{
    auto keys = container().read(updatingKeysProvider.notifier());
    auto action = container().read(iconSetsActionProvider.notifier());
    // Same shape as for rule providers: the coroutine owns its arguments by value, so it does not
    // depend on this closure staying alive.
    auto work = [action, set]() {
        return [](std::shared_ptr<IconSetsAction> a, models::IconSet s) -> QCoro::Task<void> {
            (void)co_await a->sync(s);
        }(action, set);
    };
    co_await underUpdatingKey(keys, set.updatingKey(), UpdatingScope::local, work);
}

ActionState GeoResourceAction::build(reactive::Ref& ref)
{
    // The core-scoped keys go with the connection; the tokens for them go too.
    ref.listen(coreStatusProvider, [this](const core::CoreStatus*, const core::CoreStatus& next) {
        // Tokens are dropped without calling stop. An end event that arrives afterwards finds no
        // token and does nothing.
        if (next != core::CoreStatus::connected)
            m_tokens.clear();
    });
    return {};
}

void GeoResourceAction::handleCoreUpdate(const QString& type, bool updating, bool, const std::optional<QString>&)
{
    // Converted before anything is touched, which is why an unknown type leaves the tokens and
    // keys as they were.
    const models::GeoResource resource = models::geoResourceFromJson(type.toLower());
    auto keys = container().read(updatingKeysProvider.notifier());
    const QString key = models::geoResourceUpdatingKey(resource);
    if (updating) {
        // A repeated start event keeps the first token; a second one would overwrite it, and the
        // first could then no longer be stopped.
        if (!m_tokens.count(resource))
            m_tokens[resource] = keys->start(key, UpdatingScope::core);
        return;
    }
    if (auto it = m_tokens.find(resource); it != m_tokens.end()) {
        // Copied out first, as erasing invalidates the iterator. The entry is gone before stop
        // runs, so the next start event takes a fresh token.
        const int token = it->second;
        m_tokens.erase(it);
        keys->stop(key, token);
    }
}

} // namespace kolven::providers
