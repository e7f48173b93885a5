// Loads a large generated profile into the plain value and writes it back, timed side by side with
// PyYAML's C loader and C dumper on the same file. Prints both figures and the ratio.
#include "util/yaml_loader.h"
#include "util/yaml_writer.h"

#include "support/test_paths.h"

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const char* kPythonTiming = R"(
import sys, time, yaml
text = open(sys.argv[1], encoding='utf-8').read()
best = None
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter()
    data = yaml.load(text, Loader=yaml.CLoader)
    out = yaml.dump(data, Dumper=yaml.CDumper, allow_unicode=True, sort_keys=False)
    t = time.perf_counter() - t0
    best = t if best is None or t < best else best
print(best * 1000.0)
)";

QString g_profile;
QString g_text;

bool prepareProfile(QTemporaryDir& dir)
{
    QProcess gen;
    gen.setStandardOutputFile(dir.filePath("large.yaml"));
    gen.start("python3", {QString(KOLVEN_SHARED_DIR) + "/fixtures/make_large_profile.py"});
    if (!gen.waitForFinished(120000) || gen.exitCode() != 0)
        return false;
    g_profile = dir.filePath("large.yaml");
    QFile f(g_profile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    g_text = QString::fromUtf8(f.readAll());
    return true;
}

void BM_LoadAndWrite(benchmark::State& state)
{
    for (auto _ : state) {
        const kolven::util::Plain doc = kolven::util::loadPlainYaml(g_text);
        const QString yaml = kolven::util::writeYaml(doc);
        benchmark::DoNotOptimize(yaml.size());
    }
}
BENCHMARK(BM_LoadAndWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteUtf16(benchmark::State& state)
{
    const kolven::util::Plain doc = kolven::util::loadPlainYaml(g_text);
    for (auto _ : state)
        benchmark::DoNotOptimize(kolven::util::writeYaml(doc).size());
}
BENCHMARK(BM_WriteUtf16)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteUtf8(benchmark::State& state)
{
    const kolven::util::Plain doc = kolven::util::loadPlainYaml(g_text);
    for (auto _ : state)
        benchmark::DoNotOptimize(kolven::util::writeYamlUtf8(doc).size());
}
BENCHMARK(BM_WriteUtf8)->Unit(benchmark::kMillisecond)->Iterations(5);

// The configuration build writes from JSON documents; this is the cost of that path alone.
void BM_WriteFromJson(benchmark::State& state)
{
    const nlohmann::ordered_json json = kolven::util::plainToJson(kolven::util::loadPlainYaml(g_text));
    for (auto _ : state) {
        const QString yaml = kolven::util::writeYaml(json);
        benchmark::DoNotOptimize(yaml.size());
    }
}
BENCHMARK(BM_WriteFromJson)->Unit(benchmark::kMillisecond)->Iterations(5);

// Wall time and the thread's own CPU time of one run; the CPU time is what a loaded machine
// disturbs least.
struct Timing {
    double wallMs = 1e18;
    double cpuMs = 1e18;
    void keepBest(const Timing& run)
    {
        wallMs = std::min(wallMs, run.wallMs);
        cpuMs = std::min(cpuMs, run.cpuMs);
    }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class Stopwatch {
public:
    Stopwatch() : m_cpu(threadCpuMs()) { m_wall.start(); }
    [[nodiscard]] Timing elapsed() const { return {double(m_wall.nsecsElapsed()) / 1e6, threadCpuMs() - m_cpu}; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

// Text in, text out, through the QString interfaces.
Timing oursRun(int i)
{
    Stopwatch t;
    const kolven::util::Plain doc = kolven::util::loadPlainYaml(g_text);
    const Timing load = t.elapsed();
    const QString yaml = kolven::util::writeYaml(doc);
    benchmark::DoNotOptimize(yaml.size());
    const Timing all = t.elapsed();
    std::printf("  run %d: %.1f ms (load %.1f, write %.1f)\n", i + 1, all.wallMs, load.wallMs, all.wallMs - load.wallMs);
    return all;
}

// The configuration build's road: the file's bytes in, UTF-8 out, with no UTF-16 copy of the text.
Timing bytesRoadRun(const QByteArray& bytes)
{
    Stopwatch t;
    const kolven::util::Plain doc = kolven::util::loadPlainYaml(bytes);
    benchmark::DoNotOptimize(kolven::util::writeYamlUtf8(doc).size());
    return t.elapsed();
}

// The floor: a bare libyaml event scan of the same bytes, every event read and dropped.
Timing eventScanRun(const QByteArray& bytes)
{
    Stopwatch t;
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
    std::size_t events = 0;
    for (;;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event))
            break;
        const bool end = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        ++events;
        if (end)
            break;
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
    return t.elapsed();
}

double bestPyYamlMs(int runs)
{
    QProcess py;
    py.start("python3", {"-c", kPythonTiming, g_profile, QString::number(runs)});
    if (!py.waitForFinished(600000) || py.exitCode() != 0) {
        std::fprintf(stderr, "PyYAML timing failed: %s\n", py.readAllStandardError().constData());
        return -1;
    }
    return py.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !prepareProfile(dir)) {
        std::fprintf(stderr, "could not generate the large profile\n");
        return 1;
    }
    std::printf("profile: %.1f MB\n", QFile(g_profile).size() / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    QFile f(g_profile);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = f.readAll();
    // Each road runs its rounds back to back, so that each meets memory the allocator kept from
    // its own previous round rather than from another road's.
    const int runs = 5;
    Timing ours, bytesRoad, scan;
    for (int i = 0; i < runs; ++i)
        ours.keepBest(oursRun(i));
    for (int i = 0; i < runs; ++i)
        bytesRoad.keepBest(bytesRoadRun(bytes));
    for (int i = 0; i < runs; ++i)
        scan.keepBest(eventScanRun(bytes));
    const double pyyaml = bestPyYamlMs(runs);
    std::printf("load + write, best of %d: ours %.1f ms, PyYAML CLoader + CDumper %.1f ms, ratio %.2fx\n", runs,
                ours.wallMs, pyyaml, pyyaml / ours.wallMs);
    std::printf("target: under 300 ms and at least 3x faster: %s\n",
                ours.wallMs < 300 && pyyaml / ours.wallMs >= 3 ? "met" : "NOT met");
    std::printf("load + write, best of %d: %.1f ms; floor (bare libyaml event scan of the same bytes): %.1f ms; "
                "ratio %.2fx (target at most 1.3x); thread CPU time %.1f ms against %.1f ms, %.2fx\n",
                runs, ours.wallMs, scan.wallMs, ours.wallMs / scan.wallMs, ours.cpuMs, scan.cpuMs, ours.cpuMs / scan.cpuMs);
    std::printf("bytes in, UTF-8 out, best of %d: %.1f ms; ratio %.2fx the same floor; thread CPU time %.1f ms, %.2fx\n",
                runs, bytesRoad.wallMs, bytesRoad.wallMs / scan.wallMs, bytesRoad.cpuMs, bytesRoad.cpuMs / scan.cpuMs);
    return 0;
}
