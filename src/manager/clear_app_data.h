#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace kolven::manager {

// Deletes all local data: clears the preference store, closes the database (a failure is
// logged), then removes every entry of the data directory except the held lock file, so a
// second copy cannot start on a half-cleared directory. Other failures reach the caller.
[[nodiscard]] QCoro::Task<void> clearAppData();

// The removal itself, for a given data directory.
void clearDataDirectory(const QString& dataDir);

} // namespace kolven::manager
