/*
 * Runs SQL on one SQLite connection through a table of functions obtained at run time. Each call
 * with parameters takes a prepared statement from the connection's cache, lends it to a Statement
 * that binds and steps it, and resets it on the way out, even after an exception. Result rows are
 * copied out of SQLite and share one list of column names. Scope nests transactions by using
 * savepoints below the outermost one. SQLite failures surface as SqlException, and a wrong column
 * name or type as ColumnTypeException.
 */
#include "platform/sql/connection.h"

#include "platform/sql/sqlite_functions.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace kolven::sql {

namespace {

// Loaded by the first connection, which throws when it cannot be: every other call has one.
const SqliteFunctions& lib()
{
    return *sqliteFunctions();
}

} // namespace

// The statement is appended after the placeholders are filled, so a %1 inside the SQL stays as
// written.
SqlException::SqlException(int code, const QString& message, const QString& sql)
    : runtime::Error(QStringLiteral("sql"), (QStringLiteral("SqliteException(%1): %2").arg(code).arg(message) + (sql.isEmpty() ? QString() : QStringLiteral(", statement: ") + sql)))
    , m_code(code)
    , m_message(message)
    , m_sql(sql)
{
}

// Searches from the left, so of two columns with the same name, as a join can give, the first
// wins. The reference points into this row.
const Value& Row::operator[](const QString& column) const
{
    for (std::size_t i = 0; i < m_names->size(); ++i)
        if ((*m_names)[i] == column)
            return m_values[i];
    throw ColumnTypeException("no column " + column.toStdString());
}

bool Row::has(const QString& column) const
{
    return std::find(m_names->begin(), m_names->end(), column) != m_names->end();
}

// Does not convert: a NULL, a text "5" or a real 5.0 throws.
std::int64_t Row::integer(const QString& column) const
{
    const Value& v = (*this)[column];
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    throw ColumnTypeException("column " + column.toStdString() + " does not hold an integer");
}

// Only a NULL value gives nullopt; a missing column still throws.
std::optional<std::int64_t> Row::integerOrNull(const QString& column) const
{
    if (isNull((*this)[column]))
        return std::nullopt;
    return integer(column);
}

double Row::real(const QString& column) const
{
    const Value& v = (*this)[column];
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    // A whole number may come back from SQLite as an integer, so 3 is accepted as 3.0.
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return double(*i);
    throw ColumnTypeException("column " + column.toStdString() + " does not hold a number");
}

QString Row::text(const QString& column) const
{
    const Value& v = (*this)[column];
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    throw ColumnTypeException("column " + column.toStdString() + " does not hold a text");
}

std::optional<QString> Row::textOrNull(const QString& column) const
{
    if (isNull((*this)[column]))
        return std::nullopt;
    return text(column);
}

bool Row::boolean(const QString& column) const
{
    // NULL throws here too, and so does 2: only 0 and 1 are booleans.
    const auto i = integer(column);
    if (i != 0 && i != 1)
        throw ColumnTypeException("column " + column.toStdString() + " does not hold a boolean");
    return i == 1;
}

namespace {
// The connection's message describes its latest call, so raise must run before anything else uses
// db.
[[noreturn]] void raise(sqlite3* db, int rc, const QString& sql = {})
{
    throw SqlException(rc, QString::fromUtf8(db ? lib().sqlite3_errmsg(db) : lib().sqlite3_errstr(rc)), sql);
}

// A prepared statement finalized on every path.
class Statement {
public:
    // A borrowed statement from the connection's cache is reset, not finalized.
    Statement(sqlite3* db, const QString& sql, sqlite3_stmt* borrowed)
        : m_db(db)
        , m_stmt(borrowed)
        , m_sql(sql)
    {
    }
    // Resetting ends the execution, and clearing drops the pointers into m_texts before that
    // member is destroyed. The statement stays in the cache for its next use.
    ~Statement()
    {
        lib().sqlite3_reset(m_stmt);
        lib().sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const std::vector<Value>& params)
    {
        // SQLite would treat an unbound parameter as NULL, so a missing value has to be caught
        // here.
        if (int(params.size()) != lib().sqlite3_bind_parameter_count(m_stmt))
            throw SqlException(SQLITE_RANGE, QStringLiteral("expected %1 parameters, got %2")
                                                  .arg(lib().sqlite3_bind_parameter_count(m_stmt))
                                                  .arg(params.size()), m_sql);
        m_texts.clear();
        // Room for every parameter to be a text, so the entries do not move while their bytes are
        // being bound.
        m_texts.reserve(params.size());
        for (int i = 0; i < int(params.size()); ++i) {
            const Value& v = params[std::size_t(i)];
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::monostate>(v)) {
                // SQLite numbers parameters from 1: params[0] goes to index 1.
                rc = lib().sqlite3_bind_null(m_stmt, i + 1);
            } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
                rc = lib().sqlite3_bind_int64(m_stmt, i + 1, *n);
            } else if (const auto* d = std::get_if<double>(&v)) {
                rc = lib().sqlite3_bind_double(m_stmt, i + 1, *d);
            } else if (const auto* s = std::get_if<QString>(&v)) {
                // The bytes live in the statement until it is reset, so SQLite need not copy them.
                m_texts.push_back(s->toUtf8());
                const QByteArray& utf8 = m_texts.back();
                rc = lib().sqlite3_bind_text64(m_stmt, i + 1, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
            } else if (const auto* b = std::get_if<QByteArray>(&v)) {
                // SQLite makes its own copy of a blob. An empty array still has a non-null
                // pointer, so it is stored as an empty blob and not as NULL.
                rc = lib().sqlite3_bind_blob64(m_stmt, i + 1, b->constData(), sqlite3_uint64(b->size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK)
                raise(m_db, rc, m_sql);
        }
    }

    // True means a row is ready to read, false that the statement has finished; any other result
    // throws.
    bool step()
    {
        const int rc = lib().sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        raise(m_db, rc, m_sql);
    }

    // Shared ownership lets rows keep their names after the statement has been reset.
    std::shared_ptr<const std::vector<QString>> names()
    {
        auto out = std::make_shared<std::vector<QString>>();
        const int n = lib().sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i)
            out->push_back(QString::fromUtf8(lib().sqlite3_column_name(m_stmt, i)));
        return out;
    }

    // Copies the current row, since SQLite's text and blob pointers end with the next step or
    // reset.
    std::vector<Value> values()
    {
        const int n = lib().sqlite3_column_count(m_stmt);
        std::vector<Value> out;
        out.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            switch (lib().sqlite3_column_type(m_stmt, i)) {
            case SQLITE_INTEGER: out.emplace_back(std::int64_t(lib().sqlite3_column_int64(m_stmt, i))); break;
            case SQLITE_FLOAT: out.emplace_back(lib().sqlite3_column_double(m_stmt, i)); break;
            case SQLITE_TEXT:
                // The explicit byte count keeps a text that contains a zero character whole.
                out.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(lib().sqlite3_column_text(m_stmt, i)),
                                                   lib().sqlite3_column_bytes(m_stmt, i)));
                break;
            case SQLITE_BLOB:
                out.emplace_back(QByteArray(static_cast<const char*>(lib().sqlite3_column_blob(m_stmt, i)),
                                            lib().sqlite3_column_bytes(m_stmt, i)));
                break;
            default: out.emplace_back(std::monostate{}); break;
            }
        }
        return out;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
    std::vector<QByteArray> m_texts; // bound without a copy; outlive the reset in the destructor
};
} // namespace

Connection::Connection(const QString& path)
{
    QString unavailable;
    if (!sqliteFunctions(&unavailable))
        throw SqlException(SQLITE_CANTOPEN, unavailable + QStringLiteral(" (") + path + QLatin1Char(')'));
    const QByteArray name = path == QStringLiteral(":memory:") ? QByteArray(":memory:") : QFile::encodeName(path);
    // The database holds subscription addresses with their tokens: a new file is the user's
    // alone (SQLite gives its journals the same mode).
    if (name != ":memory:" && !name.startsWith("file:")) {
        // O_EXCL makes this succeed only for a file that does not exist yet, so an existing one
        // keeps its mode. A failure is ignored: the open below reports any real problem. SQLite
        // accepts the empty file as a new database.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // NOMUTEX turns off SQLite's own locking for this connection, so two threads must not use it
    // at once.
    const int rc = lib().sqlite3_open_v2(name.constData(), &m_db,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. Its message is read before the close, which
        // is needed here because the destructor does not run when a constructor throws.
        const QString msg = QString::fromUtf8(m_db ? lib().sqlite3_errmsg(m_db) : lib().sqlite3_errstr(rc));
        lib().sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqlException(rc, msg + QStringLiteral(" (") + path + QLatin1Char(')'));
    }
    // Later errors carry the detailed code, such as 2067 for a broken unique constraint instead of
    // 19; the low byte still gives the general one (2067 & 255 = 19).
    lib().sqlite3_extended_result_codes(m_db, 1);
}

Connection::~Connection()
{
    // Statements go before the connection: sqlite3_close_v2 keeps a connection alive as long as
    // one of its statements remains.
    for (auto* st : std::as_const(m_statements))
        lib().sqlite3_finalize(st);
    if (m_db)
        lib().sqlite3_close_v2(m_db);
}

void Connection::releaseMemory()
{
    if (m_db)
        (void)lib().sqlite3_db_release_memory(m_db);
}

void Connection::exec(const QString& sql)
{
    // Unlike execute, this runs several statements separated by semicolons, without parameters or
    // the cache. SQLite allocates the error text, so it is copied and then released with
    // sqlite3_free.
    char* err = nullptr;
    const int rc = lib().sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : lib().sqlite3_errstr(rc));
        lib().sqlite3_free(err);
        throw SqlException(rc, msg, sql);
    }
}

sqlite3_stmt* Connection::cached(const QString& sql)
{
    // A quick path for the same string used repeatedly: it compares address and length, not
    // characters. m_lastSql shares the text's buffer, which keeps that address from being reused
    // for another text.
    if (m_last && sql.constData() == m_lastSql.constData() && sql.size() == m_lastSql.size())
        return m_last;
    if (auto it = m_statements.constFind(sql); it != m_statements.constEnd()) {
        m_lastSql = sql;
        m_last = *it;
        return *it;
    }
    // The 257th distinct text empties the whole cache. m_last must be cleared too, or the quick
    // path would return a finalized statement.
    if (m_statements.size() >= 256) {
        for (auto* st : std::as_const(m_statements))
            lib().sqlite3_finalize(st);
        m_statements.clear();
        m_last = nullptr;
        m_lastSql.clear();
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    // Compiles only the first statement in the text, as no tail is requested. The flag tells
    // SQLite that the statement will be kept for long.
    const int rc = lib().sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK)
        raise(m_db, rc, sql);
    // Reached only after success, so a text that failed to compile is tried afresh next time.
    m_statements.insert(sql, st);
    m_lastSql = sql;
    m_last = st;
    return st;
}

int Connection::execute(const QString& sql, const std::vector<Value>& params)
{
    Statement st(m_db, sql, cached(sql));
    st.bind(params);
    // Any rows produced are discarded; stepping to the end completes the statement.
    while (st.step()) {
    }
    // Counts the rows of the latest INSERT, UPDATE or DELETE; another kind of statement, such as
    // CREATE TABLE, leaves the earlier count.
    return lib().sqlite3_changes(m_db);
}

std::vector<Row> Connection::query(const QString& sql, const std::vector<Value>& params)
{
    Statement st(m_db, sql, cached(sql));
    st.bind(params);
    std::vector<Row> rows;
    std::shared_ptr<const std::vector<QString>> names;
    while (st.step()) {
        // Names are read once, at the first row; an empty result never needs them.
        if (!names)
            names = st.names();
        rows.emplace_back(names, st.values());
    }
    return rows;
}

void Connection::queryEach(const QString& sql, const std::vector<Value>& params, const std::function<void(const Row&)>& fn)
{
    Statement st(m_db, sql, cached(sql));
    st.bind(params);
    std::shared_ptr<const std::vector<QString>> names;
    while (st.step()) {
        if (!names)
            names = st.names();
        // The row lives only for this call, so fn must copy what it wants to keep. If fn throws,
        // the statement is still reset.
        fn(Row(names, st.values()));
    }
}

Value Connection::scalar(const QString& sql, const std::vector<Value>& params)
{
    Statement st(m_db, sql, cached(sql));
    st.bind(params);
    // No row and a NULL in the first column both give a null value. Further rows are never
    // stepped.
    if (!st.step())
        return std::monostate{};
    auto v = st.values();
    return v.empty() ? Value{} : v.front();
}

std::int64_t Connection::lastInsertRowId() const
{
    return lib().sqlite3_last_insert_rowid(m_db);
}

int Connection::userVersion()
{
    const Value v = scalar(QStringLiteral("PRAGMA user_version"));
    return int(std::get<std::int64_t>(v));
}

void Connection::setUserVersion(int v)
{
    exec(QStringLiteral("PRAGMA user_version = %1").arg(v));
}

Connection::Scope::Scope(Connection& c)
    : m_c(c)
{
    // The outermost scope opens the transaction and inner ones set savepoints s1, s2 and so on,
    // from a counter that only rises. The depth grows after the SQL has succeeded, because a
    // throwing constructor runs no destructor to lower it again.
    if (m_c.m_depth == 0) {
        m_c.exec(QStringLiteral("BEGIN"));
    } else {
        m_name = QStringLiteral("s%1").arg(++m_c.m_savepoints);
        m_c.exec(QStringLiteral("SAVEPOINT ") + m_name);
    }
    ++m_c.m_depth;
}

void Connection::Scope::commit()
{
    if (m_name.isEmpty())
        m_c.exec(QStringLiteral("COMMIT"));
    else
        m_c.exec(QStringLiteral("RELEASE ") + m_name);
    // Set only after the SQL succeeded: if COMMIT throws, the destructor still rolls back.
    // Releasing a savepoint leaves the final decision to the outer scope.
    m_done = true;
    --m_c.m_depth;
}

Connection::Scope::~Scope()
{
    if (m_done)
        return;
    // Lowered before the rollback, so the depth stays right even if that fails.
    --m_c.m_depth;
    try {
        if (m_name.isEmpty()) {
            m_c.exec(QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint in place, so it has to be
            // released as well.
            m_c.exec(QStringLiteral("ROLLBACK TO ") + m_name);
            m_c.exec(QStringLiteral("RELEASE ") + m_name);
        }
    } catch (...) {
        // A failed rollback leaves SQLite to abort the transaction itself.
    }
}

} // namespace kolven::sql
