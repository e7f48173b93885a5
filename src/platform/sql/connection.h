#pragma once

#include "platform/sql/sql_value.h"

#include <QString>

#include <QHash>

#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kolven::sql {

// One SQLite connection. Owned by the database worker thread; never shared across threads.
// Every statement binds its parameters; SQL text never carries values.
class Connection final {
public:
    explicit Connection(const QString& path); // ":memory:" for an in-memory database
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one or more statements without parameters (schema statements, pragmas).
    void exec(const QString& sql);
    // Runs one statement; returns the number of changed rows.
    int execute(const QString& sql, const std::vector<Value>& params = {});
    [[nodiscard]] std::vector<Row> query(const QString& sql, const std::vector<Value>& params = {});
    // Hands each result row to fn as it is stepped, without holding the whole result.
    void queryEach(const QString& sql, const std::vector<Value>& params, const std::function<void(const Row&)>& fn);
    // The first column of the first row, or NULL.
    [[nodiscard]] Value scalar(const QString& sql, const std::vector<Value>& params = {});
    [[nodiscard]] std::int64_t lastInsertRowId() const;

    // Frees what the page cache holds that no statement in progress needs; the next read fills it
    // again from the file.
    void releaseMemory();

    [[nodiscard]] int userVersion();
    void setUserVersion(int v);

    // Runs fn atomically: a transaction at the outer level, a savepoint when nested. Rolls back
    // and rethrows when fn throws.
    template<typename F>
    auto transaction(F&& fn) -> decltype(fn())
    {
        Scope scope(*this);
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            scope.commit();
        } else {
            auto result = fn();
            scope.commit();
            return result;
        }
    }
    [[nodiscard]] int transactionDepth() const { return m_depth; }

private:
    class Scope {
    public:
        explicit Scope(Connection& c);
        ~Scope();
        void commit();

    private:
        Connection& m_c;
        QString m_name;
        bool m_done = false;
    };

    // Prepared once per statement text: a batch of thousands of rows repeats one statement.
    sqlite3_stmt* cached(const QString& sql);

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
    // The statement asked for last, by its text's identity: a batch asks for the same text object
    // row after row, so it skips hashing a long statement each time.
    QString m_lastSql;
    sqlite3_stmt* m_last = nullptr;
    int m_depth = 0;
    int m_savepoints = 0;
};

} // namespace kolven::sql
