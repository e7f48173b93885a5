// The selection sheet over a 50,000-proxy profile: opening it, and one keystroke of its search
// (the filter over every label and subtitle, the list laid out again and the frame painted at
// pixel ratio 2), beside the floor of a frame that only repaints the same rows.
// Run: build/bench/kolven_ui_forms_bench
#include "support/widget_bench_main.h"
#include "l10n/app_localizations.h"
#include "ui/forms/selection_sheet.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using kolven::ui::SelectionSheetView;

namespace {

constexpr int kProxies = 50'000;

std::vector<SelectionSheetView::Section> proxySections()
{
    const char* cities[] = {"Tokyo", "Osaka", "Singapore", "Frankfurt", "London", "Seattle", "Hong Kong", "Sydney"};
    const char* kinds[] = {"vmess", "trojan", "ss", "hysteria2"};
    std::vector<SelectionSheetView::Section> sections(3);
    sections[0].title = QStringLiteral("Groups");
    sections[1].title = QStringLiteral("Proxies");
    sections[2].title = QStringLiteral("Providers");
    for (int i = 0; i < kProxies; ++i) {
        auto& s = sections[i < 40 ? 0 : i < kProxies - 200 ? 1 : 2];
        s.items.push_back({QStringLiteral("%1 %2").arg(QLatin1String(cities[i % 8])).arg(i, 5, 10, QLatin1Char('0')),
                           QString::fromLatin1(kinds[i % 4])});
    }
    return sections;
}

struct Window {
    Window()
    {
        kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
        vantor_ui::Theme::install(&window, vantor_ui::ThemeData::create({.brightness = vantor_ui::Brightness::dark}));
        vantor_ui::MeasureScope::install(&window, std::make_shared<vantor_ui::Measure>(&window, 1.0));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        sheet = new SelectionSheetView({.title = QStringLiteral("Proxy"),
                                        .sections = proxySections(),
                                        .isCurrent = [](const SelectionSheetView::Position& p) { return p == std::pair{1, 12'000}; },
                                        .onSelected = [](const SelectionSheetView::Position&) {}});
        layout->addWidget(sheet);
        window.resize(440, 860);
        window.show();
        frame();
    }
    void frame()
    {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::processEvents();
    }
    QWidget window;
    SelectionSheetView* sheet = nullptr;
};

// Open: 50,000 choices handed over, the first layout and the first frame on screen.
void BM_SelectionSheetOpen(benchmark::State& state)
{
    for (auto _ : state) {
        auto w = std::make_unique<Window>();
        benchmark::DoNotOptimize(w->sheet->matchingCount());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["choices"] = kProxies;
}
BENCHMARK(BM_SelectionSheetOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One keystroke: the query a user types towards "tokyo 12", and back, one character a frame.
void BM_SelectionSheetKeystroke(benchmark::State& state)
{
    Window w;
    const QString typed = QStringLiteral("tokyo 12");
    int length = 0;
    int step = 1;
    std::vector<double> frames;
    QElapsedTimer clock;
    for (auto _ : state) {
        length += step;
        if (length >= typed.size() || length <= 0)
            step = -step;
        clock.start();
        w.sheet->search(typed.left(length));
        w.frame();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(w.sheet->matchingCount());
    }
    // The tail is what a user feels: the median, the 99th percentile and the slowest frame.
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["median_ms"] = frames[frames.size() / 2];
        state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
        state.counters["max_ms"] = frames.back();
    }
    state.counters["choices"] = kProxies;
}
BENCHMARK(BM_SelectionSheetKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the same sheet repainted with nothing changed.
void BM_SelectionSheetRepaintFloor(benchmark::State& state)
{
    Window w;
    for (auto _ : state) {
        w.window.update();
        w.frame();
    }
}
BENCHMARK(BM_SelectionSheetRepaintFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runWidgetBenchmarks(argc, argv);
}
