// The editor on screen: opening a 100 MB profile to the first painted frame (against
// QPlainTextEdit with the same file and the rope's own open), the resident memory with it open,
// a keystroke in the middle of 1,000,000 lines to the repainted frame, and scrolling 1,000,000
// highlighted, wrapped lines frame by frame, at device pixel ratio 2.
//
//   edrovin_view_bench [--profile FILE]   (default: a 100 MB profile made by make_large_profile.py)
#include "edrovin/edrovin_controller.h"
#include "edrovin/edrovin_document.h"
#include "edrovin/find_controller.h"
#include "edrovin/rope.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "edrovin/view/edrovin_scroll_controller.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "support/test_paths.h"
#include "support/widget_bench_main.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kolven::edrovin;
using kolven::runtime::blockOn;

namespace {

// Logical pixels: the root widget, the editor and the QPlainTextEdit all take this size, and its
// height is also the step of the page-per-frame scroll. Image targets multiply it by the device
// pixel ratio, so at ratio 2 they are 2000 by 1400.
constexpr QSize kViewport{1000, 700};
constexpr std::int64_t kLines = 1'000'000;

// prepareProfile() sets the path and the size before the first benchmark runs; the benchmarks and
// summary() read them afterwards.
QString g_profile;
double g_fileBytes = 0;

// CPU time of the calling thread alone: waiting and work on other threads do not count. Only the
// difference of two readings taken on the same thread means anything.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Resident memory of the whole process, or 0 when /proc cannot be read.
double residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident set counted in pages, taken here as pages of 4096
    // bytes.
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

// Nearest-rank percentile, with p from 0 to 1. The vector is taken by value, so sorting leaves the
// caller's samples in the order they were recorded.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Adding 0.5 before truncating rounds to the nearest index. With 2000 samples, p = 0.99 gives
    // 1979.01 + 0.5, so index 1979, which leaves 20 slower samples above it; p = 1.0 gives index
    // 1999, the maximum.
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

// Takes --profile FILE out of the arguments, or falls back to a generated profile in the temporary
// directory, then records its size. False means there is nothing to open, and main() stops there.
bool prepareProfile(int& argc, char** argv)
{
    // The bound i + 1 < argc means a trailing --profile without a value is ignored. Removing the
    // pair also moves the closing null pointer: with {prog, --profile, X, --foo} and argc 4, slot
    // 1 takes --foo, slot 2 takes the null, and argc becomes 2.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--profile") == 0) {
            g_profile = QString::fromLocal8Bit(argv[i + 1]);
            for (int j = i; j + 2 < argc + 1; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    }
    if (g_profile.isEmpty()) {
        g_profile = QDir::temp().filePath(QStringLiteral("kolven-editor-bench-100mb.yaml"));
        // The generated profile stays in the temporary directory and later runs use it again, so
        // only the first run pays for making it.
        if (!QFileInfo::exists(g_profile)) {
            QString script = QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/make_large_profile.py");
            if (!QFileInfo::exists(script))
                script = QStringLiteral("/work/shared/fixtures/make_large_profile.py");
            QProcess gen;
            // Python's output goes straight to the file, so the 100 MB never pass through this
            // process's memory.
            gen.setStandardOutputFile(g_profile);
            gen.start(QStringLiteral("python3"), {script, QStringLiteral("--proxies"), QStringLiteral("120000"),
                                                  QStringLiteral("--rules"), QStringLiteral("1200000")});
            if (!gen.waitForFinished(300000) || gen.exitCode() != 0) {
                // A partial file must not stay behind: the existence check above would accept it
                // as the profile on the next run.
                QFile::remove(g_profile);
                return false;
            }
        }
    }
    QFile f(g_profile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    g_fileBytes = static_cast<double>(f.size());
    // Warm the page cache, so every open below reads the same way.
    while (!f.read(1 << 24).isEmpty()) { }
    return true;
}

// The editor as the page hosts it: themed, shown, with its controllers.
struct EditorStage {
    // Declaration order matters. The find controller is built from the controller, and the editor
    // takes references to the controller, find, undo and vertical, so all of them must be declared
    // before use and outlive the editor.
    UndoRedoController undo;
    EdrovinController controller;
    FindController find{controller};
    EdrovinScrollController vertical;
    QWidget root;
    Edrovin* editor = nullptr;
    QImage target;

    EditorStage()
    {
        vantor_ui::Theme::install(&root, vantor_ui::ThemeData::create({}));
        vantor_ui::MeasureScope::install(&root, std::make_shared<vantor_ui::Measure>(&root, 1.0));
        controller.setUndoController(&undo);
        root.resize(kViewport);
        editor = new Edrovin(controller, find, undo, vertical, &root);
        editor->setGeometry(QRect(QPoint(0, 0), kViewport));
        root.show();
        const double dpr = root.devicePixelRatioF();
        // Device pixels for storage, with the ratio set on the image so that painting still works
        // in logical coordinates.
        target = QImage(kViewport * dpr, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(dpr);
    }
    // The editor goes first, while the controllers it refers to are still alive. Deleting a child
    // widget also takes it off its parent, so root does not delete it a second time.
    ~EditorStage() { delete editor; }

    // One frame as the event loop makes it: the window's update builds the text area's frame,
    // which marks what changed (moving scrolled pixels), and the changed regions are painted
    // into the window's backing store.
    void frame() { QCoreApplication::sendPostedEvents(); }
    // The whole text area painted again from an unchanged frame: the floor of any frame.
    void paintWhole()
    {
        // update() only schedules the paint; sending the posted events delivers it before this
        // returns, so a caller's two clock readings enclose the painting.
        editor->codeField()->update();
        QCoreApplication::sendPostedEvents();
    }
    // A first frame, as a window shows it: painted whole.
    void paint() { editor->codeField()->render(&target); }
};

// --- open ---

double g_editorOpenMs = 0;
double g_ropeOpenMs = 0;
double g_plainOpenMs = 0;
// Highest reading over the iterations, taken with the profile open; g_residentBefore is
// overwritten at the start of each iteration.
double g_residentOpen = 0;
double g_residentBefore = 0;

// Times everything from building the widgets to the first painted image, using its own wall clock.
// The best of the three runs goes to summary(), as the run least disturbed by other load.
void BM_OpenEditorToFirstFrame(benchmark::State& state)
{
    double best = 1e18;
    for (auto _ : state) {
        g_residentBefore = residentBytes();
        QElapsedTimer t;
        t.start();
        auto stage = std::make_unique<EditorStage>();
        stage->editor->setLanguage(SyntaxLanguage(SyntaxLanguage::Id::yaml));
        stage->controller.load(blockOn(EdrovinDocument::openFile(g_profile)));
        stage->controller.setSelection(TextSelection::collapsed(0));
        stage->paint();
        const double ms = t.nsecsElapsed() / 1e6;
        best = std::min(best, ms);
        // Runs after ms is taken, so events left over from opening do not count in best_ms, but
        // the memory they need is in the resident reading that follows.
        QApplication::processEvents();
        g_residentOpen = std::max(g_residentOpen, residentBytes());
        state.counters["lines"] = static_cast<double>(stage->controller.lineCount());
        // Tearing down an editor with the whole profile loaded is kept out of the benchmark's own
        // time.
        state.PauseTiming();
        stage.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    g_editorOpenMs = best;
    state.counters["best_ms"] = best;
    state.counters["rss_MB"] = g_residentOpen / 1e6;
}
BENCHMARK(BM_OpenEditorToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// The lower bound for opening: the rope reads the same file with no document, highlighting or
// widget on top. summary() divides the editor's time by this one.
void BM_FloorRopeOpen(benchmark::State& state)
{
    double best = 1e18;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        Rope rope = blockOn(Rope::openFile(g_profile));
        benchmark::DoNotOptimize(rope.length());
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    g_ropeOpenMs = best;
    state.counters["best_ms"] = best;
}
BENCHMARK(BM_FloorRopeOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison figure: read, decode, set the text, show and render at the same size and pixel
// ratio. It runs once, so summary() gets a single sample and not a best.
void BM_PlainTextEditToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QFile f(g_profile);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read the profile");
        auto edit = std::make_unique<QPlainTextEdit>();
        edit->resize(kViewport);
        edit->setPlainText(QString::fromUtf8(f.readAll()));
        edit->show();
        QImage target(kViewport * edit->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(edit->devicePixelRatioF());
        edit->viewport()->render(&target);
        g_plainOpenMs = t.nsecsElapsed() / 1e6;
        state.PauseTiming();
        edit.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ms"] = g_plainOpenMs;
}
BENCHMARK(BM_PlainTextEditToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- a million lines ---

// The first 1,000,000 lines of the profile: what a real one holds, names with flags and CJK,
// ids, hosts and rules.
QByteArray millionLines()
{
    // Filled on the first call and kept, so later benchmarks do not read the profile again.
    // Returning it is cheap because QByteArray shares its data.
    static QByteArray lines;
    if (!lines.isEmpty())
        return lines;
    QFile f(g_profile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    qsizetype at = 0;
    for (std::int64_t i = 0; i < kLines - 1 && at >= 0; ++i)
        at = all.indexOf('\n', at) + 1;
    lines = all.left(at > 0 ? at - 1 : all.size());
    return lines;
}

// Milliseconds for summary(). They stay 0 when a filter leaves the keystroke benchmark out, and
// summary() then skips its line.
double g_keyMedian = 0, g_keyP99 = 0, g_keyMax = 0, g_keyFloor = 0, g_pauseMs = 0, g_keyBuild = 0;

// Measures a key press from the event to the painted frame in UI-thread CPU time. Keys, builds and
// pauses are sampled apart, so the occasional flush does not enter the per-key percentiles.
void BM_KeystrokeToFrameOneMillionLines(benchmark::State& state)
{
    // Stands in for real time: the delays below pass only when advance() is called, so no flush
    // falls at random between keys. Declared before the stage, so it outlives it.
    kolven::runtime::FakeScheduler clock;
    EditorStage stage;
    stage.editor->setLanguage(SyntaxLanguage(SyntaxLanguage::Id::yaml));
    stage.controller.load(blockOn(EdrovinDocument::fromUtf8(millionLines())));
    CodeField* field = stage.editor->codeField();
    field->setFocus(Qt::OtherFocusReason);
    // The caret starts six characters into the middle line. The offset stays valid for the whole
    // run because each block of 32 typed characters is removed again from this same place.
    const std::int64_t at = stage.controller.getLineStartOffset(kLines / 2) + 6;
    stage.controller.setSelection(TextSelection::collapsed(at));
    stage.editor->scrollToLine(kLines / 2);
    // Lets work delayed by the load and the jump finish before sampling, and the five paints after
    // it keep first-paint costs out of the floor.
    clock.advance(kolven::runtime::Millis(1000));
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
        stage.paintWhole();
        QApplication::processEvents();
    }
    // The floor: the same frame painted again whole with nothing changed.
    std::vector<double> floor;
    for (int i = 0; i < 200; ++i) {
        const double c = threadCpuMs();
        stage.paintWhole();
        floor.push_back(threadCpuMs() - c);
    }
    std::vector<double> keys;
    std::vector<double> builds;
    std::vector<double> pauses;
    int typed = 0;
    for (auto _ : state) {
        const double c = threadCpuMs();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // sendEvent delivers the key directly, so the edit is complete when it returns and its
        // cost falls inside this sample.
        QApplication::sendEvent(field, &press);
        (void)field->frame();
        // Splits the sample: builds gets the key handling plus the frame's construction, while
        // keys also covers the painting that stage.frame() does next.
        const double built = threadCpuMs();
        stage.frame();
        keys.push_back(threadCpuMs() - c);
        builds.push_back(built - c);
        // With 2000 iterations this branch runs 62 times, and the last 16 keys stay in the line.
        if (++typed % 32 == 0) {
            // The pause after typing: the line buffer goes to the rope, and the run typed is
            // taken out again so the line keeps its length.
            state.PauseTiming();
            const double p = threadCpuMs();
            clock.advance(EdrovinController::kFlushDelay);
            stage.frame();
            pauses.push_back(threadCpuMs() - p);
            // Comes after the pause sample is stored, so taking the text out is not counted as
            // part of the flush.
            stage.controller.replaceRange(at, at + 32, QString());
            clock.advance(kolven::runtime::Millis(600));
            stage.frame();
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    g_keyBuild = percentile(builds, 0.5);
    g_keyMedian = percentile(keys, 0.5);
    g_keyP99 = percentile(keys, 0.99);
    g_keyMax = percentile(keys, 1.0);
    g_keyFloor = percentile(floor, 0.5);
    g_pauseMs = percentile(pauses, 0.5);
    state.counters["median_ms"] = g_keyMedian;
    state.counters["p99_ms"] = g_keyP99;
    state.counters["repaint_floor_ms"] = g_keyFloor;
}
BENCHMARK(BM_KeystrokeToFrameOneMillionLines)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Milliseconds, except frames. A frame count of 0 tells summary() that this scroll was not run.
struct ScrollFigures {
    double median = 0, p99 = 0, max = 0, floor = 0;
    std::size_t frames = 0;
};

// Wall-clock stamps for the slow-frame lines only; the frame durations come from threadCpuMs().
double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// With KOLVEN_BENCH_SLOW_FRAME_MS set, each frame over it is printed with its start and end on
// the monotonic clock (what `perf record -k mono` stamps samples with) and the top line, so a
// profile can be cut to the slow frames alone.
void noteSlowFrame(double startSeconds, double ms, double offset, const char* kind)
{
    // Read once, on the first call. Unset gives -1, which turns the printing off, while a value of
    // 0 prints every frame that took measurable time.
    static const double limit = qEnvironmentVariableIsSet("KOLVEN_BENCH_SLOW_FRAME_MS")
        ? qEnvironmentVariable("KOLVEN_BENCH_SLOW_FRAME_MS").toDouble()
        : -1;
    if (limit >= 0 && ms > limit)
        std::fprintf(stderr, "slow frame %.6f,%.6f %.3f ms at offset %.0f (%s)\n", startSeconds, monotonicSeconds(), ms,
                     offset, kind);
}
ScrollFigures g_scrollSmooth, g_scrollPages;

// Frames of a scroll at a given step, each the scroll then the paint; what the background
// highlighter returns between frames is painted in the frames after it, as on screen.
void scrollFrames(benchmark::State& state, double step, ScrollFigures& out)
{
    EditorStage stage;
    stage.editor->setLanguage(SyntaxLanguage(SyntaxLanguage::Id::yaml));
    stage.editor->setLineWrap(true);
    stage.controller.load(blockOn(EdrovinDocument::fromUtf8(millionLines())));
    stage.controller.setSelection(TextSelection::collapsed(0));
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
        stage.paintWhole();
        QApplication::processEvents();
    }
    std::vector<double> floor;
    for (int i = 0; i < 100; ++i) {
        const double c = threadCpuMs();
        stage.paintWhole();
        floor.push_back(threadCpuMs() - c);
    }
    std::vector<double> frames;
    double offset = 0;
    for (auto _ : state) {
        offset += step;
        // Starts again from the top once past the end. The extent is read on each pass because
        // measuring wrapped lines can change the total height during the run.
        if (offset > stage.vertical.maxExtent())
            offset = 0;
        const double c = threadCpuMs();
        const double started = monotonicSeconds();
        stage.vertical.jumpTo(offset);
        stage.frame();
        frames.push_back(threadCpuMs() - c);
        noteSlowFrame(started, frames.back(), offset, "scroll");
        state.PauseTiming();
        // What arrived meanwhile (highlighted lines, a relayout after measuring) is painted in
        // a frame of its own, timed like the others.
        QApplication::processEvents();
        state.ResumeTiming();
        const double c2 = threadCpuMs();
        const double started2 = monotonicSeconds();
        stage.frame();
        const double extra = threadCpuMs() - c2;
        // A pass with nothing to paint costs next to nothing and would pull the median down, so it
        // is not counted as a frame. One iteration therefore adds one or two samples.
        if (extra > 0.05)
            frames.push_back(extra);
        noteSlowFrame(started2, extra, offset, "what arrived");
    }
    out.median = percentile(frames, 0.5);
    out.p99 = percentile(frames, 0.99);
    out.max = percentile(frames, 1.0);
    out.floor = percentile(floor, 0.5);
    out.frames = frames.size();
    state.counters["median_ms"] = out.median;
    state.counters["p99_ms"] = out.p99;
    state.counters["max_ms"] = out.max;
    state.counters["repaint_floor_ms"] = out.floor;
}

// 3000 steps of 48 px cover 144,000 px, and most of each frame was already on screen in the one
// before.
void BM_ScrollFramesSmooth(benchmark::State& state) { scrollFrames(state, 48, g_scrollSmooth); }
BENCHMARK(BM_ScrollFramesSmooth)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// A step of the full 700 px leaves nothing of the previous frame in view, so each frame needs new
// lines throughout.
void BM_ScrollFramesPagePerFrame(benchmark::State& state) { scrollFrames(state, kViewport.height(), g_scrollPages); }
BENCHMARK(BM_ScrollFramesPagePerFrame)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// Prints the figures the benchmarks left in the globals against their targets. Each block runs
// only if its figures were filled, which also keeps the ratios from dividing by zero.
void summary()
{
    const auto verdict = [](bool ok) { return ok ? "met" : "NOT MET"; };
    std::printf("\nprofile: %s, %.1f MB, device pixel ratio %.0f\n", qPrintable(g_profile), g_fileBytes / 1e6,
                qApp->devicePixelRatio());
    // For example, editor 400 ms, QPlainTextEdit 2400 ms and rope 160 ms print 6.0x and 2.50x, and
    // both targets are met.
    if (g_editorOpenMs > 0 && g_plainOpenMs > 0 && g_ropeOpenMs > 0) {
        std::printf("open to first frame: editor %.0f ms; QPlainTextEdit %.0f ms (%.1fx faster, target at least 5x: %s); "
                    "rope open %.0f ms (%.2fx of it, target at most 3x: %s)\n",
                    g_editorOpenMs, g_plainOpenMs, g_plainOpenMs / g_editorOpenMs,
                    verdict(g_plainOpenMs / g_editorOpenMs >= 5), g_ropeOpenMs, g_editorOpenMs / g_ropeOpenMs,
                    verdict(g_editorOpenMs / g_ropeOpenMs <= 3));
    }
    if (g_residentOpen > 0) {
        std::printf("resident with the file open: %.0f MB = %.2fx the file (target at most 2.5x: %s); %.0f MB before "
                    "opening\n",
                    g_residentOpen / 1e6, g_residentOpen / g_fileBytes, verdict(g_residentOpen <= 2.5 * g_fileBytes),
                    g_residentBefore / 1e6);
    }
    // The verdict uses the 99th percentile, not the maximum, so a few slow keys in 2000 do not
    // fail it.
    if (g_keyMedian > 0) {
        std::printf("keystroke to frame, 1,000,000 lines, UI-thread time: median %.3f ms, p99 %.3f ms, max %.3f ms "
                    "(target under 2 ms: %s), of which the frame's build %.3f ms; floor, the unchanged frame "
                    "repainted whole: %.3f ms; the pause's flush and frame: %.3f ms\n",
                    g_keyMedian, g_keyP99, g_keyMax, verdict(g_keyP99 < 2), g_keyBuild, g_keyFloor, g_pauseMs);
    }
    for (const auto& [name, f] : {std::pair{"48 px a frame", g_scrollSmooth}, std::pair{"a page a frame", g_scrollPages}}) {
        if (f.frames == 0)
            continue;
        // Judged on the maximum: a single frame of 8 ms or more prints NOT MET.
        std::printf("scroll, 1,000,000 highlighted wrapped lines, %s: median %.3f ms, p99 %.3f ms, max %.3f ms over "
                    "%zu frames (target every frame under 8 ms: %s); floor, the unchanged frame repainted whole: %.3f ms\n",
                    name, f.median, f.p99, f.max, f.frames, verdict(f.max < 8), f.floor);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads both variables while QApplication is constructed, so they must be set before it. A
    // value already in the environment wins, which allows a run on a real display or at another
    // scale.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    if (!kolven::velkar::VelkarLib::isInitialized())
        blockOn(kolven::velkar::VelkarLib::init());
    // Must come before benchmark::Initialize, so that the library is handed the arguments without
    // --profile and its value.
    if (!prepareProfile(argc, argv)) {
        std::fprintf(stderr, "no profile to open\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    return 0;
}
