#include "platform/secure/atomic_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace kolven::secure {

namespace {

[[noreturn]] void fail(int err, const QString& what, const QString& path)
{
    throw std::system_error(err, std::generic_category(), (what + QLatin1Char(' ') + path).toStdString());
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        fail(EACCES, QStringLiteral("Cannot create directory"), parent);
    const QString temp = path + QLatin1Char('.') + QString::number(::getpid()) + QStringLiteral(".tmp");
    const QByteArray tempName = QFile::encodeName(temp);
    int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        fail(errno, QStringLiteral("Cannot write"), temp);
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tempName.constData());
        fail(err, QStringLiteral("Cannot write"), path);
    };
    qsizetype done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        done += n;
    }
    if (::fsync(fd) != 0)
        abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tempName.constData());
        fail(err, QStringLiteral("Cannot write"), path);
    }
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        int err = errno;
        ::unlink(tempName.constData());
        fail(err, QStringLiteral("Cannot replace"), path);
    }
}

QByteArray readWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(f.error() == QFileDevice::OpenError && !f.exists() ? ENOENT : EIO, QStringLiteral("Cannot read"), path);
    QByteArray out = f.readAll();
    if (f.error() != QFileDevice::NoError)
        fail(EIO, QStringLiteral("Cannot read"), path);
    return out;
}

} // namespace kolven::secure
