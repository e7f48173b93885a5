/*
 * Keeps process-wide path and key settings in one mutex-guarded record and works out a default for
 * whatever is unset. A setter affects later calls only; strings and functions already handed out
 * stay as they were. Spill and profile paths are rebuilt from the data directory on each call.
 */
#include "core/core_paths.h"

#include "platform/secure/local_config_encryption.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace kolven::core {

namespace {
struct Paths {
    std::mutex mutex;
    QString home;
    QString core;
    CorePaths::Opener opener;
    CorePaths::KeySource key;
};
Paths& paths()
{
    static Paths p;
    return p;
}
} // namespace

QString CorePaths::homeDirPath()
{
    std::lock_guard lock(paths().mutex);
    // The default is stored on first use, so an application name set later no longer changes it;
    // setting an empty path brings the lookup back.
    if (paths().home.isEmpty())
        paths().home = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return paths().home;
}

void CorePaths::setHomeDirPath(const QString& path)
{
    std::lock_guard lock(paths().mutex);
    paths().home = path;
}

QString CorePaths::spillDirPath()
{
    // Takes no lock itself: homeDirPath locks the mutex, which is not recursive. A home of
    // "/data/" gives "/data/responses", without a double slash.
    return QDir::cleanPath(homeDirPath() + QString::fromUtf8("/responses"));
}

QString CorePaths::corePath()
{
    std::lock_guard lock(paths().mutex);
    if (paths().core.isEmpty())
        return QCoreApplication::applicationDirPath() + QString::fromUtf8("/KOLVENCore");
    return paths().core;
}

void CorePaths::setCorePath(const QString& path)
{
    std::lock_guard lock(paths().mutex);
    paths().core = path;
}

QString CorePaths::profilePath(const QString& id)
{
    return homeDirPath() + QString::fromUtf8("/profiles/") + id + QString::fromUtf8(".yaml");
}

CorePaths::Opener CorePaths::sealedOpener()
{
    std::lock_guard lock(paths().mutex);
    if (paths().opener)
        return paths().opener;
    // Sealed bytes open with the local configuration key; plain bytes pass as they are.
    const QByteArray key = secure::LocalConfigEncryption::instance().cachedKey().value_or(QByteArray());
    // The key is captured by value, so an opener keeps what was cached when it was made, even an
    // empty key.
    return [key](const QByteArray& b) {
        if (!secure::LocalConfigEncryption::isEncrypted(b))
            return b;
        if (key.isEmpty())
            throw std::runtime_error("Sealed spill file but no local configuration key");
        return secure::LocalConfigEncryption::openWithKey(b, key);
    };
}

void CorePaths::setSealedOpener(Opener opener)
{
    std::lock_guard lock(paths().mutex);
    paths().opener = std::move(opener);
}

QByteArray CorePaths::localConfigKey()
{
    KeySource source;
    {
        // The source is copied out and runs after the lock is released, so it can call CorePaths
        // without deadlock.
        std::lock_guard lock(paths().mutex);
        source = paths().key;
    }
    if (source)
        return source();
    return secure::LocalConfigEncryption::instance().cachedKey().value_or(QByteArray());
}

void CorePaths::setKeySource(KeySource source)
{
    std::lock_guard lock(paths().mutex);
    paths().key = std::move(source);
}

} // namespace kolven::core
