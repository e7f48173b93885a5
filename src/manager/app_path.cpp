/*
 * Builds the paths of the application's files from four platform directories: data, downloads,
 * temporary and cache. The lookups are passed in as functions, and each getter is a task that
 * waits for its base directory and joins fixed names onto it. The cache directory differs from the
 * rest: its lookup starts in the constructor and feeds a promise. Getters build on one another, so
 * changing profilesPath, for example, also moves the profile files and the provider directories.
 */
#include "manager/app_path.h"

#include "platform/runtime/atomic_file.h"

#include <QDir>
#include <QStandardPaths>

namespace kolven::manager {

namespace {

QCoro::Task<QString> standardLocation(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // This is a coroutine, so the exception is stored in the task and surfaces where the task is
    // awaited, not at the call.
    if (path.isEmpty())
        throw runtime::FileSystemException(QStringLiteral("The platform gives no directory of this kind"), QString());
    co_return QDir::cleanPath(path);
}

} // namespace

QString joinPath(const QString& base, const QString& part)
{
    // cleanPath folds doubled separators and resolves "." and "..": "/data/" and "profiles" give
    // "/data/profiles".
    return QDir::cleanPath(base + QDir::separator() + part);
}

AppPath::Lookups AppPath::platformLookups()
{
    Lookups l;
    l.supportDirectory = [] { return standardLocation(QStandardPaths::AppDataLocation); };
    l.downloadDirectory = []() -> QCoro::Task<std::optional<QString>> {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // A missing downloads directory is an ordinary answer here, not an error as in
        // standardLocation; downloadDirPath then falls back to the data directory.
        if (path.isEmpty() || !QDir(path).exists())
            co_return std::nullopt;
        co_return QDir::cleanPath(path);
    };
    l.temporaryDirectory = [] { return standardLocation(QStandardPaths::TempLocation); };
    l.cacheDirectory = [] { return standardLocation(QStandardPaths::CacheLocation); };
    return l;
}

AppPath::AppPath(Lookups lookups)
    : m_dataDir(std::move(lookups.supportDirectory))
    , m_downloadDir(std::move(lookups.downloadDirectory))
    , m_tempDir(std::move(lookups.temporaryDirectory))
{
    // The promise is only ever fulfilled with a directory: a failed lookup leaves readers waiting.
    [](std::function<QCoro::Task<QString>()> lookup, core::Completer<QString> done) -> QCoro::Task<void> {
        // Takes lookup and promise as parameters, not captures: parameters live in the coroutine's
        // frame, while the closure is gone once the constructor's statement ends.
        std::optional<QString> dir;
        try {
            dir = co_await lookup();
        } catch (...) {
        }
        // Completed outside the try, so the catch-all swallows only failures of the lookup itself.
        if (dir)
            done.complete(*dir);
    }(std::move(lookups.cacheDirectory), m_cacheDir);
}

AppPath& AppPath::instance()
{
    // Allocated and never deleted, so the paths stay usable while other static objects are
    // destroyed at exit.
    static AppPath* path = new AppPath();
    return *path;
}

QCoro::Task<QString> AppPath::homeDirPath() { return m_dataDir.value(); }

QCoro::Task<QString> AppPath::configFilePath() { co_return joinPath(co_await homeDirPath(), QStringLiteral("config.yaml")); }

QCoro::Task<QString> AppPath::databasePath() { co_return joinPath(co_await homeDirPath(), QStringLiteral("database.sqlite")); }

QCoro::Task<QString> AppPath::scriptsDirPath() { co_return joinPath(co_await homeDirPath(), QStringLiteral("scripts")); }

QCoro::Task<QString> AppPath::sharedPreferencesPath()
{
    co_return joinPath(co_await homeDirPath(), QStringLiteral("shared_preferences.json"));
}

QCoro::Task<QString> AppPath::lockFilePath() { co_return joinPath(co_await homeDirPath(), QStringLiteral("Marvok.lock")); }

QCoro::Task<QString> AppPath::profilesPath() { co_return joinPath(co_await homeDirPath(), QStringLiteral("profiles")); }

QCoro::Task<QString> AppPath::getProfilePath(QString id)
{
    co_return joinPath(co_await profilesPath(), id + QStringLiteral(".yaml"));
}

QCoro::Task<QString> AppPath::getProvidersRootPath()
{
    co_return joinPath(co_await profilesPath(), QStringLiteral("providers"));
}

QCoro::Task<QString> AppPath::getProviderDirPath(qint64 profileId, QString kind)
{
    // Profile 7 with kind "rules" gives profiles/providers/7/rules under the data directory.
    co_return joinPath(joinPath(co_await getProvidersRootPath(), QString::number(profileId)), kind);
}

QCoro::Task<void> AppPath::ensureProviderDirs(qint64 profileId)
{
    // These names must match the kinds that callers pass to getProviderDirPath, or they would look
    // in a directory not made here.
    for (const QString& kind : {QStringLiteral("proxies"), QStringLiteral("rules")}) {
        const QString dir = co_await getProviderDirPath(profileId, kind);
        runtime::makePrivateDirs(dir);
    }
}

QCoro::Task<QString> AppPath::tempDirPath() { return m_tempDir.value(); }

QCoro::Task<QString> AppPath::downloadDirPath()
{
    const std::optional<QString> downloads = co_await m_downloadDir.value();
    if (downloads)
        co_return *downloads;
    co_return co_await homeDirPath();
}

// Waits on the promise filled by the constructor's lookup; updateDirPath depends on it in turn.
QCoro::Task<QString> AppPath::cacheDirPath() { return m_cacheDir.future(); }

QCoro::Task<QString> AppPath::updateDirPath() { co_return joinPath(co_await cacheDirPath(), QStringLiteral("update")); }

QCoro::Task<QString> AppPath::getProviderCachePath(QString name)
{
    const QString home = co_await homeDirPath();
    // Directly under the data directory and shared by all profiles, unlike getProviderDirPath:
    // name "a" gives providers/rules/a.
    co_return joinPath(joinPath(joinPath(home, QStringLiteral("providers")), QStringLiteral("rules")), name);
}

QCoro::Task<QString> AppPath::mitmModulesDirPath()
{
    co_return joinPath(joinPath(co_await homeDirPath(), QStringLiteral("mitm")), QStringLiteral("modules"));
}

QCoro::Task<QString> AppPath::mitmResourcesDirPath()
{
    co_return joinPath(joinPath(co_await homeDirPath(), QStringLiteral("mitm")), QStringLiteral("resources"));
}

} // namespace kolven::manager
