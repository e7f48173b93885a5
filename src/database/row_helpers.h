#pragma once

#include "platform/sql/database.h"

#include "platform/runtime/common_print.h"
#include "util/message_exception.h"

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kolven::database {

// Column values of one row to write, by column name, in column order.
using Columns = std::vector<std::pair<QString, sql::Value>>;

inline constexpr int kDeleteChunk = 900;

// Numbered rows first, in key order; the order indexes serve it without a sort.
inline const QString kOrderNullsLast = QStringLiteral("\"order\" ASC NULLS LAST");

// Quotes an identifier ("order" is a keyword).
[[nodiscard]] QString quoted(const QString& identifier);

// An upsert on the primary key: the row is inserted, or the row with the same key is updated with
// the given columns (columns left out keep their stored values). Returns the row id.
std::int64_t putRow(sql::Connection& c, const QString& table, const QStringList& primaryKey, const Columns& columns);

// putRow for each row; the statement text is made once for rows of the same columns.
void putRows(sql::Connection& c, const QString& table, const QStringList& primaryKey, const std::vector<Columns>& rows);
[[nodiscard]] QString upsertStatement(const QString& table, const QStringList& primaryKey, const Columns& columns);

// putRows for the records, each turned into its columns by toColumns, then one update told to the sink.
template<typename T, typename ToColumns>
void putRecords(sql::Connection& c, sql::UpdateSink& sink, const QString& table, const QStringList& primaryKey,
                const std::vector<T>& records, ToColumns toColumns)
{
    std::vector<Columns> rows;
    rows.reserve(records.size());
    for (const auto& r : records)
        rows.push_back(toColumns(r));
    putRows(c, table, primaryKey, rows);
    sink.add(table, sql::UpdateKind::update);
}

// DELETE FROM table WHERE where; the number of deleted rows.
int removeWhere(sql::Connection& c, const QString& table, const QString& where, const std::vector<sql::Value>& params = {});

// Upserts every row and deletes the rows the filter selects (first with preDelete, else after).
void setAll(sql::Connection& c, const QString& table, const QStringList& primaryKey, const std::vector<Columns>& rows,
            const QString& deleteWhere, const std::vector<sql::Value>& params = {}, bool preDelete = false);

// Deletes the rows whose column holds one of keys, in chunks of at most 900 keys, each bound.
// Returns the number of statements issued.
int deleteInChunks(sql::Connection& c, sql::UpdateSink& sink, const QString& table, const QString& column,
                   const std::vector<sql::Value>& keys);

// "?,?,…" with n marks, for an IN list of bound values.
[[nodiscard]] QString placeholders(std::size_t n);
[[nodiscard]] std::vector<sql::Value> integerValues(const std::vector<qint64>& list);

// By profile id, which of names the rows of statement hold in column. statement selects
// profile_id and column, with %1 where the IN marks for names go.
[[nodiscard]] std::map<qint64, std::set<QString>> namesByProfile(sql::Connection& c, const QString& statement,
                                                                 const QString& column, const std::set<QString>& names);

void logUnreadableRow(const QString& table, std::exception_ptr error);

// Every row of the table turned into a record by mapper; a row that cannot be turned into one is
// skipped and logged, so one damaged row never blanks a list.
template<typename T>
std::vector<T> readable(sql::Connection& c, const QString& table, const std::function<T(const sql::Row&)>& mapper,
                        const QString& where = {}, const std::vector<sql::Value>& params = {},
                        const QString& orderBy = {})
{
    QString statement = QStringLiteral("SELECT * FROM ") + quoted(table);
    if (!where.isEmpty())
        statement += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        statement += QStringLiteral(" ORDER BY ") + orderBy;
    std::vector<T> out;
    c.queryEach(statement, params, [&](const sql::Row& row) {
        try {
            out.push_back(mapper(row));
        } catch (...) {
            logUnreadableRow(table, std::current_exception());
        }
    });
    return out;
}

// Deletes the rows with the given primary-key values.
int removeKeys(sql::Connection& c, const QString& table, const QStringList& primaryKey,
               const std::vector<std::vector<sql::Value>>& keys);
void logKeptRow(const QString& table, std::exception_ptr error);

// Deletes the rows that where selects (every row when where is empty), except the rows that
// mapper cannot read: the list reads skip those, so a list written back after a read must not
// delete what the read could not show. Each kept row is logged. Returns the rows deleted.
template<typename Mapper>
int removeReadable(sql::Connection& c, const QString& table, const QStringList& primaryKey, Mapper mapper,
                   const QString& where = {}, const std::vector<sql::Value>& params = {})
{
    QString select = QStringLiteral("SELECT * FROM ") + quoted(table);
    if (!where.isEmpty())
        select += QStringLiteral(" WHERE ") + where;
    std::vector<std::vector<sql::Value>> readableKeys;
    bool keptAny = false;
    c.queryEach(select, params, [&](const sql::Row& row) {
        try {
            (void)mapper(row);
        } catch (...) {
            logKeptRow(table, std::current_exception());
            keptAny = true;
            return;
        }
        std::vector<sql::Value> key;
        for (const auto& column : primaryKey)
            key.push_back(row[column]);
        readableKeys.push_back(std::move(key));
    });
    if (!keptAny)
        return where.isEmpty() ? c.execute(QStringLiteral("DELETE FROM ") + quoted(table)) : removeWhere(c, table, where, params);
    return removeKeys(c, table, primaryKey, readableKeys);
}

[[nodiscard]] std::int64_t countRows(sql::Connection& c, const QString& table, const QString& where = {},
                                     const std::vector<sql::Value>& params = {});

} // namespace kolven::database
