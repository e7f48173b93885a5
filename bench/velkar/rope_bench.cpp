// Opening a 100 MB UTF-8 document as a rope, line/offset queries on it, and one million
// single-character inserts at random positions in a 10 MB document, each beside its floor
// measured in the same run:
// - open: a memchr scan for the newlines of the same bytes;
// - query: one random read of a 256-byte block (what a lookup scans) in a 100 MB buffer,
//   each read's address depending on the one before, as the rope's lookups do;
// - inserts: the same million random positions in a 10 MB buffer, each moving the rest of
//   its 1 KB block up by one byte (a leaf edit with no tree around it).
// Figures move with the machine's load, printed first; the summary gives best or median runs.
#include "platform/runtime/task.h"
#include "platform/velkar/rope_bridge.h"
#include "platform/velkar/velkar_lib.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
std::vector<double> g_lineToCharNs;
std::vector<double> g_charToLineNs;
std::vector<double> g_floorReadNs;
double g_insertMs = 0;
double g_floorInsertMs = 0;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A buffer in memory of the kind the rope's large builds take (huge pages where there are).
struct Buffer {
    explicit Buffer(std::size_t n) : size(n)
    {
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        bytes = static_cast<char*>(std::aligned_alloc(kHuge, (n + kHuge - 1) / kHuge * kHuge));
#if defined(__linux__)
        madvise(bytes, (n + kHuge - 1) / kHuge * kHuge, MADV_HUGEPAGE);
#endif
        std::memset(bytes, 'x', n);
    }
    ~Buffer() { std::free(bytes); }
    char* bytes;
    std::size_t size;
};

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
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(rope->lineToChar(line(rng)));
    g_lineToCharNs.push_back(msSince(t0) * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LineToChar100MB)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CharToLine100MB(benchmark::State& state)
{
    auto rope = rope100();
    std::mt19937_64 rng(8);
    std::uniform_int_distribution<std::uint64_t> offset(0, rope->lenChars());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(rope->charToLine(offset(rng)));
    g_charToLineNs.push_back(msSince(t0) * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CharToLine100MB)->Repetitions(5)->ReportAggregatesOnly(true);

// The floor of a query: the one memory access a lookup cannot avoid, a random block of text.
void BM_FloorRandomBlockRead100MB(benchmark::State& state)
{
    static Buffer buffer(document100().size());
    std::mt19937_64 rng(8);
    const std::size_t blocks = buffer.size / 256;
    std::uint64_t carry = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const char* block = buffer.bytes + ((rng() ^ carry) % blocks) * 256;
        std::uint64_t sum = 0;
        for (int line = 0; line < 4; ++line)
            sum += static_cast<unsigned char>(block[line * 64]);
        carry = sum & 1;
        benchmark::DoNotOptimize(sum);
    }
    g_floorReadNs.push_back(msSince(t0) * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FloorRandomBlockRead100MB)->Repetitions(5)->ReportAggregatesOnly(true);

// One million inserts of "x", each at a random offset of the whole text, into a rope opened
// from a 10 MB document; the open is not timed.
void BM_MillionInserts10MB(benchmark::State& state)
{
    const std::string doc = makeDocument(10u << 20);
    double best = 1e18;
    for (auto _ : state) {
        state.PauseTiming();
        auto rope = RopeBridge::fromUtf8Now(doc);
        std::mt19937_64 rng(9);
        const QString letter = QStringLiteral("x");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 1'000'000; ++i) {
            const std::uint64_t at = std::uniform_int_distribution<std::uint64_t>(0, rope->lenChars())(rng);
            rope->insert(at, letter);
        }
        benchmark::DoNotOptimize(rope->lenChars());
        best = std::min(best, msSince(t0));
    }
    g_insertMs = best;
    state.counters["best_ms"] = best;
}
BENCHMARK(BM_MillionInserts10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the inserts: the same random positions, each moving the rest of its 1 KB
// block of a 10 MB buffer up by one byte.
void BM_FloorMillionBlockMoves10MB(benchmark::State& state)
{
    Buffer buffer(11u << 20);
    const std::size_t length = 10u << 20;
    double best = 1e18;
    for (auto _ : state) {
        std::mt19937_64 rng(9);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 1'000'000; ++i) {
            const std::uint64_t at = std::uniform_int_distribution<std::uint64_t>(0, length + std::uint64_t(i))(rng) % length;
            const std::size_t end = (at / 1024 + 1) * 1024 - 1;
            std::memmove(buffer.bytes + at + 1, buffer.bytes + at, end - at);
            buffer.bytes[at] = 'x';
        }
        benchmark::DoNotOptimize(buffer.bytes[0]);
        best = std::min(best, msSince(t0));
    }
    g_floorInsertMs = best;
    state.counters["best_ms"] = best;
}
BENCHMARK(BM_FloorMillionBlockMoves10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kolven::runtime::blockOn(VelkarLib::init());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    if (g_openMs > 0 && g_scanMs > 0)
        std::printf("open of 100 MB, best of 3: %.1f ms; floor (memchr newline scan): %.1f ms; ratio %.2fx (target at most 2x)\n",
                    g_openMs, g_scanMs, g_openMs / g_scanMs);
    if (!g_lineToCharNs.empty() && !g_charToLineNs.empty() && !g_floorReadNs.empty())
        std::printf("query in 100 MB, median of 5: lineToChar %.0f ns, charToLine %.0f ns; floor (random 256-byte read): %.0f ns "
                    "(target at most 300 ns)\n",
                    median(g_lineToCharNs), median(g_charToLineNs), median(g_floorReadNs));
    if (g_insertMs > 0 && g_floorInsertMs > 0)
        std::printf("1,000,000 random inserts into 10 MB, best of 3: %.0f ms; floor (block moves at the same positions): %.0f ms "
                    "(target at most 500 ms)\n",
                    g_insertMs, g_floorInsertMs);
    return 0;
}
