// A scrolled list of 200 skeleton rows and 50 spinners at device pixel ratio 2: one frame as the
// window system produces it (the frame clock ticks, the rows on screen repaint what changed),
// every visible row repainted into an image, and what the frame clock costs for the list shown
// and hidden. Run: build/bench/vantor_ui_surfaces_bench
#include "support/widget_bench_main.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vantor_ui;

namespace {

constexpr int kRows = 200;
constexpr int kSpinners = 50;

// The list inside a themed window, scrolled to its middle.
struct List {
    List()
    {
        Theme::install(&window, ThemeData::create({.brightness = Brightness::dark}));
        MeasureScope::install(&window, std::make_shared<Measure>(&window, 1.0));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea();
        scroll->setWidgetResizable(true);
        // The list stands on the page: no background fills of its own.
        scroll->viewport()->setAutoFillBackground(false);
        auto* column = new QWidget();
        auto* rows = new QVBoxLayout(column);
        rows->setSpacing(12);
        const double widths[] = {56, 72, 96, 120, 140};
        for (int i = 0; i < kRows; ++i) {
            auto* row = new QWidget();
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(16, 4, 16, 4);
            h->addWidget(new SkeletonPill(36, 36));
            h->addWidget(new SkeletonText(widths[i % 5]), 1);
            h->addWidget(new SkeletonText(widths[(i + 2) % 5]));
            if (i % (kRows / kSpinners) == 0)
                h->addWidget(new ActivityIndicator(20.0));
            rows->addWidget(row);
        }
        scroll->setWidget(column);
        column->setAutoFillBackground(false);
        layout->addWidget(scroll);
        window.resize(420, 860);
        window.show();
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
        image = QImage(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
    }
    QWidget window;
    QScrollArea* scroll;
    QImage image;
};

// One frame on screen: the ticks, then the repaint of the changed regions in the window's
// backing store (the screen's pixel ratio is 2).
void BM_SkeletonListFrame(benchmark::State& state)
{
    ManualFrameDriver driver;
    List list;
    for (auto _ : state) {
        driver.pump();
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::processEvents();
    }
    state.counters["dpr"] = list.window.devicePixelRatioF();
}
BENCHMARK(BM_SkeletonListFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every visible row repainted into an image of pixel ratio 2.
void BM_SkeletonListFramePaint(benchmark::State& state)
{
    ManualFrameDriver driver;
    List list;
    for (auto _ : state) {
        driver.pump();
        list.image.fill(Qt::transparent);
        list.window.render(&list.image);
        benchmark::DoNotOptimize(list.image.constBits());
    }
    state.counters["rows"] = kRows;
    state.counters["spinners"] = kSpinners;
}
BENCHMARK(BM_SkeletonListFramePaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The frame clock alone: every pill and spinner ticks while shown, none while hidden.
void BM_SkeletonListTicks(benchmark::State& state)
{
    const bool hidden = state.range(0) != 0;
    ManualFrameDriver driver;
    List list;
    if (hidden)
        list.window.hide();
    int ticking = 0;
    for (auto* pill : list.window.findChildren<SkeletonPill*>())
        ticking += pill->ticking() ? 1 : 0;
    for (auto* spinner : list.window.findChildren<ActivityIndicator*>())
        ticking += spinner->ticking() ? 1 : 0;
    for (auto _ : state)
        driver.pump();
    state.counters["ticking"] = ticking;
}
BENCHMARK(BM_SkeletonListTicks)->Arg(0)->Arg(1)->ArgNames({"hidden"})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runWidgetBenchmarks(argc, argv);
}
