#pragma once

namespace kolven::sql {
class Connection;
}

namespace kolven::db {

// Brings a file of an older schema version to the current one; runs inside the opening
// transaction, so a failure leaves the file as it was.
void runUpgradeSteps(sql::Connection& c, int fromVersion);

} // namespace kolven::db
