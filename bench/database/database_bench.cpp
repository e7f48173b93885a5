// The rule tables at the size a large custom profile reaches: one batch of 50,000 rules, the
// watched query reading them again, and a burst of optimistic edits settling into one re-read.
#include "database/app_database.h"
#include "database/daos.h"
#include "database/optimistic.h"
#include "database/row_helpers.h"
#include "database/row_mapping.h"

#include "platform/secure/secret_box.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>

using namespace kolven;
using kolven::runtime::blockOn;

namespace {
constexpr int kRules = 50'000;

std::vector<models::Rule> makeRules()
{
    std::vector<models::Rule> rules;
    rules.reserve(kRules);
    for (int i = 0; i < kRules; ++i) {
        models::Rule r;
        r.id = i + 1;
        r.ruleAction = i % 3 == 0 ? models::RuleAction::DOMAIN_SUFFIX : models::RuleAction::IP_CIDR;
        r.content = i % 3 == 0 ? QStringLiteral("host%1.example.com").arg(i) : QStringLiteral("10.%1.%2.0/24").arg(i / 256 % 256).arg(i % 256);
        r.ruleTarget = QStringLiteral("PROXY");
        r.noResolve = i % 3 != 0;
        rules.push_back(std::move(r));
    }
    return rules;
}

// A database in its own temporary directory, holding the one profile, id 1, that the rules written
// here belong to. The members depend on their order: the path needs the directory, and on
// destruction the database goes before the directory that holds its file. The path callback
// captures this, so a fixture must stay where it was built.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("database.sqlite"));
    database::AppDatabase database{[this] { return path; }};
    Fixture()
    {
        auto p = models::Profile::custom(QStringLiteral("large"));
        p.id = 1;
        blockOn(database.sql().write([p](sql::Connection& c, sql::UpdateSink& s) { database::putProfile(c, s, p); }));
    }
    void writeRules(const std::vector<models::Rule>& rules)
    {
        // The rules are captured by reference, not copied; that holds because blockOn keeps the
        // caller's vector in place until the write is done.
        blockOn(database.sql().write([&rules](sql::Connection& c, sql::UpdateSink& s) { database::setProfileRules(c, s, 1, rules); }));
    }
};

// Best times left behind for the summary in main; 0 means that the benchmark did not run.
double g_batchMs = 0;
double g_floorMs = 0;

void BM_WriteFiftyThousandRulesInOneBatch(benchmark::State& state)
{
    Fixture f;
    const auto rules = makeRules();
    // Larger than any real time, so the first round always replaces it.
    double best = 1e18;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        f.writeRules(rules);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    g_batchMs = best;
    state.counters["rules"] = kRules;
    state.counters["best_ms"] = best;
}
BENCHMARK(BM_WriteFiftyThousandRulesInOneBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

// Stops the process on an SQL error, since a floor measured over a failed statement would mean
// nothing. The message may be null, hence the fallback text.
void execOrDie(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s: %s\n", sql.c_str(), error ? error : "?");
        sqlite3_free(error);
        std::abort();
    }
}

// The floor: the same rows (the columns the rule mapping writes) replaced through one prepared
// statement in one transaction with the SQLite C API, in a database of the application's schema.
class FloorWriter {
public:
    // Does the preparation outside the measured time: the column mapping, the conversion of text
    // to UTF-8 and the building of the statement are finished before writeOnce starts its clock.
    explicit FloorWriter(const std::vector<models::Rule>& rules)
    {
        for (const auto& r : rules) {
            const database::Columns columns = database::ruleColumns(r, 1);
            // The first rule alone decides the statement's columns. Cells are bound by position,
            // so each later rule has to yield the same columns in the same order. Columns id and
            // content would give the names "id", "content" and the marks ?, ?.
            if (m_insert.empty()) {
                std::string names;
                std::string marks;
                for (const auto& [name, value] : columns) {
                    names += (names.empty() ? "\"" : ", \"") + name.toStdString() + "\"";
                    marks += marks.empty() ? "?" : ", ?";
                }
                m_insert = "INSERT OR REPLACE INTO rules (" + names + ") VALUES (" + marks + ")";
            }
            std::vector<Cell> cells;
            for (const auto& [name, value] : columns) {
                // Integers and strings keep their value; whatever else a column holds becomes the
                // empty alternative, which is bound as NULL.
                if (const auto* i = std::get_if<std::int64_t>(&value))
                    cells.emplace_back(*i);
                else if (const auto* s = std::get_if<QString>(&value))
                    cells.emplace_back(s->toStdString());
                else
                    cells.emplace_back(std::monostate{});
            }
            m_rows.push_back(std::move(cells));
        }
        // The application's own database file: the same schema, indexes and owning profile.
        sqlite3_open(m_fixture.path.toLocal8Bit().constData(), &m_db);
        // The fixture's database works on the same file, so a lock met here is waited for up to
        // five seconds instead of failing at once with a busy error.
        sqlite3_busy_timeout(m_db, 5000);
        // SQLite keeps this setting per connection, and it has no effect inside a transaction, so
        // it is set here, before the first BEGIN.
        execOrDie(m_db, "PRAGMA foreign_keys = ON");
    }
    // The body runs before the members are destroyed, so this connection is closed while the
    // fixture's directory still exists. writeOnce finalizes its statement, which leaves nothing to
    // keep the connection open.
    ~FloorWriter() { sqlite3_close(m_db); }

    // One replacement of every row, in milliseconds.
    double writeOnce()
    {
        // The clock covers the delete, the prepare, all inserts and the commit, so the cost of
        // making the rows durable is part of the floor.
        QElapsedTimer t;
        t.start();
        execOrDie(m_db, "BEGIN");
        execOrDie(m_db, "DELETE FROM rules WHERE profile_id = 1");
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, m_insert.c_str(), -1, &stmt, nullptr);
        for (const auto& cells : m_rows) {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                // SQLite numbers its parameters from 1, the cells from 0.
                const int at = int(i) + 1;
                if (const auto* v = std::get_if<std::int64_t>(&cells[i]))
                    sqlite3_bind_int64(stmt, at, *v);
                else if (const auto* s = std::get_if<std::string>(&cells[i]))
                    sqlite3_bind_text(stmt, at, s->data(), int(s->size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(stmt, at);
            }
            if (sqlite3_step(stmt) != SQLITE_DONE) {
                std::fprintf(stderr, "floor insert: %s\n", sqlite3_errmsg(m_db));
                std::abort();
            }
            // A reset readies the statement for the next row but keeps its bindings. No old value
            // leaks through, because every row binds each position, NULL included. The text is
            // bound without a copy, which works because m_rows does not change during the pass.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        execOrDie(m_db, "COMMIT");
        return double(t.nsecsElapsed()) / 1e6;
    }

private:
    using Cell = std::variant<std::monostate, std::int64_t, std::string>;
    Fixture m_fixture;
    std::vector<std::vector<Cell>> m_rows;
    std::string m_insert;
    sqlite3* m_db = nullptr;
};

void BM_FloorOnePreparedStatementInOneTransaction(benchmark::State& state)
{
    FloorWriter floor(makeRules());
    double best = 1e18;
    for (auto _ : state)
        best = std::min(best, floor.writeOnce());
    g_floorMs = best;
    state.counters["best_ms"] = best;
}
BENCHMARK(BM_FloorOnePreparedStatementInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

// The batch and its floor in turns, so that a load that comes and goes weighs on both alike: the
// ratio is the median of the rounds' ratios.
double g_turnsRatio = 0;
void BM_BatchAndFloorInTurns(benchmark::State& state)
{
    // The batch and the floor each have a fixture of their own, hence separate files, and neither
    // waits for the other's lock.
    Fixture f;
    const auto rules = makeRules();
    FloorWriter floor(rules);
    std::vector<double> ratios;
    for (auto _ : state) {
        // All nine rounds run within the single iteration, so the time reported for this benchmark
        // is their sum and the counter carries the result. Of nine sorted ratios, index 9 / 2 = 4
        // is the middle one.
        for (int round = 0; round < 9; ++round) {
            QElapsedTimer t;
            t.start();
            f.writeRules(rules);
            const double batch = double(t.nsecsElapsed()) / 1e6;
            ratios.push_back(batch / floor.writeOnce());
        }
    }
    std::sort(ratios.begin(), ratios.end());
    g_turnsRatio = ratios[ratios.size() / 2];
    state.counters["median_ratio"] = g_turnsRatio;
}
BENCHMARK(BM_BatchAndFloorInTurns)->Unit(benchmark::kMillisecond)->Iterations(1);

// From the commit of a one-rule change to the watched list of 50,000 rules on the UI thread.
void BM_WatchedQueryRereadsFiftyThousandRules(benchmark::State& state)
{
    Fixture f;
    f.writeRules(makeRules());
    std::size_t seen = 0;
    int deliveries = 0;
    auto handle = f.database.sql().watch<std::vector<models::Rule>>(
        {QStringLiteral("rules")}, [](sql::Connection& c) { return database::queryRulesOwnedBy(c, 1); },
        [&](std::vector<models::Rule> rules) {
            seen = rules.size();
            ++deliveries;
        });
    // The first delivery is the initial read; waiting for it here keeps it out of the measured
    // rounds.
    while (deliveries == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    int n = 0;
    for (auto _ : state) {
        // Noted before the write, so a delivery that arrives while blockOn is still running also
        // ends the wait below.
        const int before = deliveries;
        const QString order = QStringLiteral("a%1").arg(n++);
        blockOn(f.database.sql().write([order](sql::Connection& c, sql::UpdateSink& s) { database::orderRule(c, s, order, 1); }));
        // Started once the write has returned, so only the way from commit to delivery counts. The
        // manual time is given in seconds, hence the division by 1e9.
        QElapsedTimer t;
        t.start();
        while (deliveries == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["rules"] = double(seen);
}
BENCHMARK(BM_WatchedQueryRereadsFiftyThousandRules)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// 100 edits of the rule list, each its own write: the watched query's notifications are held
// back and exactly one re-read follows the last write.
void BM_BurstOfHundredOptimisticEdits(benchmark::State& state)
{
    Fixture f;
    auto rules = makeRules();
    rules.resize(1000);
    f.writeRules(rules);
    for (auto _ : state) {
        // Both counters belong to one round and are captured by reference in the callbacks below.
        int rereads = 0;
        int published = 0;
        auto o = database::Optimistic<std::vector<models::Rule>>::create({[&](const auto&) { ++published; }, {}});
        auto* sqlDb = &f.database.sql();
        o->setReadBack([sqlDb, &rereads]() -> QCoro::Task<std::vector<models::Rule>> {
            ++rereads;
            return sqlDb->read([](sql::Connection& c) { return database::queryRulesOwnedBy(c, 1); });
        });
        auto handle = sqlDb->watch<std::vector<models::Rule>>(
            {QStringLiteral("rules")}, [](sql::Connection& c) { return database::queryRulesOwnedBy(c, 1); },
            [o](std::vector<models::Rule> list) { o->onChange(list); }, {}, [o] { return o->writes()->admit(); });
        // The edits start from the published list, so it must have arrived before value() is read.
        while (published == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        auto list = o->value();
        for (int i = 0; i < 100; ++i) {
            list[std::size_t(i)].content = QStringLiteral("edited%1.example.com").arg(i);
            const auto rule = list[std::size_t(i)];
            // Each call hands over the whole list with all edits so far, but writes just the one
            // changed rule. The rule is copied into the write because the list goes on changing.
            // No events are processed between the edits, so they form one burst.
            o->optimistic(list, [sqlDb, rule]() -> QCoro::Task<void> {
                return sqlDb->write([rule](sql::Connection& c, sql::UpdateSink& s) { database::putRule(c, s, rule, 1); });
            });
        }
        // Settled means three things together: no write is pending, a re-read has begun, and the
        // value shown equals the edited list.
        while (o->writes()->pending() > 0 || rereads == 0 || o->value() != list)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Some further passes that do not block, so that a surplus re-read has a chance to show up
        // in the count before it is checked.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        o->detach(); // this round's counters go out of scope
        state.counters["rereads"] = rereads;
        if (rereads != 1)
            state.SkipWithError("expected exactly one re-read");
    }
}
BENCHMARK(BM_BurstOfHundredOptimisticEdits)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    // The benchmarks wait by processing Qt events, so the application object has to exist before
    // they run.
    QCoreApplication app(argc, argv);
    secure::setKeyForTesting(QByteArray(32, 'b'));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter on the command line can leave one of the two out; its time then stays 0 and no
    // ratio is printed. A batch of 300 ms over a floor of 200 ms would print 1.50x.
    if (g_batchMs > 0 && g_floorMs > 0)
        std::printf("batch write of %d rules, best of 5: %.1f ms; floor (one prepared statement, one transaction): %.1f ms; "
                    "ratio %.2fx (target at most 1.5x)\n",
                    kRules, g_batchMs, g_floorMs, g_batchMs / g_floorMs);
    if (g_turnsRatio > 0)
        std::printf("batch write beside its floor in turns, median of 9 rounds: ratio %.2fx (target at most 1.5x)\n",
                    g_turnsRatio);
    return 0;
}
