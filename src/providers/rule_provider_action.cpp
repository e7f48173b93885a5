/*
 * Keeps rule provider files, their stored records and the running profile in step. The core
 * compiles a source file and reports its behaviour and format, which are copied into the record
 * before it is stored. A changed record leads to a debounced profile apply, while new content
 * under an unchanged record needs only a reload of that provider, and both happen only if the
 * current profile uses it. Since downloads can take long, putProvider reads the stored record
 * before and after the wait to respect changes made meanwhile.
 */
#include "providers/rule_provider_action.h"

#include "core/core_errors.h"
#include "database/app_database.h"
#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "database/resource_notifiers.h"
#include "database/resource_rows.h"
#include "models/renaming.h"
#include "providers/profile_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "providers/setup_state.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"
#include "util/message_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kolven::providers {

using models::ClashProvider;

namespace {

// The answer's first part is the behaviour, the second the format; nothing else in the record
// changes.
ClashProvider withCompileAnswer(ClashProvider provider, const std::pair<QString, QString>& answer)
{
    provider.behavior = models::kRuleProviderBehaviorNames.parse(answer.first.toStdString());
    provider.format = models::kRuleProviderFormatNames.parse(answer.second.toStdString());
    return provider;
}

// Also used ahead of renames, because QFile::rename refuses to overwrite an existing file.
void removeRuleProviderFile(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

// Uses the notifier's list when it has a value and queries the database otherwise, so an unloaded
// list isn't mistaken for a missing record.
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::stored(qint64 id)
{
    std::vector<ClashProvider> list;
    auto providers = container().read(database::clashProvidersProvider.notifier());
    if (providers->valueOrNull()) {
        list = providers->value();
    } else {
        database::AppDatabase* database = container().read(appDatabaseProvider);
        list = co_await database->sql().read([](sql::Connection& c) { return database::queryClashProviders(c); });
    }
    for (const auto& p : list)
        if (p.id == id)
            co_return p;
    co_return std::nullopt;
}

// Has the core fetch the URL first when download is set; otherwise it compiles the source already
// there. Returns an updated copy and stores nothing.
QCoro::Task<ClashProvider> ClashProvidersAction::compile(ClashProvider provider, bool download)
{
    const QString dataDir = actionDataDir();
    const QString source = provider.path(dataDir);
    // The core gets only a file name, so the directory is made ready here.
    runtime::makePrivateDirs(QFileInfo(source).absolutePath());
    const auto answer = co_await core()->compileRuleSet(provider.fileName(), download ? provider.url : QString());
    ClashProvider copy = withCompileAnswer(provider, answer);
    // A compiled file left from an earlier behaviour would be read instead of the source.
    if (!copy.isCompiled())
        removeRuleProviderFile(copy.compiledPath(dataDir));
    co_return copy;
}

// Compiles supplied content under a working name, so content the core rejects leaves the current
// files untouched. For a file named "ads", the work files are "ads.new" and "ads.new.mrs".
QCoro::Task<ClashProvider> ClashProvidersAction::compileContent(ClashProvider provider, QByteArray content)
{
    const QString dataDir = actionDataDir();
    const QString workName = provider.fileName() + QStringLiteral(".new");
    const QString work = QFileInfo(provider.path(dataDir)).absolutePath() + QLatin1Char('/') + workName;
    const QString workCompiled = work + QStringLiteral(".mrs");
    std::exception_ptr failure;
    ClashProvider copy = provider;
    try {
        runtime::safeWriteAsBytes(work, content);
        const auto answer = co_await core()->compileRuleSet(workName, QString());
        copy = withCompileAnswer(provider, answer);
        if (copy.isCompiled()) {
            removeRuleProviderFile(copy.compiledPath(dataDir));
            if (!QFile::rename(workCompiled, copy.compiledPath(dataDir)))
                throw runtime::FileSystemException(QStringLiteral("Cannot move the compiled rule set"), workCompiled);
        } else {
            // The new source has no compiled form, so one left from the old content must go.
            removeRuleProviderFile(copy.compiledPath(dataDir));
        }
        removeRuleProviderFile(copy.path(dataDir));
        if (!QFile::rename(work, copy.path(dataDir)))
            throw runtime::FileSystemException(QStringLiteral("Cannot move the rule set"), work);
    } catch (...) {
        // Kept until the work files are removed, so cleanup runs on success and failure alike.
        failure = std::current_exception();
    }
    removeRuleProviderFile(work);
    removeRuleProviderFile(workCompiled);
    if (failure)
        std::rethrow_exception(failure);
    co_return copy;
}

// Writes to the database directly instead of through the notifier's put.
QCoro::Task<void> ClashProvidersAction::writeStraight(ClashProvider provider)
{
    database::AppDatabase* database = container().read(appDatabaseProvider);
    co_await database->sql().write([provider](sql::Connection& c, sql::UpdateSink& sink) {
        database::putAllClashProviders(c, sink, {provider}, false);
    });
}

void ClashProvidersAction::deleteFiles(const ClashProvider& provider)
{
    const QString dataDir = actionDataDir();
    removeRuleProviderFile(provider.path(dataDir));
    removeRuleProviderFile(provider.compiledPath(dataDir));
}

QCoro::Task<ClashProvider> ClashProvidersAction::prepare(ClashProvider provider)
{
    const QString dataDir = actionDataDir();
    // The file the core reads is already there, so neither compiling nor storing is needed.
    if (QFileInfo::exists(provider.corePath(dataDir)))
        co_return provider;
    try {
        // A source already on disk is compiled as it is; only a missing remote one is downloaded.
        const bool download = provider.isRemote() && !QFileInfo::exists(provider.path(dataDir));
        ClashProvider compiled = co_await compile(provider, download);
        if (!(compiled == provider))
            co_await writeStraight(compiled);
        co_return compiled;
    } catch (...) {
        // A failure is logged and the provider returned unchanged, so one bad rule set doesn't
        // stop the caller's build.
        runtime::logWarning(QStringLiteral("prepare rule set ") + provider.label + QStringLiteral(": ")
                         + runtime::errorText(std::current_exception()));
    }
    co_return provider;
}

QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, std::optional<QByteArray> content,
                                                             std::optional<ClashProvider> previous, bool refresh)
{
    // Taken before any download, as the baseline for spotting changes made during it.
    const std::optional<ClashProvider> before = co_await stored(provider.id);
    // Without a previous record a remote provider is always downloaded; with one, only on refresh
    // or when the file name differs.
    bool download = provider.isRemote() && (refresh || !previous || previous->fileName() != provider.fileName());
    ClashProvider prepared = provider;
    // Supplied content takes precedence over a download.
    if (content)
        prepared = co_await compileContent(provider, *content);
    else if (download)
        prepared = co_await compile(provider, true);

    ClashProvider record = prepared;
    if (before) {
        const std::optional<ClashProvider> latest = co_await stored(provider.id);
        if (!latest || latest->fileName() != before->fileName()) {
            // Deleted or re-pointed while the download ran: that change wins.
            if (!latest || latest->fileName() != prepared.fileName())
                deleteFiles(prepared);
            co_return latest ? *latest : prepared;
        }
        // Identity and position follow the latest record, so a reordering during the wait
        // survives.
        record.id = latest->id;
        record.order = latest->order;
        // The caller's label wins only if the caller changed it. With "ads" before and in the
        // request but "ads2" stored by now, "ads2" stays.
        record.label = prepared.label != before->label ? prepared.label : latest->label;
    }
    container().read(database::clashProvidersProvider.notifier())->put(record);
    // Old files are deleted only after the new record is put, and only when their name is no
    // longer its own.
    if (previous && previous->fileName() != record.fileName())
        deleteFiles(*previous);
    // Supplied content changes the file as a download does, so it must force the apply too.
    if (content)
        download = true;
    // Only the file's content can have changed here, so reloading this provider is enough.
    if (download && before && record == *before) {
        (void)reloadIfReferenced(record);
        co_return record;
    }
    // After a rename, the profile may still refer to the old label, so both are looked up.
    QSet<QString> names{record.label};
    if (previous)
        names.insert(previous->label);
    (void)applyIfReferenced(ProviderKind::rule, names, download);
    co_return record;
}

// Since compile alters only behaviour and format, true means these two stayed the same, not that
// the downloaded rules did.
QCoro::Task<bool> ClashProvidersAction::syncRemote(ClashProvider provider)
{
    ClashProvider compiled = co_await compile(provider, true);
    if (compiled == provider)
        co_return true;
    co_await writeStraight(compiled);
    (void)applyIfReferenced(ProviderKind::rule, {compiled.label}, true);
    co_return false;
}

// Matches by absolute path, since the core's provider is not linked to a record by id here.
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::remoteProviderOf(models::ExternalProvider provider)
{
    if (provider.type != QLatin1String("Rule") || provider.vehicleType != QLatin1String("File") || !provider.path)
        co_return std::nullopt;
    database::AppDatabase* database = container().read(appDatabaseProvider);
    const auto list = co_await database->sql().read([](sql::Connection& c) { return database::queryClashProviders(c); });
    const QString dataDir = actionDataDir();
    const QString wanted = QFileInfo(*provider.path).absoluteFilePath();
    for (const auto& p : list) {
        if (!p.isRemote())
            continue;
        if (QFileInfo(p.corePath(dataDir)).absoluteFilePath() == wanted)
            co_return p;
    }
    co_return std::nullopt;
}

// Only a custom profile can count as a user. Rule names are sought in its overrides first, which
// avoids a query on a hit, then in its stored rules.
QCoro::Task<bool> ClashProvidersAction::currentUses(ProviderKind kind, QSet<QString> names)
{
    const auto profile = container().read(currentProfileProvider);
    if (!profile || profile->type != models::ProfileType::custom || names.isEmpty())
        co_return false;
    const qint64 id = profile->id;
    if (kind == ProviderKind::rule) {
        for (const QString& name : models::ProfileOverridesReferences::ruleSets(profile->overrides))
            if (names.contains(name))
                co_return true;
    }
    database::AppDatabase* database = container().read(appDatabaseProvider);
    // The lambda captures copies, so the query doesn't depend on the profile read above.
    co_return co_await database->sql().read([id, kind, names](sql::Connection& c) {
        if (kind == ProviderKind::proxy) {
            for (const auto& group : database::queryProxyGroups(c, id))
                if (group.use)
                    for (const QString& used : *group.use)
                        if (names.contains(used))
                            return true;
            return false;
        }
        for (const auto& rule : database::queryRulesOwnedBy(c, id))
            for (const QString& set : database::ruleSetNamesOf(rule))
                if (names.contains(set))
                    return true;
        return false;
    });
}

// Callers here discard the task, so errors are logged inside it instead of being lost.
QCoro::Task<void> ClashProvidersAction::applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force)
{
    try {
        if (co_await currentUses(kind, names))
            container().read(setupActionProvider.notifier())->applyProfileDebounce(force);
    } catch (...) {
        runtime::logWarning(QStringLiteral("applyIfReferenced failed: ") + runtime::errorText(std::current_exception()));
    }
}

// Asks the core to reload one provider, and falls back to a forced apply of the whole profile if
// that fails.
QCoro::Task<void> ClashProvidersAction::reloadIfReferenced(ClashProvider provider)
{
    bool used = false;
    try {
        used = co_await currentUses(ProviderKind::rule, {provider.label});
    } catch (...) {
        runtime::logWarning(QStringLiteral("reload ") + provider.label + QStringLiteral(" failed: ")
                         + runtime::errorText(std::current_exception()));
        // Whether the profile uses the provider is unknown, so neither a reload nor an apply is
        // tried.
        co_return;
    }
    if (!used)
        co_return;
    std::exception_ptr failure;
    try {
        co_await core()->updateExternalProvider(provider.label);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    runtime::CommonPrint::instance().log(QStringLiteral("reload ") + provider.label + QStringLiteral(" failed: ")
                                          + runtime::errorText(failure),
                                      core::coreFailureLogLevel(failure));
    // The action may have been disposed during the waits above.
    if (mounted())
        container().read(setupActionProvider.notifier())->applyProfileDebounce(true);
}

// Combines the ids found in the database with names found in the overrides of custom profiles.
QCoro::Task<std::vector<models::Profile>> ClashProvidersAction::profilesReferencing(ProviderKind kind, QString name)
{
    database::AppDatabase* database = container().read(appDatabaseProvider);
    const std::set<qint64> ids = co_await database->sql().read([kind, name](sql::Connection& c) {
        return kind == ProviderKind::rule ? database::profileIdsUsingRuleProvider(c, name) : database::profileIdsUsing(c, name);
    });
    std::vector<models::Profile> out;
    // Walking the profiles list instead of the id set preserves its order, and the continue below
    // keeps a profile found both ways from appearing twice.
    for (const auto& profile : container().read(database::profilesProvider)) {
        if (ids.count(profile.id)) {
            out.push_back(profile);
            continue;
        }
        if (kind == ProviderKind::rule && profile.type == models::ProfileType::custom
            && models::ProfileOverridesReferences::ruleSets(profile.overrides).contains(name))
            out.push_back(profile);
    }
    co_return out;
}

} // namespace kolven::providers
