#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace kolven::util {

// A failed file-system operation, with the path and the system's reason.
class FileSystemException : public std::runtime_error {
public:
    FileSystemException(const QString& what, const QString& path, int osError = 0);
    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] int osError() const { return m_osError; }

private:
    QString m_path;
    int m_osError;
};

// The temporary file of an atomic write: the target followed by ".", the process id and ".tmp".
[[nodiscard]] QString atomicTempPath(const QString& target);

// Replaces the file's content atomically: the target holds either its old or its whole new
// content, and no temporary file is left behind on failure. Writes to one path are serialised
// across threads. Blocking; callable from any thread (the async forms run it on a worker).
void writeAtomically(const QString& path, const QByteArray& bytes);
QCoro::Task<void> writeAsBytesAtomically(QString path, QByteArray bytes);
QCoro::Task<void> writeAsStringAtomically(QString path, QString text);

// Deletes the file or directory when it exists; nothing when it does not.
void safeDelete(const QString& path, bool recursive = false);
// Deletes what is at path, recursively when it is a directory.
void safeDeletePath(const QString& path);
// Creates the file and its parents when missing, then writes directly (not atomically).
void safeWriteAsBytes(const QString& path, const QByteArray& bytes);
void safeWriteAsString(const QString& path, const QString& text);
// Copies source over target (parents created). A missing source is an error.
void safeCopy(const QString& source, const QString& target);
// True when the file starts with the age format's ASCII-armour begin line; throws when the file
// cannot be opened.
[[nodiscard]] bool isAgeEncrypted(const QString& path);

// Test seam for the atomic write: the hook is asked before each step and fails it by returning
// true; the wait between rename attempts can be replaced so tests do not sleep.
enum class AtomicWriteStep { createDir, open, write, flush, rename };
struct AtomicWriteHooks {
    std::function<bool(AtomicWriteStep)> fail;
    std::function<void(int attempt)> waitBeforeRetry;
};
void setAtomicWriteHooksForTesting(AtomicWriteHooks hooks);

} // namespace kolven::util
