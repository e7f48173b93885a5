#pragma once

// SQLite's functions, resolved from the shared library the first time a connection opens, so a
// start maps and binds none of it before its first frame (no database is read before then).
// Only the files that call the library include this header.
#include <sqlite3.h>

#include <QString>

namespace kolven::sql {

#define KOLVEN_SQLITE_FUNCTIONS(F)                                                                          \
    F(sqlite3_open_v2)                                                                                      \
    F(sqlite3_close_v2)                                                                                     \
    F(sqlite3_extended_result_codes)                                                                        \
    F(sqlite3_errmsg)                                                                                       \
    F(sqlite3_errstr)                                                                                       \
    F(sqlite3_exec)                                                                                         \
    F(sqlite3_free)                                                                                         \
    F(sqlite3_prepare_v3)                                                                                   \
    F(sqlite3_finalize)                                                                                     \
    F(sqlite3_reset)                                                                                        \
    F(sqlite3_clear_bindings)                                                                               \
    F(sqlite3_step)                                                                                         \
    F(sqlite3_bind_parameter_count)                                                                         \
    F(sqlite3_bind_null)                                                                                    \
    F(sqlite3_bind_int64)                                                                                   \
    F(sqlite3_bind_double)                                                                                  \
    F(sqlite3_bind_text64)                                                                                  \
    F(sqlite3_bind_blob64)                                                                                  \
    F(sqlite3_column_count)                                                                                 \
    F(sqlite3_column_name)                                                                                  \
    F(sqlite3_column_type)                                                                                  \
    F(sqlite3_column_int64)                                                                                 \
    F(sqlite3_column_double)                                                                                \
    F(sqlite3_column_text)                                                                                  \
    F(sqlite3_column_blob)                                                                                  \
    F(sqlite3_column_bytes)                                                                                 \
    F(sqlite3_changes)                                                                                      \
    F(sqlite3_last_insert_rowid)                                                                            \
    F(sqlite3_db_release_memory)

// One pointer per function, typed by the library's own declaration.
struct SqliteFunctions {
#define KOLVEN_SQLITE_MEMBER(name) decltype(&::name) name = nullptr;
    KOLVEN_SQLITE_FUNCTIONS(KOLVEN_SQLITE_MEMBER)
#undef KOLVEN_SQLITE_MEMBER
};

// The process's table, loaded at the first call (once, thread-safe). Null when the library cannot
// be used, at this and every later call, with the reason in `error`.
[[nodiscard]] const SqliteFunctions* sqliteFunctions(QString* error = nullptr);

// Hands back the mapped pages of the library's code and constants, for a process whose databases
// are all quiet; the next statement reads them in again from the file's cache. Nothing when the
// library could not be loaded. Any thread.
void handBackSqlitePages() noexcept;

// Loads the shared library `file` and resolves the table from it; false with the reason in
// `error`. The process's table comes from here.
[[nodiscard]] bool loadSqliteFunctions(const char* file, SqliteFunctions& functions, QString& error);

} // namespace kolven::sql
