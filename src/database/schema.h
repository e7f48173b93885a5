#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kolven::sql {
class Connection;
}

namespace kolven::database {

// One column as CREATE TABLE writes it: quoted name, type, NULL or NOT NULL, default, constraint.
struct ColumnSpec {
    QString name;
    QString type; // "INTEGER" or "TEXT"
    bool nullable = false;
    std::optional<QString> defaultLiteral; // already an SQL literal: '{}', 0, 1
    QString constraint;                    // CHECK or REFERENCES text, or empty

    [[nodiscard]] QString definition() const;
    [[nodiscard]] static ColumnSpec boolean(const QString& name, std::optional<bool> def = std::nullopt);
};

struct TableSpec {
    QString name;
    std::vector<ColumnSpec> columns;
    QStringList primaryKey;

    [[nodiscard]] QString createStatement() const;
    [[nodiscard]] QStringList columnNames() const;
};

// The twelve tables of the schema, as a new file creates them.
[[nodiscard]] const TableSpec& profilesTable();
[[nodiscard]] const TableSpec& scriptsTable();
[[nodiscard]] const TableSpec& rulesTable();
[[nodiscard]] const TableSpec& disabledRulesTable();
[[nodiscard]] const TableSpec& proxyGroupsTable();
[[nodiscard]] const TableSpec& iconRecordsTable();
[[nodiscard]] const TableSpec& iconSetsTable();
[[nodiscard]] const TableSpec& clashProvidersTable();
[[nodiscard]] const TableSpec& customProxiesTable();
[[nodiscard]] const TableSpec& proxyDialersTable();
[[nodiscard]] const TableSpec& ipQualitiesTable();
[[nodiscard]] const TableSpec& mitmModulesTable();

inline constexpr int kSchemaVersion = 23;

// A schema entity: a table or an index, with the statement that creates it.
struct SchemaEntity {
    QString name;
    QString statement;
};
// The sixteen entities in creation order: twelve tables, then four indexes.
[[nodiscard]] const std::vector<SchemaEntity>& allSchemaEntities();

void createAllEntities(sql::Connection& c);

// A delete in the key table also counts as a delete in each listed table (ON DELETE CASCADE).
[[nodiscard]] std::map<QString, QStringList> deleteCascades();

} // namespace kolven::database
