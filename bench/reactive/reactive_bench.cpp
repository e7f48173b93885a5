// The container under the loads the application puts on it: many family members watched
// through projections, and the log ring fed at a high rate.
#include "util/fixed_list.h"
#include "platform/reactive/providers.h"
#include "platform/runtime/fake_scheduler.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <chrono>

using namespace kolven::reactive;

namespace {

// Measures what a publish costs in the reactive container and what an append costs in the log
// ring. The container benchmarks build a scheduler and a container, subscribe listeners, fetch
// notifiers through the container, and time only the loop that copies a state, changes it and
// publishes it back. In the publish benchmarks the listeners add to a counter that is compared
// with the rounds after the loop, so a wrong number of notifications is reported as an error
// rather than as a timing. The last benchmark repeats the append loop on a plain ring.
struct Entry {
    int id = 0;
    int value = 0;
    QString label;
    // The label takes part in equality, so two entries differing only in label are unequal
    // although their projected value is the same.
    bool operator==(const Entry&) const = default;
};

struct EntryNotifier : Notifier<Entry> {
    Entry build(Ref& ref) override { return Entry{ref.argument<int>(), 0, QStringLiteral("entry")}; }
};

const NotifierFamily<EntryNotifier, int> entries{"entries", Lifetime::keepAlive};
// Selecting value keeps id and label out of the dependency; a value of 3 yields 6.
const ProviderFamily<int, int> projected{"projected", [](Ref& ref, const int& id) {
    return ref.watch(entries(id).select([](const Entry& e) { return e.value; })) * 2;
}};

// Publishing one member's change among 10,000 watched members: only its own watcher rebuilds.
void BM_PublishOneOfTenThousand(benchmark::State& state)
{
    kolven::runtime::FakeScheduler clock;
    ProviderContainer c;
    constexpr int kMembers = 10'000;
    std::vector<Subscription> subs;
    subs.reserve(kMembers);
    long heard = 0;
    // Every callback shares one counter, which is not reset after this setup, so the later check
    // also relies on subscribing causing no call.
    for (int i = 0; i < kMembers; ++i)
        subs.push_back(c.listen(projected(i), [&heard](const int&) { ++heard; }));
    std::vector<std::shared_ptr<EntryNotifier>> notifiers;
    for (int i = 0; i < kMembers; ++i)
        notifiers.push_back(c.read(entries(i).notifier()));
    int round = 0;
    for (auto _ : state) {
        // Walks the members in turn and wraps: round 12,344 publishes to member 2,344.
        auto& n = notifiers[round % kMembers];
        Entry e = n->state();
        // Raising the value each time guarantees a changed projection, for example 0 to 2 on a
        // member's first publish, so exactly one call per round is due.
        e.value += 1;
        n->setValue(std::move(e));
        ++round;
    }
    if (heard != round)
        state.SkipWithError("a publish reached other watchers or none");
    state.counters["members"] = kMembers;
}
BENCHMARK(BM_PublishOneOfTenThousand)->Unit(benchmark::kMicrosecond);

// A change outside the projection: the watcher does not rebuild.
void BM_PublishOutsideTheProjection(benchmark::State& state)
{
    kolven::runtime::FakeScheduler clock;
    ProviderContainer c;
    long heard = 0;
    auto sub = c.listen(projected(1), [&heard](const int&) { ++heard; });
    auto n = c.read(entries(1).notifier());
    int round = 0;
    for (auto _ : state) {
        Entry e = n->state();
        // Round 0 sets "b" and round 1 "a", so each published entry differs from the one before it
        // while value stays 0.
        e.label = (round++ % 2) ? QStringLiteral("a") : QStringLiteral("b");
        n->setValue(std::move(e));
    }
    if (heard != 0)
        state.SkipWithError("the watcher heard a change outside its projection");
}
BENCHMARK(BM_PublishOutsideTheProjection)->Unit(benchmark::kMicrosecond);

// One source watched by 10,000 members: a publish rebuilds all of them once, in linear time.
void BM_PublishToTenThousandWatchers(benchmark::State& state)
{
    kolven::runtime::FakeScheduler clock;
    const NotifierProvider<EntryNotifier> source{"source", Lifetime::keepAlive};
    // This provider belongs to no family and has no argument for EntryNotifier::build to read, so
    // the override supplies the starting entry.
    ProviderContainer c({source.overrideWithValue(Entry{})});
    // The lambda holds source by reference, so source must outlive this family.
    const ProviderFamily<int, int> watcher{"watcher", [&source](Ref& ref, const int& i) {
        return ref.watch(source.select([](const Entry& e) { return e.value; })) + i;
    }};
    std::vector<Subscription> subs;
    long heard = 0;
    for (int i = 0; i < 10'000; ++i)
        subs.push_back(c.listen(watcher(i), [&heard](const int&) { ++heard; }));
    auto n = c.read(source.notifier());
    int rounds = 0;
    for (auto _ : state) {
        Entry e = n->state();
        e.value += 1;
        n->setValue(std::move(e));
        ++rounds;
    }
    // The long literal makes the product a long; 3 rounds expect 30,000 calls.
    if (heard != 10'000L * rounds)
        state.SkipWithError("not every watcher heard the publish once");
}
BENCHMARK(BM_PublishToTenThousandWatchers)->Unit(benchmark::kMillisecond);

struct LogLine {
    int level = 1;
    QString payload;
    QString dateTime;
    bool operator==(const LogLine&) const = default;
};

struct LogRing : Notifier<kolven::util::FixedList<LogLine>> {
    kolven::util::FixedList<LogLine> build(Ref&) override { return kolven::util::FixedList<LogLine>(5000); }
    void add(LogLine line)
    {
        // Drops lines that arrive once the notifier is no longer mounted, before state is touched.
        if (!mounted())
            return;
        auto ring = state();
        setState(ring.append(std::move(line)));
    }
};

// 10,000 appends to the full 5000-line ring with one listener, as one second of a busy core log.
// The figure to read is the time per 10,000 appends: under 50 ms is under 5% of one core.
void BM_TenThousandLogAppendsToTheFullRing(benchmark::State& state)
{
    kolven::runtime::FakeScheduler clock;
    const NotifierProvider<LogRing> logs{"logsProvider", Lifetime::keepAlive};
    ProviderContainer c;
    long heard = 0;
    auto sub = c.listen(logs, [&heard](const kolven::util::FixedList<LogLine>&) { ++heard; });
    auto ring = c.read(logs.notifier());
    // Formatted once, so the timed loop pays only for sharing the string, not for building a date.
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate);
    // Fills the ring to its capacity first, so no timed append meets a partly filled one.
    for (int i = 0; i < 5000; ++i)
        ring->add(LogLine{1, QStringLiteral("[TCP] 127.0.0.1:5000 --> example.com:443 match Match using DIRECT"), stamp});
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i)
            ring->add(LogLine{1, QStringLiteral("[TCP] 127.0.0.1:5000 --> example.com:443 match Match using DIRECT"), stamp});
    }
    state.counters["ringSize"] = static_cast<double>(c.read(logs).size());
}
BENCHMARK(BM_TenThousandLogAppendsToTheFullRing)->Unit(benchmark::kMillisecond);

// The ring alone, without the container, to tell the two costs apart.
void BM_TenThousandAppendsToTheBareRing(benchmark::State& state)
{
    kolven::util::FixedList<LogLine> ring(5000);
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate);
    for (int i = 0; i < 5000; ++i)
        ring.add(LogLine{1, QStringLiteral("line"), stamp});
    for (auto _ : state) {
        // Assigning the result back makes each append start from the previous one, as LogRing::add
        // does through its state.
        for (int i = 0; i < 10'000; ++i)
            ring = ring.append(LogLine{1, QStringLiteral("[TCP] 127.0.0.1:5000 --> example.com:443"), stamp});
    }
}
BENCHMARK(BM_TenThousandAppendsToTheBareRing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the run, since it reads the benchmark flags from the command line.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
