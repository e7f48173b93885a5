/*
 * Takes an exclusive flock on a file and keeps its descriptor open, because closing the descriptor
 * would give the lock up. acquire() resolves the path asynchronously and hands it to acquireAt(),
 * which makes the directory, opens the file and tries the lock without waiting. m_fd is the state
 * they share: it stays -1 until the lock is won, so a failed attempt can be repeated.
 */
#include "manager/single_instance_lock.h"

#include "manager/app_path.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kolven::manager {

std::function<QCoro::Task<QString>()> SingleInstanceLock::resolvePath = [] { return appPath().lockFilePath(); };

SingleInstanceLock& SingleInstanceLock::instance()
{
    // Allocated and not deleted: static destruction at exit would otherwise run the destructor and
    // drop the lock while the process is still ending.
    static SingleInstanceLock* lock = new SingleInstanceLock();
    return *lock;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

LockResult failure(const QString& error)
{
    runtime::logWarning(QStringLiteral("single instance lock acquire failed ") + error);
    return {LockOutcome::failed, error};
}

QString osText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

LockResult SingleInstanceLock::acquireAt(const QString& path)
{
    // flock belongs to the open file, so a second open and lock here would collide with this
    // process's own lock and report heldElsewhere.
    if (m_fd >= 0)
        return {LockOutcome::held, {}};
    const QString dir = QFileInfo(path).absolutePath();
    // The data directory is the user's alone: the folders made here are 0700.
    try {
        runtime::makePrivateDirs(dir);
    } catch (const runtime::FileSystemException&) {
        return failure(QStringLiteral("cannot create the data directory ") + dir);
    }
    // Opened without truncation: the file never holds content, and a second copy that finds the
    // lock taken must leave even its times alone.
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy would
    // hold the lock after this process has gone.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(osText(errno) + QStringLiteral(": ") + path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK || error == EAGAIN)
            return {LockOutcome::heldElsewhere, osText(error)};
        return failure(osText(error) + QStringLiteral(": ") + path);
    }
    m_fd = fd;
    return {LockOutcome::held, {}};
}

QCoro::Task<LockResult> SingleInstanceLock::acquire()
{
    QString path;
    try {
        path = co_await resolvePath();
    } catch (const std::exception& e) {
        co_return failure(QString::fromUtf8(e.what()));
    } catch (...) {
        co_return failure(QStringLiteral("unknown error"));
    }
    co_return acquireAt(path);
}

} // namespace kolven::manager
