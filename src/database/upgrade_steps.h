#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace kolven::sql {
class Connection;
}

namespace kolven::database {

struct TableSpec;

// Brings a file of an older schema version to the current one; runs inside the opening
// transaction, so a failure leaves the file as it was.
void runUpgradeSteps(sql::Connection& c, int fromVersion);

// The names of the table's columns; empty when the table does not exist.
[[nodiscard]] std::set<QString> columnsOf(sql::Connection& c, const QString& table);
// Creates the table with its current definition when it has no columns; whether it did.
bool createTableIfMissing(sql::Connection& c, const TableSpec& table);
void addColumnIfMissing(sql::Connection& c, const TableSpec& table, const QString& column);

// Rebuilds the table to its current definition, copying the rows: each current column takes its
// fill expression, else itself; new columns without a fill expression take their default. The
// table's indexes, triggers and views are made again.
void rebuildTable(sql::Connection& c, const TableSpec& table, const std::map<QString, QString>& fill = {},
                  const std::set<QString>& newColumns = {});

} // namespace kolven::database
