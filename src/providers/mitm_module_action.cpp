#include "providers/mitm_module_action.h"

#include "config/http_client.h"
#include "config/mitm_edit.h"
#include "config/mitm_module.h"
#include "config/request.h"
#include "database/app_database.h"
#include "database/resource_notifiers.h"
#include "database/resource_rows.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/task.h"
#include "platform/runtime/wall_clock.h"
#include "providers/setup_state.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"
#include "util/message_exception.h"
#include "util/snowflake.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kolven::providers {

namespace {

QString mitmDirPath(const QString& dataDir, const char* leaf)
{
    return dataDir + QStringLiteral("/mitm/") + QString::fromLatin1(leaf);
}

QCoro::Task<QByteArray> fetchMitmResource(QString url)
{
    const config::DownloadTarget target = config::downloadTarget(url);
    config::HttpRequestOptions options;
    options.headers = target.headers;
    options.timeoutMs = config::kDownloadTimeoutMs;
    options.maxBytes = kMaxMitmFileBytes;
    auto cancel = std::make_shared<config::CancelToken>();
    config::HttpResponse response;
    try {
        response = co_await config::Request::instance().clashClient().get(target.url, std::move(options), cancel);
    } catch (const config::HttpRequestError& e) {
        if (e.kind() == config::HttpErrorKind::tooLarge)
            throw util::MessageException(QStringLiteral("too large"));
        throw;
    }
    if (response.body.isEmpty() || response.body.size() > kMaxMitmFileBytes)
        throw util::MessageException(QStringLiteral("too large"));
    co_return response.body;
}

// A stored name read back from a row is only ever a plain file name inside its folder.
bool isStoredMitmName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(u'\\');
}

// The name an atomic write's temporary file stands for.
QString mitmSweepName(const QString& fileName)
{
    static const QRegularExpression temp(QStringLiteral(R"(\.\d+\.tmp$)"));
    QString name = fileName;
    name.remove(temp);
    return name;
}

} // namespace

QCoro::Task<models::MitmModule> MitmModulesAction::create(QString text)
{
    models::MitmModule module;
    module.id = util::snowflake().id();
    module.name = l10n::currentAppLocalizations().mitmModule();
    module.enabled = true;
    module.lastUpdateTime = runtime::currentDateTime();
    models::MitmModule unsaved = module;
    co_return co_await runtime::valueOr(save(std::move(module), std::move(text), true), std::move(unsaved));
}

QCoro::Task<models::MitmModule> MitmModulesAction::edit(models::MitmModule module, QString text)
{
    models::MitmModule unsaved = module;
    co_return co_await runtime::valueOr(save(std::move(module), std::move(text), false), std::move(unsaved));
}

QCoro::Task<QString> MitmModulesAction::store(QString dataDir, QString name, QByteArray bytes)
{
    m_inFlight << name;
    const QString path = mitmDirPath(dataDir, "resources") + u'/' + name;
    // Equal names hold equal bytes, so a stored file is never written again. The write is atomic
    // so that a torn write can never stand as that content for good.
    if (!QFileInfo::exists(path))
        co_await runtime::writeAsBytesAtomically(path, std::move(bytes));
    co_return name;
}

QCoro::Task<std::optional<models::MitmModule>> MitmModulesAction::currentModule(qint64 id)
{
    const std::vector<models::MitmModule> list = co_await m_scope.guard(container().read(database::mitmModulesProvider.future()));
    if (!mounted())
        co_return std::nullopt;
    for (const auto& m : list)
        if (m.id == id)
            co_return m;
    co_return std::nullopt;
}

QCoro::Task<models::MitmModule> MitmModulesAction::save(models::MitmModule module, QString text, bool added)
{
    const config::MitmValues values = module.arguments;
    config::MitmModuleContent content = co_await m_scope.guard(
        runtime::runInWorker([text, values] { return config::parseMitmModule(text, values); }));
    if (!mounted())
        co_return module;

    QStringList held{module.fileName()};
    m_inFlight << module.fileName();
    std::exception_ptr failure;
    std::optional<models::MitmModule> saved;
    try {
        saved = co_await m_scope.guard(saveSteps(module, std::move(text), std::move(content), added, held));
    } catch (...) {
        failure = std::current_exception();
    }
    release(held);
    if (mounted())
        startClean();
    if (failure)
        std::rethrow_exception(failure);
    co_return saved.value_or(module);
}

QCoro::Task<std::optional<models::MitmModule>> MitmModulesAction::saveSteps(models::MitmModule module, QString text,
                                                                           config::MitmModuleContent content,
                                                                           bool added, QStringList& held)
{
    const QString dataDir = actionDataDir();
    const Fetch fetch = m_fetch ? m_fetch : Fetch(fetchMitmResource);
    // All downloads start before the first is awaited.
    std::vector<std::pair<QString, QCoro::Task<QByteArray>>> downloads;
    for (const QString& url : content.resourceUrls)
        downloads.emplace_back(url, fetch(url));
    std::map<QString, QString> downloaded;
    for (auto& [url, task] : downloads) {
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await m_scope.guard(std::move(task));
        } catch (...) {
            runtime::logWarning(QStringLiteral("MITM resource ") + url + QStringLiteral(": ")
                             + runtime::errorText(std::current_exception()));
        }
        if (bytes) {
            const QString name = config::mitmResourceName(url, *bytes);
            held << name;
            downloaded[url] = co_await m_scope.guard(store(dataDir, name, std::move(*bytes)));
            continue;
        }
        // A failed download keeps the copy stored before, while its file stands.
        const auto earlier = module.resources.find(url);
        if (earlier != module.resources.end() && isStoredMitmName(earlier->second)
            && QFileInfo::exists(mitmDirPath(dataDir, "resources") + u'/' + earlier->second)) {
            held << earlier->second;
            m_inFlight << earlier->second;
            downloaded[url] = earlier->second;
        }
    }

    co_await m_scope.guard(runtime::writeAsStringAtomically(mitmDirPath(dataDir, "modules") + u'/' + module.fileName(), text));
    if (!mounted())
        co_return std::nullopt;

    std::optional<models::MitmModule> target = module;
    if (!added)
        target = co_await m_scope.guard(currentModule(module.id));
    if (!target || !mounted())
        co_return std::nullopt;
    models::MitmModule next = *target;
    std::map<QString, QString> resources = config::mitmAttachments(next);
    resources.insert(downloaded.begin(), downloaded.end());
    const qint64 declared = content.scriptDeclarations.size();
    next.enabled = added ? declared == 0 : next.enabled && declared <= next.scripts;
    next.name = content.name.value_or(next.name);
    next.description = content.description.value_or(QString());
    next.system = content.system;
    next.scripts = declared;
    next.lastUpdateTime = runtime::currentDateTime();
    next.resources = std::move(resources);
    putModule(next, added);
    co_return next;
}

QCoro::Task<void> MitmModulesAction::attach(models::MitmModule module, QString key, QByteArray bytes)
{
    return runtime::endWhenDropped(attachScoped(std::move(module), std::move(key), std::move(bytes)));
}

QCoro::Task<void> MitmModulesAction::attachScoped(models::MitmModule module, QString key, QByteArray bytes)
{
    if (bytes.size() > kMaxMitmFileBytes)
        throw util::MessageException(
            l10n::currentAppLocalizations().mitmFileTooLarge(kMaxMitmFileBytes / (1024 * 1024)));
    const QString name = config::mitmResourceName(key, bytes);
    std::exception_ptr failure;
    try {
        co_await m_scope.guard(store(actionDataDir(), name, std::move(bytes)));
        if (mounted()) {
            const std::optional<models::MitmModule> current = co_await m_scope.guard(currentModule(module.id));
            if (current && mounted()) {
                models::MitmModule next = *current;
                next.resources[key] = name;
                putModule(next);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    release({name});
    if (failure)
        std::rethrow_exception(failure);
}

void MitmModulesAction::putModule(const models::MitmModule& module, bool first)
{
    container().read(database::mitmModulesProvider.notifier())->put(module, first);
}

void MitmModulesAction::release(const QStringList& names)
{
    for (const QString& name : names)
        m_inFlight.removeOne(name);
}

void MitmModulesAction::startClean()
{
    // Not awaited: the save has finished; a failed sweep only leaves files for the next one.
    [](MitmModulesAction* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
        try {
            co_await scope.guard(self->cleanScoped());
        } catch (...) {
            runtime::logWarning(QStringLiteral("MITM module clean: ") + runtime::errorText(std::current_exception()));
        }
    }(this, m_scope.ref());
}

QCoro::Task<void> MitmModulesAction::clean()
{
    return runtime::endWhenDropped(cleanScoped());
}

QCoro::Task<void> MitmModulesAction::cleanScoped()
{
    const QString dataDir = actionDataDir();
    database::AppDatabase* database = container().read(appDatabaseProvider);
    std::vector<models::MitmModule> modules
        = co_await m_scope.guard(database->sql().read([](sql::Connection& c) { return database::queryMitmModules(c); }));
    if (!mounted())
        co_return;
    if (const auto* loaded = container().read(database::mitmModulesProvider.notifier())->valueOrNull())
        modules.insert(modules.end(), loaded->begin(), loaded->end());

    QSet<QString> moduleFiles;
    QSet<QString> resourceFiles;
    for (const auto& m : modules) {
        moduleFiles.insert(m.fileName());
        for (const auto& [key, name] : m.resources)
            resourceFiles.insert(name);
    }
    const auto sweep = [&](const QString& dir, const QSet<QString>& claimed) {
        if (!QFileInfo(dir).isDir())
            return;
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& file : files) {
            if (!mounted())
                return;
            if (file.isSymLink() || !file.isFile())
                continue;
            const QString name = mitmSweepName(file.fileName());
            if (m_inFlight.contains(name) || claimed.contains(name))
                continue;
            runtime::safeDelete(file.filePath());
        }
    };
    sweep(mitmDirPath(dataDir, "modules"), moduleFiles);
    sweep(mitmDirPath(dataDir, "resources"), resourceFiles);
}

QCoro::Task<void> MitmModulesAction::autoUpdate()
{
    // Refreshing modules from their addresses belongs to the feature, which is off in this build.
    static_assert(!kMitmFeatureEnabled, "the module refresh is not built");
    co_return;
}

} // namespace kolven::providers
