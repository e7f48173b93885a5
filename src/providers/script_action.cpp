/*
 * Refreshes user scripts and icon sets from their URLs and stores the outcome through the database
 * notifiers. A script is downloaded under its updating key, then its row is stored and the current
 * profile is re-applied if it uses that script. An icon set is looked up before and after its
 * download, so that what was edited meanwhile can be merged with the new icons.
 */
#include "providers/script_action.h"

#include "config/request.h"
#include "database/app_database.h"
#include "database/icon_rows.h"
#include "database/resource_notifiers.h"
#include "l10n/app_localizations.h"
#include "models/format_error.h"
#include "platform/runtime/wall_clock.h"
#include "providers/busy_state.h"
#include "providers/profile_state.h"
#include "providers/setup_action.h"
#include "providers/setup_state.h"
#include "util/message_exception.h"

namespace kolven::providers {

namespace {

QCoro::Task<std::optional<QString>> fetchResourceText(QString url)
{
    auto response = co_await config::Request::instance().getTextResponseForUrl(url);
    co_return response.text;
}

} // namespace

QCoro::Task<void> ScriptsAction::updateScript(models::Script script)
{
    auto keys = container().read(updatingKeysProvider.notifier());
    // The closure only starts an inner coroutine and passes it self and script as parameters. They
    // live in the coroutine's frame, so nothing depends on the closure's captures once it is
    // suspended.
    auto work = [this, script]() {
        return [](ScriptsAction* self, models::Script script) -> QCoro::Task<void> {
            const models::Script updated = co_await script.update(actionDataDir(), fetchResourceText);
            if (self->mounted())
                self->putScript(updated);
        }(this, script);
    };
    co_await underUpdatingKey(keys, script.updatingKey(), UpdatingScope::local, work);
}

void ScriptsAction::putScript(const models::Script& script)
{
    container().read(database::scriptsProvider.notifier())->put(script);
    applyIfInUse(script.id);
}

void ScriptsAction::applyIfInUse(qint64 scriptId)
{
    const auto profile = container().read(currentProfileProvider);
    // A scriptId on a profile of another extend type does not count. The apply is not forced, so
    // an unchanged build can still be skipped.
    if (profile && profile->extendType == models::ExtendType::script && profile->scriptId == scriptId)
        container().read(setupActionProvider.notifier())->applyProfileDebounce(false);
}

QCoro::Task<std::optional<models::IconSet>> IconSetsAction::stored(qint64 id)
{
    std::vector<models::IconSet> list;
    auto sets = container().read(database::iconSetsProvider.notifier());
    // Until the notifier has loaded a value, the table is queried directly; otherwise a stored set
    // would look deleted to sync.
    if (sets->valueOrNull()) {
        list = sets->value();
    } else {
        database::AppDatabase* database = container().read(appDatabaseProvider);
        list = co_await database->sql().read([](sql::Connection& c) { return database::queryIconSets(c); });
    }
    for (const auto& s : list)
        if (s.id == id)
            co_return s;
    co_return std::nullopt;
}

QCoro::Task<models::IconSet> IconSetsAction::sync(models::IconSet set)
{
    const std::optional<models::IconSet> before = co_await stored(set.id);
    const auto response = co_await config::Request::instance().getTextResponseForUrl(set.url);
    std::vector<models::IconSetIcon> icons;
    // Both kinds of parse failure become one localized message. Nothing has been stored yet, so
    // the old icons stay.
    try {
        icons = models::parseIconSet(response.text).first;
    } catch (const models::FormatError&) {
        throw util::MessageException(l10n::currentAppLocalizations().invalidIconSet());
    } catch (const nlohmann::json::exception&) {
        throw util::MessageException(l10n::currentAppLocalizations().invalidIconSet());
    }
    models::IconSet next = set;
    if (before) {
        const std::optional<models::IconSet> latest = co_await stored(set.id);
        // A deletion or a new URL made during the download wins over the downloaded icons.
        if (!latest)
            co_return set;
        if (latest->url != before->url)
            co_return *latest;
        next = *latest;
        next.url = set.url;
        // A name the caller changed wins, otherwise the latest stored one: with "A" before and "B"
        // now, passing "A" keeps "B" and passing "C" stores "C".
        next.name = set.name != before->name ? set.name : latest->name;
    }
    next.icons = std::move(icons);
    next.lastUpdateTime = runtime::currentDateTime();
    container().read(database::iconSetsProvider.notifier())->put(next);
    co_return next;
}

} // namespace kolven::providers
