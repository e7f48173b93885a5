// Opening a 100 MB UTF-8 document as a rope, line/offset queries on it, and one million
// single-character inserts at random positions in a 10 MB document.
#include "platform/runtime/task.h"
#include "platform/velkar/rope_bridge.h"
#include "platform/velkar/velkar_lib.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

using namespace kolven::velkar;

namespace {

// Configuration-like lines with some multi-byte text and CRLF breaks.
std::string makeDocument(std::size_t bytes)
{
    const char* lines[] = {"  - name: \"香港 01 😀\"\r\n", "    type: vmess\n", "    server: example.com\n",
                           "    port: 443\n", "    uuid: 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n", "\n",
                           "    ws-opts: {path: /ray, headers: {Host: example.com}}\n"};
    std::string out;
    out.reserve(bytes + 128);
    std::size_t i = 0;
    while (out.size() < bytes)
        out += lines[i++ % std::size(lines)];
    return out;
}

const std::string& document100()
{
    static const std::string doc = makeDocument(100u << 20);
    return doc;
}

std::shared_ptr<RopeBridge> rope100()
{
    static const std::shared_ptr<RopeBridge> rope = RopeBridge::fromUtf8Now(document100());
    return rope;
}

double g_openMs = 0;
double g_scanMs = 0;

void BM_Open100MB(benchmark::State& state)
{
    const std::string& doc = document100();
    double best = 1e18;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto rope = RopeBridge::fromUtf8Now(doc);
        benchmark::DoNotOptimize(rope->lenChars());
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    g_openMs = best;
    state.counters["best_ms"] = best;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Open100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the open: a memchr scan for the newlines of the same bytes.
void BM_FloorMemchrNewlineScan100MB(benchmark::State& state)
{
    const std::string& doc = document100();
    double best = 1e18;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t lines = 0;
        const char* p = doc.data();
        const char* end = p + doc.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    g_scanMs = best;
    state.counters["best_ms"] = best;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_FloorMemchrNewlineScan100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LineToChar100MB(benchmark::State& state)
{
    auto rope = rope100();
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::uint64_t> line(0, rope->lenLines() - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(rope->lineToChar(line(rng)));
}
BENCHMARK(BM_LineToChar100MB)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CharToLine100MB(benchmark::State& state)
{
    auto rope = rope100();
    std::mt19937_64 rng(8);
    std::uniform_int_distribution<std::uint64_t> offset(0, rope->lenChars());
    for (auto _ : state)
        benchmark::DoNotOptimize(rope->charToLine(offset(rng)));
}
BENCHMARK(BM_CharToLine100MB)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MillionInserts10MB(benchmark::State& state)
{
    const std::string doc = makeDocument(10u << 20);
    for (auto _ : state) {
        state.PauseTiming();
        auto rope = RopeBridge::fromUtf8Now(doc);
        std::mt19937_64 rng(9);
        const QString letter = QStringLiteral("x");
        state.ResumeTiming();
        for (int i = 0; i < 1'000'000; ++i) {
            const std::uint64_t at = std::uniform_int_distribution<std::uint64_t>(0, rope->lenChars())(rng);
            rope->insert(at, letter);
        }
        benchmark::DoNotOptimize(rope->lenChars());
    }
}
BENCHMARK(BM_MillionInserts10MB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kolven::runtime::blockOn(VelkarLib::init());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_openMs > 0 && g_scanMs > 0)
        std::printf("open of 100 MB, best of 3: %.1f ms; floor (memchr newline scan): %.1f ms; ratio %.2fx (target at most 2x)\n",
                    g_openMs, g_scanMs, g_openMs / g_scanMs);
    return 0;
}
