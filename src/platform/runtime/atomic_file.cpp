/*
 * Writes, copies, deletes and locks down files through POSIX calls, turning failures into
 * FileSystemException. An atomic write fills a temporary sibling, flushes it and renames it over
 * the target, while the direct write truncates the target in place. Both take their permissions
 * from modeFor, and their folders from ensureDir. The pid in a temporary file's name ties the two
 * ends together: atomicTempPath puts it there, and securePrivateTree reads it back to remove files
 * whose process has ended. The test hooks are process-wide state behind their own mutex.
 */
#include "platform/runtime/atomic_file.h"

#include "platform/runtime/task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <signal.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kolven::runtime {

namespace {

// Guards g_hooks, which any writing thread may read while a test replaces it. Empty functions mean
// no injected failure and the real wait.
std::mutex g_hooksMutex;
AtomicWriteHooks g_hooks;

bool injectedFailure(AtomicWriteStep step)
{
    std::lock_guard lock(g_hooksMutex);
    // The hook runs with the mutex held, so it must not install hooks itself: that would lock the
    // same mutex twice.
    return g_hooks.fail && g_hooks.fail(step);
}

void waitBeforeRetry(int attempt)
{
    std::function<void(int)> wait;
    {
        std::lock_guard lock(g_hooksMutex);
        // Copied out so that the wait runs without the mutex; a sleeping retry would otherwise
        // hold up the hook checks of writes to other paths.
        wait = g_hooks.waitBeforeRetry;
    }
    if (wait)
        wait(attempt);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// One lock per target path, so two writes of one file never share the temporary file.
std::shared_ptr<std::mutex> lockFor(const QString& path)
{
    // The map holds weak pointers, so a mutex lives only as long as some writer holds the returned
    // pointer. The caller must keep that pointer while the mutex is locked.
    static std::mutex mapMutex;
    static std::map<QString, std::weak_ptr<std::mutex>> locks;
    // The absolute path is the key, so a relative and an absolute spelling of one file share a
    // lock.
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(mapMutex);
    auto& weak = locks[key];
    auto m = weak.lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        weak = m;
    }
    return m;
}

[[noreturn]] void fail(const QString& what, const QString& path, int err)
{
    throw FileSystemException(what, path, err);
}

void ensureDir(const QString& dir, FileAccess access)
{
    if (access == FileAccess::owner) {
        makePrivateDirs(dir);
        return;
    }
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("Cannot create directory"), dir, errno);
}

// The mode a write gives its file: the user's alone unless asked otherwise; an existing file's
// mode stays where it is stricter. Empty for a new file under the umask, which open applies.
std::optional<mode_t> modeFor(const QByteArray& target, FileAccess access)
{
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    // Masking can only take bits away: an existing 0644 becomes 0600, while 0400 stays 0400.
    if (access == FileAccess::owner)
        return exists ? (st.st_mode & 0600) : mode_t(0600);
    if (exists)
        return st.st_mode & 07777;
    return std::nullopt;
}

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only checks that the process exists. Only ESRCH proves it
    // gone; EPERM means it runs under another user. Zero and negative pids are kept out because
    // kill would address process groups with them.
    return pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The pid in "<target>.<pid>.tmp", or 0.
qint64 atomicTempOwner(const QString& name)
{
    if (!name.endsWith(QStringLiteral(".tmp")))
        return 0;
    const QStringView stem = QStringView(name).chopped(4);
    const qsizetype dot = stem.lastIndexOf(u'.');
    // For "a.json.123.tmp" the stem is "a.json.123" and the pid 123. A name with nothing before
    // the pid, or nothing after the last dot, is not one of ours.
    if (dot <= 0 || dot + 1 == stem.size())
        return 0;
    bool ok = false;
    const qint64 pid = stem.sliced(dot + 1).toLongLong(&ok);
    // toLongLong also accepts a sign, which atomicTempPath never writes, so anything but digits is
    // refused.
    for (QChar c : stem.sliced(dot + 1))
        if (!c.isDigit())
            return 0;
    return ok ? pid : 0;
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // write may take fewer bytes than asked, so the loop moves on by what was taken. A signal
    // arriving before any byte went out is simply retried.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Cannot write"), path, errno);
        }
        p += n;
        left -= n;
    }
}

void syncDir(const QString& dir)
{
    // The rename itself lives in the directory, so that is flushed too. This is best effort: the
    // new content is already in place, and a failure here is not reported.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileSystemException::FileSystemException(const QString& what, const QString& path, int osError)
    : runtime::Error(QStringLiteral("file_system"), (what + QStringLiteral(": ") + path
                          + (osError ? QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(osError))
                                           + QLatin1Char(')')
                                     : QString())))
    , m_path(path)
    , m_osError(osError)
{
}

QString atomicTempPath(const QString& target)
{
    return target + QLatin1Char('.') + QString::number(::getpid()) + QStringLiteral(".tmp");
}

void writeAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    auto lock = lockFor(path);
    // Declared after lock, so it is destroyed first: the mutex is released before the pointer that
    // keeps it alive.
    std::lock_guard guard(*lock);

    const QString tmp = atomicTempPath(path);
    const QByteArray tmpName = QFile::encodeName(tmp);
    const QByteArray targetName = QFile::encodeName(path);
    // Not negative only while the descriptor is ours to close; the handler at the end relies on
    // this.
    int fd = -1;
    try {
        if (injectedFailure(AtomicWriteStep::createDir))
            fail(QStringLiteral("Cannot create directory"), tmp, EIO);
        ensureDir(QFileInfo(path).absolutePath(), access);
        const std::optional<mode_t> mode = modeFor(targetName, access);

        if (injectedFailure(AtomicWriteStep::open))
            fail(QStringLiteral("Cannot create temporary file"), tmp, EIO);
        // Created no wider than its final mode, so the content is never readable by others.
        const mode_t createMode = mode.value_or(0666) & 0666;
        fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0 && errno == EEXIST) {
            // Only a crashed earlier process with our pid can have left it: writes here are serialised.
            ::unlink(tmpName.constData());
            fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        }
        if (fd < 0)
            fail(QStringLiteral("Cannot create temporary file"), tmp, errno);
        // open drops the umask's bits and createMode has no execute bits, so the exact mode is set
        // here. Replacing a 0755 file with umask access creates 0644 at most, then restores 0755.
        if (mode && ::fchmod(fd, *mode) != 0)
            fail(QStringLiteral("Cannot set permissions"), tmp, errno);

        if (injectedFailure(AtomicWriteStep::write)) {
            // Leave part of the content behind, as a real failure half-way would.
            writeAll(fd, bytes.left(bytes.size() / 2), tmp);
            fail(QStringLiteral("Cannot write"), tmp, EIO);
        }
        writeAll(fd, bytes, tmp);

        // The flush must come before the rename, or a power loss could leave the target's name
        // pointing at content that never reached the disk.
        if (injectedFailure(AtomicWriteStep::flush) || ::fsync(fd) != 0)
            fail(QStringLiteral("Cannot flush"), tmp, errno ? errno : EIO);
        if (::close(fd) != 0) {
            // The descriptor is given up even when close reports an error; closing it again could
            // hit one another thread has just opened.
            fd = -1;
            fail(QStringLiteral("Cannot close"), tmp, errno);
        }
        fd = -1;

        // Ten attempts with nine waits between them, about 450 ms by default, all under this
        // path's lock.
        for (int attempt = 1;; ++attempt) {
            const bool injected = injectedFailure(AtomicWriteStep::rename);
            if (!injected && ::rename(tmpName.constData(), targetName.constData()) == 0)
                break;
            const int err = injected ? EBUSY : errno;
            if (attempt >= 10)
                fail(QStringLiteral("Cannot replace file"), path, err);
            waitBeforeRetry(attempt);
        }
        syncDir(QFileInfo(path).absolutePath());
    } catch (...) {
        // The target is not touched before the rename succeeds, so dropping the temporary file
        // undoes the whole write.
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmpName.constData());
        throw;
    }
}

QCoro::Task<void> writeAsBytesAtomically(QString path, QByteArray bytes)
{
    // The lambda holds its own copies, so the worker does not depend on the caller's variables.
    // Access is the default, owner.
    co_await runtime::runInWorker([path, bytes] { writeAtomically(path, bytes); });
}

QCoro::Task<void> writeAsStringAtomically(QString path, QString text)
{
    co_await writeAsBytesAtomically(std::move(path), text.toUtf8());
}

void safeDelete(const QString& path, bool recursive)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well. A
    // link to a directory is unlinked below and its target left alone.
    if (!info.exists() && !info.isSymLink())
        return;
    if (info.isDir() && !info.isSymLink()) {
        // Without recursive, a directory that still has entries fails here.
        const bool ok = recursive ? QDir(path).removeRecursively() : QDir().rmdir(path);
        if (!ok)
            fail(QStringLiteral("Cannot delete directory"), path, errno);
        return;
    }
    // ENOENT means someone else removed it after the check, which is the result wanted.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        fail(QStringLiteral("Cannot delete file"), path, errno);
}

void safeDeletePath(const QString& path)
{
    safeDelete(path, true);
}

void safeWriteAsBytes(const QString& path, const QByteArray& bytes, FileAccess access)
{
    ensureDir(QFileInfo(path).absolutePath(), access);
    const QByteArray name = QFile::encodeName(path);
    const std::optional<mode_t> mode = modeFor(name, access);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode.value_or(0666) & 0666);
    if (fd < 0)
        fail(QStringLiteral("Cannot open for writing"), path, errno);
    try {
        // open ignores its mode argument for a file that already exists, so this call is what
        // narrows an old 0644 to 0600.
        if (mode && ::fchmod(fd, *mode) != 0)
            fail(QStringLiteral("Cannot set permissions"), path, errno);
        writeAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        fail(QStringLiteral("Cannot write"), path, errno);
}

void safeWriteAsString(const QString& path, const QString& text)
{
    safeWriteAsBytes(path, text.toUtf8());
}

void safeCopy(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(source))
        fail(QStringLiteral("Cannot copy a missing file"), source, ENOENT);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open for reading"), source, errno);
    // The source is read whole into memory before the target is truncated. The target's mode
    // follows owner access, not the source's mode.
    safeWriteAsBytes(target, in.readAll());
}

void makePrivateDirs(const QString& dir)
{
    const QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    QStringList missing;
    QString at = clean;
    // Walks up to the first existing ancestor. For /a/b/c where only /a exists, missing becomes
    // /a/b, /a/b/c, so parents are made first. Folders already there keep their mode.
    while (!QFileInfo(at).exists() && !QFileInfo(at).isSymLink()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& part : std::as_const(missing)) {
        // EEXIST is tolerated because another thread or process may create the folder meanwhile;
        // the check at the end catches a name that is not a directory.
        if (::mkdir(QFile::encodeName(part).constData(), 0700) != 0 && errno != EEXIST)
            fail(QStringLiteral("Cannot create directory"), part, errno);
    }
    if (!QFileInfo(clean).isDir())
        fail(QStringLiteral("Cannot create directory"), clean, ENOTDIR);
}

void createPrivateFile(const QString& path)
{
    ensureDir(QFileInfo(path).absolutePath(), FileAccess::owner);
    // With O_EXCL a symbolic link at this name also fails, rather than being followed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("Cannot create file"), path, errno);
    ::close(fd);
}

PrivateTreeReport securePrivateTree(const QString& dir)
{
    PrivateTreeReport report;
    const QByteArray root = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(root.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail(QStringLiteral("Cannot secure a missing directory"), dir, errno ? errno : ENOTDIR);
    auto tighten = [&report](const QByteArray& path, const struct stat& st, mode_t keep) {
        // Acts only when a bit outside keep is set: 0755 with keep 0700 becomes 0700, while 0500
        // is left as it is. Only successful changes are counted.
        if ((st.st_mode & 07777 & ~keep) && ::chmod(path.constData(), st.st_mode & keep) == 0)
            ++report.tightened;
    };
    tighten(root, st, 0700);
    // Depth-first by hand, so a symbolic link is seen as a link and never followed.
    QStringList pending{dir};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            const QByteArray path = QFile::encodeName(entry.filePath());
            struct stat es {};
            if (::lstat(path.constData(), &es) != 0)
                continue;
            if (S_ISDIR(es.st_mode)) {
                tighten(path, es, 0700);
                pending.append(entry.filePath());
            } else if (S_ISREG(es.st_mode)) {
                // Our own pid never counts as gone, so a write in progress in this process keeps
                // its temporary file.
                if (processGone(atomicTempOwner(entry.fileName())) && ::unlink(path.constData()) == 0) {
                    ++report.staleRemoved;
                    continue;
                }
                // The owner's execute bit survives: 0755 becomes 0700, 0644 becomes 0600.
                tighten(path, es, 0600 | (es.st_mode & 0100));
            }
        }
    }
    return report;
}

bool isAgeEncrypted(const QString& path)
{
    static const QByteArray kBegin("-----BEGIN AGE ENCRYPTED FILE-----");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open for reading"), path, errno);
    // A shorter file yields fewer bytes and compares unequal. Age's binary form has no such line
    // and gives false.
    return f.read(kBegin.size()) == kBegin;
}

void setAtomicWriteHooksForTesting(AtomicWriteHooks hooks)
{
    std::lock_guard lock(g_hooksMutex);
    // Replaces both hooks at once; passing a default AtomicWriteHooks restores normal behaviour.
    g_hooks = std::move(hooks);
}

} // namespace kolven::runtime
