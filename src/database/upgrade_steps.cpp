#include "database/upgrade_steps.h"

#include "database/schema.h"
#include "platform/sql/connection.h"

#include <sqlite3.h>

namespace kolven::db {

void runUpgradeSteps(sql::Connection& c, int fromVersion)
{
    // The steps from older versions are not carried yet: refuse rather than guess, so the
    // file stays untouched for a build that has them.
    (void)c;
    throw sql::SqlException(SQLITE_CANTOPEN,
                            QStringLiteral("Upgrading the database from schema %1 to %2 is not supported by this build; "
                                           "the file was left unchanged.")
                                .arg(fromVersion)
                                .arg(kSchemaVersion));
}

} // namespace kolven::db
