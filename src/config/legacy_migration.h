#pragma once

#include "models/build_inputs.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kolven::config {

// Rewrites a settings document of an older version into the current layout (old keys stay) and
// turns its embedded scripts, rules and profiles into records, writing script files and copying
// profile files below target. Throws models::FormatError for values of the wrong kind.
[[nodiscard]] models::MigrationData migrateLegacyConfig(models::Json& document, const QString& sourceDir,
                                                        const QString& targetDir);
// The migration of the document in the home directory, on a background worker.
[[nodiscard]] QCoro::Task<models::MigrationData> oldToNowTask(models::Json document, QString homeDir);

} // namespace kolven::config
