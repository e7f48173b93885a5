#pragma once

#include "manager/resolve_once.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kolven::manager {

// Every location of the application's files. The platform's standard directories are looked
// up once per process; every getter joins its path anew from them and creates nothing, except
// ensureProviderDirs. UI thread only.
class AppPath final {
public:
    // The platform lookups the holders are made from; tests give their own.
    struct Lookups {
        std::function<QCoro::Task<QString>()> supportDirectory;
        // The user's downloads directory, which may not exist.
        std::function<QCoro::Task<std::optional<QString>>()> downloadDirectory;
        std::function<QCoro::Task<QString>()> temporaryDirectory;
        std::function<QCoro::Task<QString>()> cacheDirectory;
    };
    [[nodiscard]] static Lookups platformLookups();

    explicit AppPath(Lookups lookups = platformLookups());

    // The process-wide instance over the platform lookups.
    [[nodiscard]] static AppPath& instance();

    [[nodiscard]] QCoro::Task<QString> homeDirPath();
    [[nodiscard]] QCoro::Task<QString> configFilePath();
    [[nodiscard]] QCoro::Task<QString> databasePath();
    [[nodiscard]] QCoro::Task<QString> scriptsDirPath();
    [[nodiscard]] QCoro::Task<QString> sharedPreferencesPath();
    [[nodiscard]] QCoro::Task<QString> lockFilePath();
    [[nodiscard]] QCoro::Task<QString> profilesPath();
    [[nodiscard]] QCoro::Task<QString> getProfilePath(QString id);
    [[nodiscard]] QCoro::Task<QString> getProvidersRootPath();
    [[nodiscard]] QCoro::Task<QString> getProviderDirPath(qint64 profileId, QString kind);
    // Makes both provider directories of the profile ("proxies", then "rules").
    [[nodiscard]] QCoro::Task<void> ensureProviderDirs(qint64 profileId);

    [[nodiscard]] QCoro::Task<QString> tempDirPath();
    // The downloads directory, else the data directory.
    [[nodiscard]] QCoro::Task<QString> downloadDirPath();
    [[nodiscard]] QCoro::Task<QString> cacheDirPath();
    // "update" in the cache directory, where application updates are downloaded.
    [[nodiscard]] QCoro::Task<QString> updateDirPath();

    // The rule-provider cache directory ("providers" then "rules" in the data directory).
    [[nodiscard]] QCoro::Task<QString> getProviderCachePath(QString name);
    [[nodiscard]] QCoro::Task<QString> mitmModulesDirPath();
    [[nodiscard]] QCoro::Task<QString> mitmResourcesDirPath();

private:
    ResolveOnce<QString> m_dataDir;
    ResolveOnce<std::optional<QString>> m_downloadDir;
    ResolveOnce<QString> m_tempDir;
    // Started at creation, whether or not anybody reads it.
    core::Completer<QString> m_cacheDir;
};

[[nodiscard]] inline AppPath& appPath()
{
    return AppPath::instance();
}

// Joins path parts with the platform's separator.
[[nodiscard]] QString joinPath(const QString& base, const QString& part);

} // namespace kolven::manager
