// The virtual list's costs: the extent manager against naive prefix sums on 100k rows (reveal
// and the correction after a measurement), a list of 50,000 proxy rows (open, and one scroll
// frame as the window system paints it at pixel ratio 2), and a 5000-line log feed that follows
// its end while 100 lines a second arrive. Run: build/bench/vantor_ui_lists_bench
#include "support/widget_bench_main.h"
#include "vantor_ui/lists/decoration_row_painter.h"
#include "vantor_ui/lists/extent_manager.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <numeric>
#include <random>

using namespace vantor_ui;

namespace {

constexpr int kExtentRows = 100'000;
constexpr int kProxyRows = 50'000;
constexpr int kFeedCapacity = 5000;

// ---- extents ----

ExtentManager measuredManager()
{
    ExtentManager m([](std::optional<int>) { return 64.0; });
    m.resize(kExtentRows);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> extent(40, 120);
    for (int i = 0; i < kExtentRows; i += 3)
        m.setExtent(i, extent(rng));
    (void)m.offsetForIndex(1); // builds the tree once
    return m;
}

// Reveal: the offset that centres a random row (a prefix sum in the tree).
void BM_ExtentReveal(benchmark::State& state)
{
    ExtentManager m = measuredManager();
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> index(0, kExtentRows - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.getOffsetToReveal(index(rng), 860));
}
BENCHMARK(BM_ExtentReveal)->Unit(benchmark::kNanosecond);

// A correction: a built row measured anew, then the anchor row's offset and the row at the
// viewport's top looked up again.
void BM_ExtentCorrection(benchmark::State& state)
{
    ExtentManager m = measuredManager();
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> index(0, kExtentRows - 2);
    std::uniform_real_distribution<double> extent(40, 120);
    for (auto _ : state) {
        const int i = index(rng);
        m.setExtent(i, extent(rng));
        const double anchor = m.offsetForIndex(i + 1);
        benchmark::DoNotOptimize(m.indexForOffset(anchor - 10));
    }
}
BENCHMARK(BM_ExtentCorrection)->Unit(benchmark::kNanosecond);

// The same two questions answered by walking a plain vector.
void BM_NaiveReveal(benchmark::State& state)
{
    std::vector<double> v(kExtentRows, 64.0);
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> index(0, kExtentRows - 1);
    for (auto _ : state) {
        const int i = index(rng);
        benchmark::DoNotOptimize(std::accumulate(v.begin(), v.begin() + i, 0.0) - (860 - v[i]) * 0.5);
    }
}
BENCHMARK(BM_NaiveReveal)->Unit(benchmark::kNanosecond);

void BM_NaiveCorrection(benchmark::State& state)
{
    std::vector<double> v(kExtentRows, 64.0);
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> index(0, kExtentRows - 2);
    std::uniform_real_distribution<double> extent(40, 120);
    for (auto _ : state) {
        const int i = index(rng);
        v[i] = extent(rng);
        const double anchor = std::accumulate(v.begin(), v.begin() + i + 1, 0.0);
        double start = 0;
        int at = 0;
        while (at < kExtentRows && start + v[at] <= anchor - 10)
            start += v[at++];
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_NaiveCorrection)->Unit(benchmark::kNanosecond);

// ---- the proxy list ----

struct Proxy {
    QString name;
    QString type;
    int delay;
};

// Painted proxy rows in grouped blocks of 20, as the proxies screen lists them.
class ProxyRows final : public ListDelegate {
public:
    ProxyRows(QWidget* context, int n) : m_painter(context)
    {
        static const char* kinds[] = {"Shadowsocks", "Trojan", "VMess", "Hysteria 2", "VLESS · Reality"};
        static const char* places[] = {"Tokyo", "Singapore", "Frankfurt", "Los Angeles", "Amsterdam", "Seoul"};
        m_proxies.reserve(n);
        for (int i = 0; i < n; ++i)
            m_proxies.push_back({QStringLiteral("%1 %2").arg(QString::fromUtf8(places[i % 6])).arg(i, 5, 10, QLatin1Char('0')),
                                 QString::fromUtf8(kinds[i % 5]), 30 + (i * 37) % 400});
    }
    int count() const override { return static_cast<int>(m_proxies.size()); }
    RowKey keyOf(int index) const override { return m_proxies[index].name; }
    double estimateExtent(std::optional<int>, double) const override { return 64.0; }
    double measure(int index, double width) override { return m_painter.measure(rowOf(index), width); }
    void paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& ctx) override
    {
        m_painter.paint(p, rect, rowOf(index), itemPositionInGroup(20, index % 20), ctx);
    }

private:
    PaintedRow rowOf(int index) const
    {
        const Proxy& x = m_proxies[index];
        return {.title = x.name, .subtitle = x.type, .trailing = QStringLiteral("%1 ms").arg(x.delay)};
    }
    DecorationRowPainter m_painter;
    std::vector<Proxy> m_proxies;
};

struct Window {
    Window()
    {
        Theme::install(&window, ThemeData::create({.brightness = Brightness::dark}));
        MeasureScope::install(&window, std::make_shared<Measure>(&window, 1.0));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new VirtualList();
        list->setPadding({16, 8, 16, 8});
        layout->addWidget(list);
        window.resize(420, 860);
        window.show();
        QApplication::processEvents();
    }
    void frame()
    {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::processEvents();
    }
    QWidget window;
    VirtualList* list;
};

// Open: the delegate over 50,000 rows, the first layout and the first frame on screen.
void BM_ProxyListOpen(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        state.ResumeTiming();
        ProxyRows rows(w->list, kProxyRows);
        w->list->setDelegate(&rows);
        w->frame();
        benchmark::DoNotOptimize(w->list->contentExtent());
        state.PauseTiming();
        w->list->setDelegate(nullptr);
        w.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = kProxyRows;
}
BENCHMARK(BM_ProxyListOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One scroll frame: 37 pixels further, new rows measured, the viewport repainted in the
// window's backing store at pixel ratio 2.
void BM_ProxyListScrollFrame(benchmark::State& state)
{
    Window w;
    ProxyRows rows(w.list, kProxyRows);
    w.list->setDelegate(&rows);
    w.frame();
    w.list->setScrollOffset(w.list->maxScrollOffset() / 2);
    w.frame();
    double direction = 1;
    for (auto _ : state) {
        if (w.list->isAtEnd() || w.list->scrollOffset() <= 0)
            direction = -direction;
        w.list->scrollBy(37 * direction);
        w.frame();
    }
    state.counters["dpr"] = w.window.devicePixelRatioF();
}
BENCHMARK(BM_ProxyListScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same frame painted into an image of pixel ratio 2 (the whole viewport, every row).
void BM_ProxyListScrollPaint(benchmark::State& state)
{
    Window w;
    ProxyRows rows(w.list, kProxyRows);
    w.list->setDelegate(&rows);
    w.frame();
    w.list->setScrollOffset(w.list->maxScrollOffset() / 3);
    QImage image(w.window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    for (auto _ : state) {
        w.list->scrollBy(37);
        w.list->layoutNow();
        image.fill(Qt::transparent);
        w.window.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ProxyListScrollPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- the log feed ----

class FeedRows final : public ListDelegate {
public:
    explicit FeedRows(QWidget* context) : m_painter(context, ListRowMetrics::record()) {}
    int count() const override { return static_cast<int>(m_lines.size()); }
    RowKey keyOf(int index) const override { return QString::number(m_first + index); }
    double estimateExtent(std::optional<int>, double) const override { return 62.0; }
    double measure(int index, double width) override { return m_painter.measure(rowOf(index), width); }
    void paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& ctx) override
    {
        m_painter.paint(p, rect, rowOf(index), std::nullopt, ctx);
    }
    // Appends a line; returns how many old lines were dropped at the front.
    int append(int n)
    {
        static const char* levels[] = {"info", "warning", "debug", "error"};
        m_lines.push_back(QStringLiteral("[TCP] 192.168.1.%1:%2 --> api%3.example.com:443 match DomainSuffix(example.com) "
                                         "using Proxy[Tokyo %4]")
                              .arg(n % 250)
                              .arg(40000 + n % 20000)
                              .arg(n % 17)
                              .arg(n % 40));
        m_levels.push_back(QString::fromUtf8(levels[n % 4]));
        if (static_cast<int>(m_lines.size()) > kFeedCapacity) {
            m_lines.pop_front();
            m_levels.pop_front();
            ++m_first;
            return 1;
        }
        return 0;
    }

private:
    PaintedRow rowOf(int index) const
    {
        return {.title = m_lines[index],
                .subtitle = m_levels[index],
                .trailing = QStringLiteral("12:00:%1").arg(index % 60, 2, 10, QLatin1Char('0')),
                .card = false};
    }
    DecorationRowPainter m_painter;
    std::deque<QString> m_lines;
    std::deque<QString> m_levels;
    int m_first = 0;
};

// 100 new lines (one second's worth) arriving in one or ten batches while the list follows its
// end: the notifications, the layouts and one frame on screen per batch (paint 0: the layouts
// alone, without the frames).
void BM_FeedHundredLines(benchmark::State& state)
{
    Window w;
    FeedRows rows(w.list);
    int n = 0;
    for (; n < kFeedCapacity; ++n)
        rows.append(n);
    w.list->setDelegate(&rows);
    w.list->setAutoFollow(true);
    w.list->setFollowing(true);
    w.frame();
    const int batches = static_cast<int>(state.range(0));
    const bool paint = state.range(1) != 0;
    const int perBatch = 100 / batches;
    for (auto _ : state) {
        for (int batch = 0; batch < batches; ++batch) {
            int dropped = 0;
            for (int k = 0; k < perBatch; ++k)
                dropped += rows.append(n++);
            if (dropped > 0)
                w.list->rowsRemoved(0, dropped);
            w.list->rowsInserted(rows.count() - perBatch, perBatch);
            if (paint)
                w.frame();
            else
                w.list->layoutNow();
        }
    }
    state.counters["lines"] = rows.count();
    state.counters["atEnd"] = w.list->isAtEnd() ? 1 : 0;
}
BENCHMARK(BM_FeedHundredLines)
    ->Args({1, 1})
    ->Args({10, 1})
    ->Args({1, 0})
    ->ArgNames({"batches", "paint"})->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runWidgetBenchmarks(argc, argv);
}
