/*
 * Checks that loading fails with a telling message both when the library file is missing and when
 * it loads but lacks the SQLite functions.
 */
#include "platform/sql/sqlite_functions.h"

#include <gtest/gtest.h>

namespace kolven::sql {
namespace {

TEST(SqliteLibraryTest, ALibraryThatCannotServeIsNamedWithTheReason)
{
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"libkolven-no-such-sqlite.so.0", "SQLite could not be loaded: libkolven-no-such-sqlite.so.0"},
        // Loads, but is not SQLite.
        {"libz.so.1", "SQLite lacks sqlite3_open_v2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh table per case keeps results from carrying over; after a failure its
        // sqlite3_open_v2 must be null.
        SqliteFunctions functions;
        QString error;
        EXPECT_FALSE(loadSqliteFunctions(c.file, functions, error));
        EXPECT_TRUE(error.startsWith(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_EQ(functions.sqlite3_open_v2, nullptr);
    }
}

} // namespace
} // namespace kolven::sql
