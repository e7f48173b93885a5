#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace kolven::manager {

// What taking the lock found: this process holds it, another process holds it, or the lock
// could not be taken at all (a data directory that is missing, read-only or full).
enum class LockOutcome { held, heldElsewhere, failed };

struct LockResult {
    LockOutcome outcome = LockOutcome::failed;
    QString error;
};

// The exclusive lock on "Marvok.lock" that keeps a second copy of the application off the same
// data directory. The handle is kept for the life of the process and never released: the
// operating system drops the lock when the process ends. UI thread only.
class SingleInstanceLock final {
public:
    [[nodiscard]] static SingleInstanceLock& instance();

    // Yields the lock file's path; the data directory's "Marvok.lock" unless replaced.
    static std::function<QCoro::Task<QString>()> resolvePath;

    // Creates the file (and its directory) when missing and takes an exclusive, non-blocking
    // lock over it. Only "would block" means another instance; every other failure is logged
    // at warning and answered as failed. Never throws. The file is never written.
    [[nodiscard]] QCoro::Task<LockResult> acquire();

    // The same on a given path, for callers that know it already.
    [[nodiscard]] LockResult acquireAt(const QString& path);

    [[nodiscard]] bool isHeld() const { return m_fd >= 0; }

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace kolven::manager
