// Frame time of glass at device pixel ratio 2: a 1280 x 800 window with a navigation dock and
// two floating panes over a list that scrolls by a few pixels every frame. Each frame captures
// what lies beneath the three panes, blurs it, and repaints the whole window into an image, as
// the window system would. The same window without a glass host is the baseline.
// Run: build/bench/vantor_ui_glass_bench
#include "support/widget_bench_main.h"
#include "vantor_ui/glass/glass_host.h"
#include "vantor_ui/glass/glass_pane.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace vantor_ui;

namespace {

// A list of 56-pixel rows with a title, a detail and a coloured badge, scrolled by an offset.
class BenchList final : public QWidget {
public:
    using QWidget::QWidget;
    void scrollTo(int offset)
    {
        m_offset = offset;
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect clip = e->rect();
        p.fillRect(clip, QColor(0xF4, 0xF4, 0xF7));
        constexpr int kRow = 56;
        const int first = (clip.top() + m_offset) / kRow;
        const int last = (clip.bottom() + m_offset) / kRow;
        QFont title = p.font();
        title.setPixelSize(15);
        title.setBold(true);
        QFont detail = p.font();
        detail.setPixelSize(12);
        for (int i = first; i <= last; ++i) {
            const int y = i * kRow - m_offset;
            const QColor badge = QColor::fromHsv((i * 47) % 360, 160, 230);
            p.setPen(Qt::NoPen);
            p.setBrush(badge);
            p.drawRoundedRect(QRectF(24, y + 10, 36, 36), 10, 10);
            p.setPen(QColor(0x20, 0x20, 0x24));
            p.setFont(title);
            p.drawText(QRect(76, y + 8, 600, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Proxy node %1").arg(i));
            p.setPen(QColor(0x70, 0x70, 0x78));
            p.setFont(detail);
            p.drawText(QRect(76, y + 30, 600, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("vmess · %1 ms · relay %2").arg(30 + (i * 13) % 400).arg(i % 7));
            p.fillRect(QRect(76, y + kRow - 1, width() - 76, 1), QColor(0, 0, 0, 20));
        }
    }

private:
    int m_offset = 0;
};

struct GlassWindow {
    explicit GlassWindow(bool glass)
    {
        Theme::install(&root, ThemeData::create({.brightness = Brightness::light}));
        root.resize(1280, 800);
        if (glass) {
            LiquidGlassScope::install(&root, LiquidGlassQuality::ultra);
            host = GlassHost::install(&root);
            host->setDevicePixelRatio(2.0);
        }
        list = new BenchList(&root);
        list->setGeometry(root.rect());
        const ColorScheme s = *ThemeData::defaultScheme(Brightness::light);
        dock = new GlassPane(LiquidGlassStyle::pill(s), &root);
        dock->setGeometry(340, 716, 600, 64);
        card = new GlassPane(LiquidGlassStyle::regular(s), &root);
        card->setBorderRadius(AppRadius::all(24));
        card->setShadows(menuShadows(s));
        card->setGeometry(860, 60, 360, 220);
        menu = new GlassPane(LiquidGlassStyle::menu(s), &root);
        menu->setBorderRadius(AppRadius::all(18));
        menu->setShadows(menuShadows(s));
        menu->setGeometry(700, 320, 260, 300);
        root.show();
        QApplication::processEvents();
        image = QImage(root.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
    }
    void frame(int i)
    {
        list->scrollTo((i * 3) % 4000);
        image.fill(Qt::transparent);
        root.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    QWidget root;
    GlassHost* host = nullptr;
    BenchList* list;
    GlassPane* dock;
    GlassPane* card;
    GlassPane* menu;
    QImage image;
};

void BM_ScrollingListUnderGlass(benchmark::State& state)
{
    GlassWindow w(true);
    int i = 0;
    for (auto _ : state)
        w.frame(i++);
    state.counters["levels"] = w.host->stats().levels;
    state.counters["blurred_bands_per_frame"] =
        benchmark::Counter(w.host->stats().bandsBlurred, benchmark::Counter::kAvgIterations);
    state.counters["dpr"] = 2;
}
BENCHMARK(BM_ScrollingListUnderGlass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Only the capture pass: render beneath the panes, hash, blur and hand the panes their glass.
void BM_CaptureOnly(benchmark::State& state)
{
    GlassWindow w(true);
    int i = 0;
    for (auto _ : state) {
        w.list->scrollTo((i++ * 3) % 4000);
        w.host->capture();
    }
}
BENCHMARK(BM_CaptureOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The glass part of a frame: capture and blur beneath the three panes, then paint the panes
// (glass and shadows) into the window image; the list's own repaint is left out.
void BM_CaptureBlurAndPaint(benchmark::State& state)
{
    GlassWindow w(true);
    int i = 0;
    for (auto _ : state) {
        w.list->scrollTo((i++ * 3) % 4000);
        w.host->capture();
        QPainter p(&w.image);
        for (GlassPane* pane : {w.dock, w.card, w.menu}) {
            p.save();
            p.translate(pane->pos());
            pane->glass().paint(p);
            p.restore();
        }
    }
    benchmark::DoNotOptimize(w.image.constBits());
}
BENCHMARK(BM_CaptureBlurAndPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One pane's paint after a capture: 0 dock, 1 card, 2 menu.
void BM_PanePaint(benchmark::State& state)
{
    GlassWindow w(true);
    w.host->capture();
    GlassPane* pane = std::array<GlassPane*, 3>{w.dock, w.card, w.menu}[state.range(0)];
    QPainter p(&w.image);
    p.translate(pane->pos());
    for (auto _ : state)
        pane->glass().paint(p);
}
BENCHMARK(BM_PanePaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A still frame: nothing beneath changed, so every level is reused.
void BM_StillFrameUnderGlass(benchmark::State& state)
{
    GlassWindow w(true);
    for (auto _ : state)
        w.frame(0);
    state.counters["reused_levels"] = w.host->stats().levelsReused;
}
BENCHMARK(BM_StillFrameUnderGlass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScrollingListWithoutHost(benchmark::State& state)
{
    GlassWindow w(false);
    int i = 0;
    for (auto _ : state)
        w.frame(i++);
}
BENCHMARK(BM_ScrollingListWithoutHost)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runWidgetBenchmarks(argc, argv);
}
