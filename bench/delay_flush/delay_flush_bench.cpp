// A flush of 1000 delay results into the delay table while 20 cards watch their own rows: the
// cost of one batch, and how many watchers it wakes (only those whose row changed).
#include "providers/delay_state.h"

#include "platform/runtime/fake_scheduler.h"

#include <benchmark/benchmark.h>

using namespace kolven;
using namespace kolven::providers;

namespace {

constexpr int kResults = 1000;
constexpr int kWatchers = 20;
const QString kUrl = QStringLiteral("https://www.gstatic.com/generate_204");

QString proxyName(int i)
{
    return QStringLiteral("node-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Every result of the batch; the odd rows carry a new delay each round, the even ones repeat.
std::vector<models::Delay> batch(int round)
{
    std::vector<models::Delay> out;
    out.reserve(kResults);
    for (int i = 0; i < kResults; ++i)
        out.push_back(models::Delay{proxyName(i), kUrl, 100 + (i % 2 ? round : 0)});
    return out;
}

void BM_FlushThousandResultsTwentyWatchers(benchmark::State& state)
{
    runtime::FakeScheduler clock;
    reactive::ProviderContainer c;
    auto source = c.read(delayDataSourceProvider.notifier());
    source->setDelays(batch(0));

    long heard = 0;
    std::vector<reactive::Subscription> watchers;
    for (int i = 0; i < kWatchers; ++i)
        watchers.push_back(c.listen(delayProvider(DelayLookup{proxyName(i), std::nullopt}), [&heard] { ++heard; }));

    std::vector<std::vector<models::Delay>> rounds;
    for (int r = 1; r <= 64; ++r)
        rounds.push_back(batch(r));
    long flushes = 0;
    for (auto _ : state) {
        source->setDelays(rounds[flushes % rounds.size()]);
        clock.drainMicrotasks();
        ++flushes;
    }
    // Half the watched rows change per flush; every other watcher must stay asleep.
    const long expected = flushes * (kWatchers / 2);
    if (heard != expected)
        state.SkipWithError("a flush woke watchers whose row did not change, or missed one");
    state.counters["watchers_woken_per_flush"] = double(heard) / double(std::max(flushes, 1L));
    state.counters["watchers"] = kWatchers;
    state.counters["results"] = kResults;
}
BENCHMARK(BM_FlushThousandResultsTwentyWatchers)->Unit(benchmark::kMicrosecond);

// The floor: the same 1000 writes into a plain table, no container and no watcher.
void BM_FloorPlainTableWrites(benchmark::State& state)
{
    models::DelayMap table;
    for (const auto& d : batch(0))
        table[d.url][d.name] = d.value;
    std::vector<std::vector<models::Delay>> rounds;
    for (int r = 1; r <= 64; ++r)
        rounds.push_back(batch(r));
    long flushes = 0;
    for (auto _ : state) {
        for (const auto& d : rounds[flushes % rounds.size()]) {
            auto& slot = table[d.url][d.name];
            if (slot != d.value)
                slot = d.value;
        }
        benchmark::DoNotOptimize(table);
        ++flushes;
    }
}
BENCHMARK(BM_FloorPlainTableWrites)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
