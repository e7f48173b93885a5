/*
 * Builds and runs the SQL that the row modules share: upserts, conditional and chunked deletes,
 * lookups by name and counts. Table and column names are quoted into the text, while values are
 * bound as parameters. Conditions passed in as text become part of the statement unchanged, so
 * they must be valid SQL with one mark per parameter. Except for setAll, nothing here opens a
 * transaction, so grouping several calls is up to the caller.
 */
#include "database/row_helpers.h"

#include <algorithm>

namespace kolven::database {

// Doubles inner quotes so that they cannot end the identifier: a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Table t with key id and columns id and label gives INSERT INTO "t" ("id", "label") VALUES (?, ?)
// ON CONFLICT ("id") DO UPDATE SET "label" = excluded."label". Columns that are not passed keep
// their stored values on an update.
QString upsertStatement(const QString& table, const QStringList& primaryKey, const Columns& columns)
{
    QStringList names;
    QStringList marks;
    QStringList updates;
    for (const auto& column : columns) {
        names << quoted(column.first);
        marks << QStringLiteral("?");
        if (!primaryKey.contains(column.first))
            updates << quoted(column.first) + QStringLiteral(" = excluded.") + quoted(column.first);
    }
    QStringList keys;
    for (const auto& k : primaryKey)
        keys << quoted(k);
    // All five values go into one arg call, which substitutes in a single pass, so a percent sign
    // in a name is not taken for a placeholder. With key columns only there is nothing to update,
    // and an existing row is left alone.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO %5")
        .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")),
             updates.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", ")));
}

namespace {
void executeUpsert(sql::Connection& c, const QString& statement, const Columns& columns)
{
    // Values are bound by position, so they must follow the column order the statement was built
    // from.
    std::vector<sql::Value> params;
    params.reserve(columns.size());
    for (const auto& column : columns)
        params.push_back(column.second);
    c.execute(statement, params);
}

// Order counts: id, label and label, id are different shapes, because the values are bound by
// position.
bool sameNames(const Columns& a, const Columns& b)
{
    if (a.size() != b.size())
        return false;
    // The rows of a batch name their columns with the same literals: same text, no compare.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first.constData() != b[i].first.constData() && a[i].first != b[i].first)
            return false;
    return true;
}
} // namespace

std::int64_t putRow(sql::Connection& c, const QString& table, const QStringList& primaryKey, const Columns& columns)
{
    executeUpsert(c, upsertStatement(table, primaryKey, columns), columns);
    // Tells the new row's id after an insert. When the upsert updates an existing row, SQLite
    // leaves this value as it was before.
    return c.lastInsertRowId();
}

void putRows(sql::Connection& c, const QString& table, const QStringList& primaryKey, const std::vector<Columns>& rows)
{
    QString statement;
    // Points to the row the current statement was built for. Rows of shapes A, A, B build two
    // statements, while A, B, A builds three, so rows of one shape are best kept together.
    const Columns* shape = nullptr;
    for (const auto& row : rows) {
        if (!shape || !sameNames(*shape, row)) {
            statement = upsertStatement(table, primaryKey, row);
            shape = &row;
        }
        executeUpsert(c, statement, row);
    }
}

int removeWhere(sql::Connection& c, const QString& table, const QString& where, const std::vector<sql::Value>& params)
{
    return c.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(table), where), params);
}

void setAll(sql::Connection& c, const QString& table, const QStringList& primaryKey, const std::vector<Columns>& rows,
            const QString& deleteWhere, const std::vector<sql::Value>& params, bool preDelete)
{
    // One transaction, so no half-replaced table remains on failure. When the delete comes last,
    // deleteWhere has to spare the rows just written, or they would be removed again.
    c.transaction([&] {
        if (preDelete)
            removeWhere(c, table, deleteWhere, params);
        putRows(c, table, primaryKey, rows);
        if (!preDelete)
            removeWhere(c, table, deleteWhere, params);
    });
}

int deleteInChunks(sql::Connection& c, sql::UpdateSink& sink, const QString& table, const QString& column,
                   const std::vector<sql::Value>& keys)
{
    int statements = 0;
    // Splits the keys to bound the number of parameters per statement. If the chunk size were 3,
    // seven keys would go out as 3, 3 and 1.
    for (std::size_t start = 0; start < keys.size(); start += kDeleteChunk) {
        const std::size_t end = std::min(keys.size(), start + std::size_t(kDeleteChunk));
        std::vector<sql::Value> chunk(keys.begin() + std::ptrdiff_t(start), keys.begin() + std::ptrdiff_t(end));
        c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(quoted(table), quoted(column), placeholders(chunk.size())),
                  chunk);
        // Announced for each chunk, whether or not a row matched.
        sink.add(table, sql::UpdateKind::remove);
        ++statements;
    }
    // Counts the statements run, not the rows deleted; removeKeys gives rows.
    return statements;
}

// Three gives "?,?,?" and zero gives an empty string, so each caller has to consider what an empty
// list means in its condition.
QString placeholders(std::size_t n)
{
    QString out;
    out.reserve(qsizetype(n * 2));
    for (std::size_t i = 0; i < n; ++i)
        out += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return out;
}

std::map<qint64, std::set<QString>> namesByProfile(sql::Connection& c, const QString& statement, const QString& column,
                                                   const std::set<QString>& names)
{
    std::map<qint64, std::set<QString>> out;
    // No names means no matches, so the query is skipped.
    if (names.empty())
        return out;
    std::vector<sql::Value> params(names.begin(), names.end());
    // The statement needs a %1 where the marks go, and its result must contain profile_id and the
    // given column. Repeated names of a profile collapse in the set.
    c.queryEach(statement.arg(placeholders(params.size())), params,
                [&](const sql::Row& row) { out[row.integer(QStringLiteral("profile_id"))].insert(row.text(column)); });
    return out;
}

std::vector<sql::Value> integerValues(const std::vector<qint64>& list)
{
    std::vector<sql::Value> out;
    out.reserve(list.size());
    for (auto i : list)
        out.emplace_back(std::int64_t(i));
    return out;
}

int removeKeys(sql::Connection& c, const QString& table, const QStringList& primaryKey,
               const std::vector<std::vector<sql::Value>>& keys)
{
    int removed = 0;
    // A single-column key allows IN lists, so many rows go per statement. Each key must hold at
    // least one value, since front() is taken unchecked.
    if (primaryKey.size() == 1) {
        std::vector<sql::Value> single;
        single.reserve(keys.size());
        for (const auto& k : keys)
            single.push_back(k.front());
        for (std::size_t start = 0; start < single.size(); start += kDeleteChunk) {
            const std::size_t end = std::min(single.size(), start + std::size_t(kDeleteChunk));
            std::vector<sql::Value> chunk(single.begin() + std::ptrdiff_t(start), single.begin() + std::ptrdiff_t(end));
            removed += removeWhere(c, table, QStringLiteral("%1 IN (%2)").arg(quoted(primaryKey.front()), placeholders(chunk.size())),
                                   chunk);
        }
        return removed;
    }
    // Composite keys are deleted one by one with a condition such as "a" = ? AND "b" = ?. The
    // values of each key must follow the order of primaryKey, and a null value matches no row.
    QStringList match;
    for (const auto& column : primaryKey)
        match << quoted(column) + QStringLiteral(" = ?");
    const QString where = match.join(QStringLiteral(" AND "));
    for (const auto& k : keys)
        removed += removeWhere(c, table, where, k);
    return removed;
}

void logKeptRow(const QString& table, std::exception_ptr error)
{
    runtime::CommonPrint::instance().log(QStringLiteral("Kept unreadable %1 row: %2").arg(table, runtime::errorText(error)),
                                      runtime::LogLevel::warning);
}

void logUnreadableRow(const QString& table, std::exception_ptr error)
{
    runtime::CommonPrint::instance().log(QStringLiteral("Skipped unreadable %1 row: %2").arg(table, runtime::errorText(error)),
                                      runtime::LogLevel::warning);
}

std::int64_t countRows(sql::Connection& c, const QString& table, const QString& where, const std::vector<sql::Value>& params)
{
    QString statement = QStringLiteral("SELECT COUNT(*) FROM ") + quoted(table);
    if (!where.isEmpty())
        statement += QStringLiteral(" WHERE ") + where;
    // COUNT(*) gives an integer even for an empty table, so the variant access holds.
    return std::get<std::int64_t>(c.scalar(statement, params));
}

} // namespace kolven::database
