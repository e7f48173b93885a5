// Frame time of the kit's moving routes at device pixel ratio 2: a card page mid-way through its
// entrance over a page of 120 widgets (the pages are drawn from one snapshot each), and an
// anchored popup morphing out of its anchor into a menu of twelve rows. Each frame moves the
// route's animation and repaints the whole window into an image, as the window system would.
// Run: build/bench/vantor_ui_routes_bench
#include "support/widget_bench_main.h"
#include "vantor_ui/routes/open_container.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/view_scope.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vantor_ui;

namespace {

// A heavy page: a grid of 120 labels.
QWidget* heavyPage(const QString& prefix)
{
    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    auto* grid = new QGridLayout(page);
    for (int i = 0; i < 120; ++i)
        grid->addWidget(new QLabel(QStringLiteral("%1 %2").arg(prefix).arg(i)), i / 3, i % 3);
    return page;
}

struct Window {
    Window()
    {
        Theme::install(&root, ThemeData::create({.brightness = Brightness::light}));
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        ViewScope::install(&root, ViewScopeData{QSizeF(390, 844), true, QSizeF()});
        UiLocalizations::install(&root, std::make_shared<UiLocalizations>());
        root.resize(390, 844);
        navigator = new Navigator(&root);
        navigator->setGeometry(root.rect());
        navigator->addRoute(new HomeRoute([](QWidget*) { return heavyPage(QStringLiteral("Home")); }));
        root.show();
        QApplication::processEvents();
        image = QImage(root.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
    }
    void paint()
    {
        image.fill(Qt::transparent);
        root.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    QWidget root;
    Navigator* navigator;
    QImage image;
};

void BM_CardTransitionFrame(benchmark::State& state)
{
    ManualFrameDriver driver;
    Window w;
    auto* route = new CardPageRoute([](QWidget*) { return heavyPage(QStringLiteral("Detail")); });
    w.navigator->pushRoute(route);
    driver.pump();
    driver.pump();
    int i = 0;
    for (auto _ : state) {
        // A frame of the entrance: the covered page and the card both move.
        route->controller()->setValue(0.2 + 0.6 * ((i++ % 50) / 50.0));
        w.paint();
    }
    state.counters["snapshots"] = route->transition()->snapshotCount();
    state.counters["dpr"] = 2;
}
BENCHMARK(BM_CardTransitionFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The container transform mid-way: a row of the home page grows into a page of 120 widgets. The
// open page and the closed row are drawn from one picture each; the light theme's shadow is on.
void BM_ContainerTransformFrame(benchmark::State& state)
{
    ManualFrameDriver driver;
    Window w;
    auto* home = w.navigator->currentRoute()->page();
    auto* container = new OpenContainer({.radius = 16.0,
                                         .closedBuilder = [](std::function<void()>) -> QWidget* {
                                             return new QLabel(QStringLiteral("Tokyo 01 · IPLC"));
                                         },
                                         .openBuilder = [](std::function<void(std::any)>) -> QWidget* {
                                             return heavyPage(QStringLiteral("Detail"));
                                         }},
                                        home);
    container->setGeometry(16, 320, 358, 72);
    container->show();
    QApplication::processEvents();
    container->open();
    driver.pump();
    driver.pump();
    OpenContainerRoute* route = container->route();
    route->containerTransition()->setDevicePixelRatioForPainting(2.0);
    int i = 0;
    for (auto _ : state) {
        route->controller()->setValue(0.1 + 0.8 * ((i++ % 50) / 50.0));
        w.paint();
    }
    state.counters["open_snapshots"] = route->containerTransition()->openSnapshotCount();
    state.counters["dpr"] = 2;
}
BENCHMARK(BM_ContainerTransformFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PopupMorphFrame(benchmark::State& state)
{
    ManualFrameDriver driver;
    Window w;
    SourceImage source;
    QImage anchorPicture(QSize(88, 88), QImage::Format_ARGB32_Premultiplied);
    anchorPicture.setDevicePixelRatio(2.0);
    anchorPicture.fill(QColor(230, 230, 236));
    source.setImage(anchorPicture);
    AnchoredPopupRoute::Options options;
    options.sourceImage = &source;
    options.sourceColor = Color::fromArgb32(0xFFE6E6EC);
    std::vector<PopupMenuItemRef> items;
    for (int i = 0; i < 12; ++i)
        items.push_back(PopupMenuItem::make({.label = QStringLiteral("Action %1").arg(i), .onPressed = [] {}}));
    auto* route = new AnchoredPopupRoute([] { return std::optional<QRectF>(QRectF(330, 60, 44, 44)); },
                                         QStringLiteral("Close"), [items](QWidget*) { return new PopupMenu(items); },
                                         PopupPlacement::overAnchorEnd, options);
    w.navigator->pushRoute(route);
    driver.pump();
    driver.pump();
    int i = 0;
    for (auto _ : state) {
        route->controller()->setValue(0.1 + 0.7 * ((i++ % 50) / 50.0));
        w.paint();
    }
    state.counters["content_snapshots"] = route->morph()->contentSnapshotCount();
    state.counters["dpr"] = 2;
}
BENCHMARK(BM_PopupMorphFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runWidgetBenchmarks(argc, argv);
}
