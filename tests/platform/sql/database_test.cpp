/*
 * Exercises Database, which runs statements on a worker and delivers their answers to the calling
 * thread through its event queue. An OpenStrategy supplies the path, the schema version and the
 * hooks for opening, and the first statement triggers the opening. Tests wait with blockOn for a
 * single answer and with spinUntil for effects that arrive through later events. Those about files
 * use a bare Connection to prepare or inspect the file without the strategy's version handling.
 * Those about teardown hold an answer in the queue and then destroy its database, or run a helper
 * process that ends its application.
 */
#include "platform/sql/database.h"
#include "platform/sql/sqlite_functions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kolven::sql;
using kolven::runtime::blockOn;

namespace {
// Builds a strategy for an in-memory database with a parent table p and a child table r. Tests
// that need a file or another quiet period change the returned copy.
OpenStrategy memory(int version = 1)
{
    OpenStrategy s;
    s.path = [] { return QStringLiteral(":memory:"); };
    s.schemaVersion = version;
    s.onCreate = [](Connection& c) {
        c.exec(QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                              "CREATE TABLE r (id INTEGER PRIMARY KEY, p INTEGER REFERENCES p (id) ON DELETE CASCADE,"
                              " v TEXT)"));
    };
    s.beforeOpen = [](Connection& c) { c.exec(QStringLiteral("PRAGMA foreign_keys = ON")); };
    return s;
}

// Pumps this thread's events until the condition holds or five seconds pass. It returns the same
// way in both cases, so callers must assert the condition afterwards.
void spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Whether the page holding the address is in this process's page tables.
bool mapped(const void* address)
{
    const int fd = ::open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0)
        return false;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::uint64_t entry = 0;
    // The pagemap has one 8-byte entry per virtual page, so the offset is the page number times 8.
    // With 4096-byte pages, address 0x5000 lies in page 5 and its entry is at offset 40.
    const bool read = ::pread(fd, &entry, sizeof entry, off_t((reinterpret_cast<std::uintptr_t>(address) / page) * sizeof entry)) == sizeof entry;
    ::close(fd);
    // Bit 63 of an entry says that the page is present in RAM. A short or failed read counts as
    // not mapped.
    return read && (entry >> 63) != 0;
}

std::int64_t count(Database& db, const QString& table)
{
    // SQL cannot bind a table name as a parameter, so it is spliced into the text; pass only fixed
    // names here.
    return blockOn(db.read([table](Connection& c) {
        return std::get<std::int64_t>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table));
    }));
}
} // namespace

TEST(SqlDatabase, CreatesOnFirstStatementAndStampsTheVersion)
{
    Database db(memory(23));
    const int v = blockOn(db.read([](Connection& c) { return c.userVersion(); }));
    EXPECT_EQ(v, 23);
    const auto fk = blockOn(db.read([](Connection& c) { return c.scalar(QStringLiteral("PRAGMA foreign_keys")); }));
    EXPECT_EQ(std::get<std::int64_t>(fk), 1);
}

TEST(SqlDatabase, ParametersAreBoundNeverSpliced)
{
    Database db(memory());
    // Spliced into the INSERT, the quote would end the literal and the DROP would become a
    // statement of its own. Bound, it is plain text that must come back unchanged.
    const QString hostile = QStringLiteral("x'); DROP TABLE p; --");
    blockOn(db.write([hostile](Connection& c, UpdateSink& s) {
        c.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (?, ?)"), {std::int64_t(1), hostile});
        s.add(QStringLiteral("p"), UpdateKind::insert);
    }));
    const auto rows = blockOn(db.read([hostile](Connection& c) {
        return c.query(QStringLiteral("SELECT name FROM p WHERE name = ?"), {hostile});
    }));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(QStringLiteral("name")), hostile);
}

TEST(SqlDatabase, FailedWriteRollsBackTheWholeUnitAndNestedSavepointsWork)
{
    Database db(memory());
    EXPECT_THROW(blockOn(db.write([](Connection& c, UpdateSink&) {
                     c.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (1, 'a')"));
                     c.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (2, NULL)")); // NOT NULL
                 })),
                 SqlException);
    // The first INSERT had succeeded before the second one threw, so zero rows shows that the
    // whole unit was undone.
    EXPECT_EQ(count(db, QStringLiteral("p")), 0);

    blockOn(db.write([](Connection& c, UpdateSink&) {
        c.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (1, 'a')"));
        // The exception is caught inside the outer unit, so only the inner savepoint rolls back:
        // row 2 goes, while row 1 stays pending.
        try {
            c.transaction([&] {
                c.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (2, 'b')"));
                throw std::runtime_error("inner fails");
            });
        } catch (const std::runtime_error&) {
        }
        // Depth 1 means that the failed savepoint was closed and the outer transaction is still
        // open, so another nested one can start.
        EXPECT_EQ(c.transactionDepth(), 1);
        c.transaction([&] { c.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (3, 'c')")); });
    }));
    const auto ids = blockOn(db.read([](Connection& c) { return c.query(QStringLiteral("SELECT id FROM p ORDER BY id")); }));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].integer(QStringLiteral("id")), 1);
    EXPECT_EQ(ids[1].integer(QStringLiteral("id")), 3);
}

TEST(SqlDatabase, ReportsAreClosedUnderCascadesAndReRunWatchers)
{
    // The rules chain a to b and b to c, so removing a must also report c, two steps away.
    Database db(memory(), {{QStringLiteral("a"), {QStringLiteral("b")}}, {QStringLiteral("b"), {QStringLiteral("c")}}});
    const auto closed = db.withCascades({{QStringLiteral("a"), UpdateKind::remove}, {QStringLiteral("x"), UpdateKind::insert}});
    EXPECT_TRUE(closed.contains({QStringLiteral("c"), UpdateKind::remove}));
    // Cascades follow removals only: an update of a does not report b as removed.
    EXPECT_FALSE(db.withCascades({{QStringLiteral("a"), UpdateKind::update}}).contains({QStringLiteral("b"), UpdateKind::remove}));

    Database db2(memory(), {{QStringLiteral("p"), {QStringLiteral("r")}}});
    blockOn(db2.write([](Connection& c, UpdateSink&) {
        c.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (1, 'a')"));
        // Row 10 belongs to parent 1 and row 11 has no parent, so deleting the parent takes the
        // count from 2 to 1.
        c.execute(QStringLiteral("INSERT INTO r (id, p, v) VALUES (10, 1, 'x'), (11, NULL, 'global')"));
    }));
    std::vector<std::int64_t> seen;
    auto handle = db2.watch<std::int64_t>(
        {QStringLiteral("r")},
        [](Connection& c) { return std::get<std::int64_t>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM r"))); },
        [&](std::int64_t n) { seen.push_back(n); });
    // The first result must arrive before the delete is issued, or the watcher might never see the
    // count of 2.
    spinUntil([&] { return seen.size() == 1; });
    // Deleting the parent only names "p"; the cascade rule makes the watcher of "r" run again.
    blockOn(db2.write([](Connection& c, UpdateSink& s) {
        c.execute(QStringLiteral("DELETE FROM p WHERE id = ?"), {std::int64_t(1)});
        s.add(QStringLiteral("p"), UpdateKind::remove);
    }));
    spinUntil([&] { return seen.size() == 2; });
    EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 1}));

    // Dropping the handle ends the subscription, so the next report on r must add nothing to seen.
    handle.reset();
    blockOn(db2.write([](Connection& c, UpdateSink& s) {
        c.execute(QStringLiteral("DELETE FROM r"));
        s.add(QStringLiteral("r"), UpdateKind::remove);
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(db2.watcherCount(), 0);
}

TEST(SqlDatabase, BurstOfWritesCoalescesWatcherRuns)
{
    Database db(memory());
    int runs = 0;
    std::int64_t last = -1;
    auto h = db.watch<std::int64_t>(
        {QStringLiteral("p")},
        [](Connection& c) { return std::get<std::int64_t>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM p"))); },
        [&](std::int64_t n) {
            ++runs;
            last = n;
        });
    // QCoro tasks start when they are created, so all 50 writes are issued before the first one is
    // awaited.
    std::vector<QCoro::Task<void>> writes;
    for (int i = 1; i <= 50; ++i)
        writes.push_back(db.write([i](Connection& c, UpdateSink& s) {
            c.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (?, 'n')"), {std::int64_t(i)});
            s.add(QStringLiteral("p"), UpdateKind::insert);
        }));
    for (auto& w : writes)
        blockOn(std::move(w));
    // Waits for the final value rather than for a number of runs, because how many reports merge
    // depends on timing. What must hold is that the last run sees all 50 rows.
    spinUntil([&] { return last == 50; });
    EXPECT_EQ(last, 50);
    EXPECT_LT(runs, 50);
}

TEST(SqlDatabase, NewerSchemaIsRefusedAndTheFileLeftUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.sqlite"));
    {
        // The inner scope closes the connection, so the file is complete before its bytes are
        // captured.
        Connection c(path);
        c.exec(QStringLiteral("CREATE TABLE future (x INTEGER)"));
        c.setUserVersion(24);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // Keeps the hooks of memory() but points it at the file: version 24 on disk meets a strategy
    // that knows only 23.
    OpenStrategy s = memory(23);
    s.path = [path] { return path; };
    bool upgraded = false;
    s.onUpgrade = [&](Connection&, int, int) { upgraded = true; };
    Database db(s);
    try {
        blockOn(db.read([](Connection& c) { return c.userVersion(); }));
        FAIL() << "a newer file must not open";
    } catch (const SchemaTooNewException& e) {
        EXPECT_EQ(e.foundVersion(), 24);
        EXPECT_TRUE(e.message().contains(QStringLiteral("newer version")));
    }
    EXPECT_FALSE(upgraded);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing whole contents also catches a change that leaves the version alone, such as a
    // rewritten header or a new table.
    EXPECT_EQ(f.readAll(), before);
}

TEST(SqlDatabase, UpgradeRunsInOneTransactionAndFailureKeepsTheVersion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.sqlite"));
    {
        Connection c(path);
        c.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        c.setUserVersion(3);
    }
    OpenStrategy s;
    s.path = [path] { return path; };
    s.schemaVersion = 5;
    s.onUpgrade = [](Connection& c, int from, int) {
        EXPECT_EQ(from, 3);
        // This statement is valid and runs first, so there is a real change to roll back when the
        // next one fails.
        c.exec(QStringLiteral("ALTER TABLE t ADD COLUMN y TEXT"));
        c.exec(QStringLiteral("THIS IS NOT SQL"));
    };
    {
        // The scope destroys the failed Database before the file is opened again for inspection.
        Database db(s);
        EXPECT_THROW(blockOn(db.read([](Connection& c) { return c.userVersion(); })), SqlException);
    }
    {
        Connection c(path);
        EXPECT_EQ(c.userVersion(), 3);
        EXPECT_EQ(c.query(QStringLiteral("PRAGMA table_info(t)")).size(), 1u); // the ADD COLUMN rolled back
    }
    s.onUpgrade = [](Connection& c, int, int) { c.exec(QStringLiteral("ALTER TABLE t ADD COLUMN y TEXT")); };
    // The file still says version 3, so the same strategy with a working step can upgrade it to 5.
    Database db(s);
    EXPECT_EQ(blockOn(db.read([](Connection& c) { return c.userVersion(); })), 5);
}

namespace {
// Holds the worker until the answers of the statements issued before it have been queued for
// the owning thread: the worker runs statements in order.
void waitUntilAnswersQueued(Database& db)
{
    // Shared ownership keeps the promise alive until both this function and the statement on the
    // worker have finished with it.
    auto reached = std::make_shared<std::promise<void>>();
    auto marker = db.read([reached](Connection&) {
        reached->set_value();
        return 0;
    });
    // Blocks on the plain future instead of processing events, which would deliver the very
    // answers that must stay queued.
    reached->get_future().wait();
}
} // namespace

TEST(SqlDatabase, AnAnswerStillQueuedWhenItsDatabaseGoesNeverResumesItsCaller)
{
    auto db = std::make_unique<Database>(memory());
    bool resumed = false;
    auto caller = [&]() -> QCoro::Task<void> {
        co_await db->read([](Connection& c) { return c.userVersion(); });
        resumed = true; // would run with the database gone
    };
    // The coroutine runs at once up to its co_await, so its read is issued before the marker that
    // follows.
    auto waiting = caller();
    waitUntilAnswersQueued(*db);
    db.reset();
    // Gives any event still posted for this thread its chance to run; the caller must stay
    // suspended even then.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
}

namespace {
// Plays an application's end in a process of its own (the test main's application object lasts
// the whole run); the exit code says what went wrong.
void expectCleanEnd(const QStringList& arguments)
{
    QProcess helper;
    helper.start(QStringLiteral(KOLVEN_QUEUED_ANSWER_HELPER), arguments);
    ASSERT_TRUE(helper.waitForStarted(10000));
    const bool ended = helper.waitForFinished(30000);
    // A hung helper is killed and reaped before the assertion returns, so no process is left
    // running.
    if (!ended) {
        helper.kill();
        helper.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the application hung while its queued answers were destroyed";
    // A crash shows up here as CrashExit, where the exit code would mean nothing.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << "2: the waiting caller was resumed during the teardown; "
                                       "3: a statement still ran after the application's end";
}
} // namespace

TEST(SqlDatabase, TheApplicationEndsWithAnAnswerStillQueuedForAWaitingCaller)
{
    expectCleanEnd({});
}

// A statement still running when the application ends finishes before the end goes on, so its
// answer is never posted into the queue being torn down.
TEST(SqlDatabase, TheApplicationEndsAfterTheStatementsStillRunning)
{
    expectCleanEnd({QStringLiteral("running")});
}

// The database holds subscription addresses with their tokens: it and its journal are the user's
// alone, whatever the umask.
TEST(SqlDatabase, ANewDatabaseFileIsPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.sqlite"));
    // This umask removes only write permission for group and others, so a file created with the
    // common mode 0644 would stay readable to them. The previous mask is restored at the end
    // because it applies to the whole process.
    const mode_t previous = ::umask(022);
    {
        Connection c(path);
        c.exec(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('x')"));
        // The files are checked while the connection is open, since SQLite normally deletes the
        // -wal file when the last connection closes.
        for (const QString& file : {path, path + QStringLiteral("-wal")}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
            EXPECT_EQ(st.st_mode & 0777, 0600u) << file.toStdString();
        }
    }
    ::umask(previous);
}

// A database read in a burst and then left alone gives back the library's pages, and reads on as
// before; while another database is still busy they stay.
TEST(SqlDatabase, AQuietWorkerHandsBackTheLibraryOnlyWhenEveryDatabaseIsQuiet)
{
    OpenStrategy quick = memory();
    quick.quietBeforeRelease = std::chrono::milliseconds(20);
    OpenStrategy slow = memory();
    slow.quietBeforeRelease = std::chrono::hours(1);
    Database db(quick);
    blockOn(db.write([](Connection& c, UpdateSink&) { c.execute(QStringLiteral("INSERT INTO p (name) VALUES ('a')")); }));
    // The address of a library function serves as a probe: its code page is present only while the
    // library's pages are held.
    const void* step = reinterpret_cast<const void*>(sqliteFunctions()->sqlite3_step);
    spinUntil([&] { return !mapped(step); });
    EXPECT_FALSE(mapped(step));
    // Running a statement after the release must bring the code back and still find the row in the
    // in-memory database.
    EXPECT_EQ(count(db, QStringLiteral("p")), 1);
    EXPECT_TRUE(mapped(step));

    {
        Database busy(slow);
        EXPECT_EQ(count(busy, QStringLiteral("p")), 0);
        EXPECT_EQ(count(db, QStringLiteral("p")), 1);
        // 200 ms is ten times the quiet period of db, so only the one-hour period of busy can be
        // keeping the pages.
        QThread::msleep(200);
        EXPECT_TRUE(mapped(step));
    }
    // The busy one's end lets go of it as well.
    spinUntil([&] { return !mapped(step); });
    EXPECT_FALSE(mapped(step));
    EXPECT_EQ(count(db, QStringLiteral("p")), 1);
}
