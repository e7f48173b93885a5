#pragma once

#include "platform/runtime/error.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace kolven::runtime {

// A failed file-system operation, with the path and the system's reason.
class FileSystemException : public runtime::Error {
public:
    FileSystemException(const QString& what, const QString& path, int osError = 0);
    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] int osError() const { return m_osError; }

private:
    QString m_path;
    int m_osError;
};

// Who may read what the application writes. Its own files are the user's alone: new files 0600,
// new folders 0700, and an existing file keeps its mode only where that is stricter. A file the
// user saves elsewhere (an export) gets the usual mode under the umask.
enum class FileAccess { owner, umask };

// The temporary file of an atomic write: the target followed by ".", the process id and ".tmp".
[[nodiscard]] QString atomicTempPath(const QString& target);

// Replaces the file's content atomically: the target holds either its old or its whole new
// content, and no temporary file is left behind on failure. Writes to one path are serialised
// across threads. Blocking; callable from any thread (the async forms run it on a worker).
void writeAtomically(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::owner);
QCoro::Task<void> writeAsBytesAtomically(QString path, QByteArray bytes);
QCoro::Task<void> writeAsStringAtomically(QString path, QString text);

// Deletes the file or directory when it exists; nothing when it does not.
void safeDelete(const QString& path, bool recursive = false);
// Deletes what is at path, recursively when it is a directory.
void safeDeletePath(const QString& path);
// Creates the file and its parents when missing, then writes directly (not atomically).
void safeWriteAsBytes(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::owner);
void safeWriteAsString(const QString& path, const QString& text);
// Copies source over target (parents created). A missing source is an error.
void safeCopy(const QString& source, const QString& target);
// Creates the folder and its missing parents, the new ones 0700.
void makePrivateDirs(const QString& dir);
// Creates an empty file readable by the user alone, in one step; an existing file is an error.
void createPrivateFile(const QString& path);
// Makes a data folder the user's alone, as an earlier build may have left it open: the folder and
// every folder under it lose their group and other bits, every file keeps at most 0600, and
// temporary files of atomic writes whose process is gone are removed. Symbolic links are not
// followed. Failures on single entries are skipped; the folder itself must be there.
struct PrivateTreeReport {
    int tightened = 0;
    int staleRemoved = 0;
};
PrivateTreeReport securePrivateTree(const QString& dir);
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

} // namespace kolven::runtime
