/*
 * Keeps one random key per user on disk and serves it over a method channel. A request goes from
 * the channel handler to a single worker thread, where getOrCreate reads the stored key or makes
 * one, and the answer is queued back to the application object's thread. A new key is written to a
 * pending file, flushed, and then hard-linked to its final name, so processes racing to create it
 * end up with the same key. Failures travel as ConfigKeyError carrying an errno value, which the
 * handler turns into the error's details.
 */
#include "config_key_store.h"

#include "platform/engine/method_channel.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolven::host {

namespace {

const QString kUnavailableMessage = QStringLiteral("Could not access the macOS configuration key");

// Closes the descriptor whatever happens.
class Fd final {
public:
    // Takes ownership of the descriptor, which must not be closed elsewhere.
    explicit Fd(int fd) : m_fd(fd) { }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void fail(int code)
{
    throw ConfigKeyError(code);
}

// Returns what fstat saw, so callers need not ask again.
struct stat restrictAccess(int fd, mode_t type, mode_t permissions)
{
    // Works on the open descriptor, so the object checked is the one used afterwards. Owner and
    // type must match, otherwise EPERM; differing permission bits are corrected instead, for
    // example 0644 on the key file becomes 0600.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(errno);
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IFMT) != type)
        fail(EPERM);
    if ((st.st_mode & 0777) != permissions && ::fchmod(fd, permissions) != 0)
        fail(errno);
    return st;
}

// Opened relative to the verified directory descriptor, so a path component swapped
// after the check cannot redirect the read.
std::optional<QByteArray> readKey(int dirFd, const char* name)
{
    int raw = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0) {
        // Only a missing file counts as "no key yet". Any other failure throws, so getOrCreate
        // never takes an unreadable key for an absent one.
        if (errno == ENOENT)
            return std::nullopt;
        fail(errno);
    }
    Fd fd(raw);
    const struct stat st = restrictAccess(fd.get(), S_IFREG, 0600);
    if (st.st_size != ConfigKey::kKeyLength)
        fail(EIO);
    // One byte larger than the key: a file that grew after the size check yields 33 bytes and is
    // rejected, not silently cut to 32.
    char buffer[ConfigKey::kKeyLength + 1];
    ssize_t got = 0;
    while (got < qsizetype(sizeof buffer)) {
        ssize_t n = ::read(fd.get(), buffer + got, sizeof buffer - size_t(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got != ConfigKey::kKeyLength)
        fail(EIO);
    return QByteArray(buffer, ConfigKey::kKeyLength);
}

QByteArray newKey()
{
    QByteArray key(ConfigKey::kKeyLength, Qt::Uninitialized);
    ssize_t n;
    do {
        n = ::getrandom(key.data(), size_t(key.size()), 0);
    } while (n < 0 && errno == EINTR);
    // A negative result reports errno; a short count leaves errno unset, so it becomes EIO. A
    // partly filled key is never returned.
    if (n != key.size())
        fail(n < 0 ? errno : EIO);
    return key;
}

void makeDirectories(const QByteArray& path, mode_t lastMode)
{
    // Each missing component in turn, so the errno of the failing one is reported.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        // Acts only where a component ends. For "/a/b" the prefixes are "/a" at i = 2 and "/a/b"
        // at i = 4; starting at 1 skips the empty prefix before the leading slash.
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), i == path.size() ? lastMode : 0755) != 0 && errno != EEXIST)
            fail(errno);
    }
}

void writeAll(int fd, const QByteArray& bytes)
{
    // write may accept fewer bytes than asked, so the loop resumes at the first unwritten byte.
    qsizetype done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += n;
    }
}

QThreadPool& serialQueue()
{
    // "com.zuvazaze.marvok.config-key": one thread, so requests run strictly one after another.
    static QThreadPool* queue = [] {
        // Never deleted, so no static destructor waits for the worker at exit.
        auto* pool = new QThreadPool();
        pool->setMaxThreadCount(1);
        pool->setObjectName(QStringLiteral("com.zuvazaze.marvok.config-key"));
        return pool;
    }();
    return *queue;
}

} // namespace

ConfigKeyError::ConfigKeyError(int code) : std::runtime_error(std::strerror(code)), m_code(code) { }

QString ConfigKey::Location::keyDirectory() const
{
    return supportDirectory + QLatin1Char('/') + bundleIdentifier + QStringLiteral(".kolven-keys");
}

ConfigKey::Location ConfigKey::defaultLocation()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
}

QByteArray ConfigKey::getOrCreate(const Location& location)
{
    if (location.bundleIdentifier.isEmpty())
        fail(EINVAL);
    if (location.supportDirectory.isEmpty())
        fail(ENOENT);
    makeDirectories(QFile::encodeName(location.supportDirectory), 0755);
    const QByteArray keyDir = QFile::encodeName(location.keyDirectory());
    if (::mkdir(keyDir.constData(), 0700) != 0 && errno != EEXIST)
        fail(errno);

    // No O_DIRECTORY: with it Linux reports a symbolic link as ENOTDIR rather than ELOOP. The type
    // is checked on the descriptor instead; O_NONBLOCK keeps a planted FIFO from blocking the open.
    int rawDir = ::open(keyDir.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (rawDir < 0)
        fail(errno);
    Fd dir(rawDir);
    restrictAccess(dir.get(), S_IFDIR, 0700);

    // The usual path once a key exists. A stored file of the wrong length throws EIO here and is
    // not replaced.
    if (std::optional<QByteArray> stored = readKey(dir.get(), kKeyFileName))
        return *stored;

    const QByteArray key = newKey();
    // A random name together with O_EXCL gives each attempt its own pending file, even with
    // several processes at work.
    const QByteArray pending = ".pending-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    int rawPending = ::openat(dir.get(), pending.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (rawPending < 0)
        fail(errno);
    // Holds linkat's errno, which closing the file and the unlinkat below could overwrite.
    int linkError = 0;
    {
        Fd file(rawPending);
        try {
            // The mode given to openat is reduced by the umask; this sets exactly 0600.
            if (::fchmod(file.get(), 0600) != 0)
                fail(errno);
            writeAll(file.get(), key);
            if (::fsync(file.get()) != 0)
                fail(errno);
            if (location.beforeLink)
                location.beforeLink();
        } catch (...) {
            ::unlinkat(dir.get(), pending.constData(), 0);
            throw;
        }
        // The key file name appears only now, for a complete and flushed file.
        if (::linkat(dir.get(), pending.constData(), dir.get(), kKeyFileName, 0) != 0)
            linkError = errno;
    }
    ::unlinkat(dir.get(), pending.constData(), 0);

    if (linkError == 0)
        return key;
    if (linkError != EEXIST)
        fail(linkError);
    // Another process stored its key first: that one is the key.
    if (std::optional<QByteArray> winner = readKey(dir.get(), kKeyFileName))
        return *winner;
    // Reached when the name existed at linkat but was gone again by the second read.
    fail(EEXIST);
}

void ConfigKey::registerOn(engine::ChannelRegistry& registry, Location location)
{
    engine::MethodChannel channel(QString::fromLatin1(kChannel), &registry);
    channel.setMethodCallHandler([location](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method != QLatin1String("getOrCreate")) {
            result.notImplemented();
            return;
        }
        // Serves as the context object of the queued call below, which therefore runs on that
        // object's thread and not on the worker.
        QObject* mainThread = QCoreApplication::instance();
        serialQueue().start([location, result, mainThread] {
            QByteArray key;
            int code = 0;
            try {
                key = getOrCreate(location);
            } catch (const ConfigKeyError& e) {
                code = e.code();
            } catch (const std::exception&) {
                // Exceptions without an errno of their own, such as a failed allocation, are
                // reported as EIO; none may leave the worker's task.
                code = EIO;
            }
            QMetaObject::invokeMethod(mainThread, [result, key, code] {
                if (code == 0)
                    result.success(engine::Value(key));
                else
                    result.error(QStringLiteral("config_key_unavailable"), kUnavailableMessage, engine::Value(code));
            }, Qt::QueuedConnection);
        });
    });
}

} // namespace kolven::host
