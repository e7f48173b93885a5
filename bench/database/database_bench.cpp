// The rule tables at the size a large custom profile reaches: one batch of 50,000 rules, the
// watched query reading them again, and a burst of optimistic edits settling into one re-read.
#include "database/app_database.h"
#include "database/daos.h"
#include "database/optimistic.h"

#include "platform/secure/secret_box.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("database.sqlite"));
    db::AppDatabase database{[this] { return path; }};
    Fixture()
    {
        auto p = models::Profile::custom(QStringLiteral("large"));
        p.id = 1;
        blockOn(database.sql().write([p](sql::Connection& c, sql::UpdateSink& s) { db::putProfile(c, s, p); }));
    }
    void writeRules(const std::vector<models::Rule>& rules)
    {
        blockOn(database.sql().write([&rules](sql::Connection& c, sql::UpdateSink& s) { db::setProfileRules(c, s, 1, rules); }));
    }
};

void BM_WriteFiftyThousandRulesInOneBatch(benchmark::State& state)
{
    Fixture f;
    const auto rules = makeRules();
    for (auto _ : state)
        f.writeRules(rules);
    state.counters["rules"] = kRules;
}
BENCHMARK(BM_WriteFiftyThousandRulesInOneBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the commit of a one-rule change to the watched list of 50,000 rules on the UI thread.
void BM_WatchedQueryRereadsFiftyThousandRules(benchmark::State& state)
{
    Fixture f;
    f.writeRules(makeRules());
    std::size_t seen = 0;
    int deliveries = 0;
    auto handle = f.database.sql().watch<std::vector<models::Rule>>(
        {QStringLiteral("rules")}, [](sql::Connection& c) { return db::queryRulesOwnedBy(c, 1); },
        [&](std::vector<models::Rule> rules) {
            seen = rules.size();
            ++deliveries;
        });
    while (deliveries == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    int n = 0;
    for (auto _ : state) {
        const int before = deliveries;
        const QString order = QStringLiteral("a%1").arg(n++);
        blockOn(f.database.sql().write([order](sql::Connection& c, sql::UpdateSink& s) { db::orderRule(c, s, order, 1); }));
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
        int rereads = 0;
        int published = 0;
        auto o = db::Optimistic<std::vector<models::Rule>>::create({[&](const auto&) { ++published; }, {}});
        auto* sqlDb = &f.database.sql();
        o->setReadBack([sqlDb, &rereads]() -> QCoro::Task<std::vector<models::Rule>> {
            ++rereads;
            return sqlDb->read([](sql::Connection& c) { return db::queryRulesOwnedBy(c, 1); });
        });
        auto handle = sqlDb->watch<std::vector<models::Rule>>(
            {QStringLiteral("rules")}, [](sql::Connection& c) { return db::queryRulesOwnedBy(c, 1); },
            [o](std::vector<models::Rule> list) { o->onChange(list); }, {}, [o] { return o->writes()->admit(); });
        while (published == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        auto list = o->value();
        for (int i = 0; i < 100; ++i) {
            list[std::size_t(i)].content = QStringLiteral("edited%1.example.com").arg(i);
            const auto rule = list[std::size_t(i)];
            o->optimistic(list, [sqlDb, rule]() -> QCoro::Task<void> {
                return sqlDb->write([rule](sql::Connection& c, sql::UpdateSink& s) { db::putRule(c, s, rule, 1); });
            });
        }
        while (o->writes()->pending() > 0 || rereads == 0 || o->value() != list)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
    QCoreApplication app(argc, argv);
    secure::setKeyForTesting(QByteArray(32, 'b'));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
