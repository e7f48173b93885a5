/*
 * Picks a folder, has it created and then inspects the result, so a folder that already existed
 * must pass the same test as a new one. That test also decides beforehand whether the runtime
 * directory may serve as the parent.
 */
#include "util/private_runtime_dir.h"

#include "platform/runtime/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kolven::util {

namespace {

std::optional<QString> whyNotPrivate(const QString& path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a directory");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("owned by another user");
    // Any group or other bit refuses the folder: 0700 passes, while 0750 leaves 0050 and fails.
    if ((st.st_mode & 0077) != 0)
        return QStringLiteral("open to other users");
    return std::nullopt;
}

QString userCacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::cleanPath(cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : cache);
}

} // namespace

std::optional<QString> privateRuntimeDirectory(const QString& name, QString* error)
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    const QString dir = !runtime.isEmpty() && !whyNotPrivate(runtime)
        ? QDir::cleanPath(runtime) + u'/' + name
        : userCacheFolder() + u'/' + name + QStringLiteral("-run");
    try {
        runtime::makePrivateDirs(dir);
    } catch (const runtime::FileSystemException& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
    if (const auto why = whyNotPrivate(dir)) {
        if (error)
            *error = *why + QStringLiteral(": ") + dir;
        return std::nullopt;
    }
    return dir;
}

} // namespace kolven::util
