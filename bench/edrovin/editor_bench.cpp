// A keystroke through the controller on a document of 1,000,000 lines, and the view line
// layout's queries and rebuild at 1,000,000 lines.
#include "edrovin/edrovin_controller.h"
#include "edrovin/edrovin_document.h"
#include "edrovin/find_controller.h"
#include "edrovin/find_pattern.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view_line_layout.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <random>

using namespace kolven::edrovin;
using kolven::runtime::blockOn;

namespace {

constexpr std::int64_t kLines = 1'000'000;

// Configuration-like lines, as a profile of proxies reads.
QByteArray makeDocument()
{
    const char* lines[] = {"  - name: \"香港 01 😀\"\n", "    type: vmess\n", "    server: example.com\n",
                           "    port: 443\n", "    uuid: 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n"};
    QByteArray out;
    for (std::int64_t i = 0; i < kLines - 1; ++i)
        out += lines[i % std::size(lines)];
    out += "end";
    return out;
}

struct Editor {
    kolven::runtime::FakeScheduler clock;
    UndoRedoController undo;
    EdrovinController controller;
    Editor()
    {
        EdrovinDocument doc = blockOn(EdrovinDocument::fromUtf8(makeDocument()));
        controller.load(doc);
        controller.setUndoController(&undo);
        controller.wordCompletion = true;
    }
};

Editor& editor()
{
    static Editor e;
    return e;
}

// Typing letters in the middle of the document. Every 64 keys the pause flushes the line buffer
// and the typed run is removed again, so the line keeps its length; the cost per key includes
// that amortised rope work.
void BM_KeystrokeOneMillionLines(benchmark::State& state)
{
    Editor& e = editor();
    if (e.controller.lineCount() != kLines)
        state.SkipWithError("wrong line count");
    const std::int64_t at = e.controller.getLineStartOffset(kLines / 2) + 6;
    e.controller.setSelection(TextSelection::collapsed(at));
    int typed = 0;
    for (auto _ : state) {
        e.controller.handleTypedText(QStringLiteral("a"));
        if (++typed % 64 == 0) {
            e.clock.advance(EdrovinController::kFlushDelay);
            e.controller.replaceRange(at, at + 64, QString());
        }
    }
    state.counters["lines"] = static_cast<double>(e.controller.lineCount());
}
BENCHMARK(BM_KeystrokeOneMillionLines)->Unit(benchmark::kMicrosecond);

ViewLineLayout makeLayout()
{
    ViewLineLayout layout(18);
    layout.reset(kLines);
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i)
        layout.setRows(static_cast<std::int64_t>(rng() % kLines), 1 + rng() % 3);
    layout.setHiddenRanges({{200'010, 200'000}, {700'500, 700'000}});
    return layout;
}

void BM_LayoutLineTop(benchmark::State& state)
{
    ViewLineLayout layout = makeLayout();
    std::mt19937 rng(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.lineTop(static_cast<std::int64_t>(rng() % kLines)));
}
BENCHMARK(BM_LayoutLineTop)->Unit(benchmark::kNanosecond);

void BM_LayoutLineAt(benchmark::State& state)
{
    ViewLineLayout layout = makeLayout();
    const double total = layout.totalHeight();
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> y(0, total);
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.lineAt(y(rng)));
}
BENCHMARK(BM_LayoutLineAt)->Unit(benchmark::kNanosecond);

void BM_LayoutRebuild(benchmark::State& state)
{
    ViewLineLayout layout = makeLayout();
    for (auto _ : state) {
        layout.invalidateAll(); // marks the tree stale
        benchmark::DoNotOptimize(layout.totalHeight());
    }
}
BENCHMARK(BM_LayoutRebuild)->Unit(benchmark::kMillisecond);

void BM_LayoutTreeRebuildOnly(benchmark::State& state)
{
    ViewLineLayout layout = makeLayout();
    std::int64_t flip = 0;
    for (auto _ : state) {
        layout.setEstimate(++flip % 2 ? 1.5 : 2); // stale tree, rows untouched for measured lines
        benchmark::DoNotOptimize(layout.lineTop(kLines / 2));
    }
}
BENCHMARK(BM_LayoutTreeRebuildOnly)->Unit(benchmark::kMillisecond);


// The background part of a literal find over 10 MB: UTF-8 decode, search and conversion to
// character ranges, as the worker runs it.
void BM_FindLiteral10MB(benchmark::State& state)
{
    QByteArray bytes;
    const char* lines[] = {"  - name: \"香港 01 😀\"\n", "    server: example.com\n", "    port: 443\n"};
    for (std::size_t i = 0; bytes.size() < (10 << 20); ++i)
        bytes += lines[i % std::size(lines)];
    const FindPattern pattern(QStringLiteral("example"), false, false);
    std::size_t found = 0;
    for (auto _ : state) {
        const PackedMatches m = pattern.findPacked(QString::fromUtf8(bytes));
        found = m.size() / 2;
    }
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_FindLiteral10MB)->Unit(benchmark::kMillisecond);

// One keystroke above 100,000 matches: every match is shifted and the edited line searched again.
void BM_FindShiftAfterKeystroke(benchmark::State& state)
{
    kolven::runtime::FakeScheduler clock;
    EdrovinController controller;
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("key: v\n");
    controller.load(blockOn(EdrovinDocument::fromText(text)));
    FindController finder(controller);
    finder.show();
    finder.find(QStringLiteral("key"), false);
    while (finder.isSearching())
        QCoreApplication::processEvents();
    if (finder.matchCount() != 100000)
        state.SkipWithError("wrong match count");
    controller.setSelection(TextSelection::collapsed(5));
    for (auto _ : state) {
        controller.handleTypedText(QStringLiteral("x"));
        state.PauseTiming();
        controller.backspace();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FindShiftAfterKeystroke)->Unit(benchmark::kMicrosecond);

// The native fold computation the editor asks for on a document of 1,000,000 lines.
void BM_NativeFoldsOneMillionLines(benchmark::State& state)
{
    Editor& e = editor();
    e.controller.flushBuffer();
    std::size_t folds = 0;
    for (auto _ : state)
        folds = blockOn(e.controller.rope().foldsComputeAll(2)).size();
    state.counters["folds"] = static_cast<double>(folds);
}
BENCHMARK(BM_NativeFoldsOneMillionLines)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    blockOn(kolven::velkar::VelkarLib::init());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
