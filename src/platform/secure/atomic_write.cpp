/*
 * Adapts the shared atomic write and a plain whole-file read so that file failures surface as
 * std::system_error.
 */
#include "platform/secure/atomic_write.h"

#include "platform/runtime/atomic_file.h"

#include <QFile>

#include <cerrno>
#include <system_error>

namespace kolven::secure {

namespace {

[[noreturn]] void fail(int err, const QString& what, const QString& path)
{
    throw std::system_error(err, std::generic_category(), (what + QLatin1Char(' ') + path).toStdString());
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    try {
        runtime::writeAtomically(path, bytes);
    } catch (const runtime::FileSystemException& e) {
        // An exception without an OS code becomes EIO, since a value of 0 would read as success.
        throw std::system_error(e.osError() ? e.osError() : EIO, std::generic_category(), e.what());
    }
}

QByteArray readWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(f.error() == QFileDevice::OpenError && !f.exists() ? ENOENT : EIO, QStringLiteral("Cannot read"), path);
    QByteArray out = f.readAll();
    // readAll returns whatever it got before a failure, so without this check a partial read would
    // pass for the whole file.
    if (f.error() != QFileDevice::NoError)
        fail(EIO, QStringLiteral("Cannot read"), path);
    return out;
}

} // namespace kolven::secure
