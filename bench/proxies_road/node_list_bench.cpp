// The node list filling when the groups of a large subscription arrive: the proxies screen is
// open and empty, the groups built from the core's answer (5,000, 50,000 and 200,000 proxies of
// the shared generator) are published, and the time runs until the next frame is painted. All of
// it runs on the UI thread, so it is also the longest stall. The floor is painting the same frame
// again with nothing changed. What the group refresh does on a worker before it publishes (the
// groups the mode shows) is timed apart.
#include "support/widget_bench_main.h"

#include "proxies_road/proxy_list_answer.h"

#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "vantor_ui/app/vantor_app.h"
#include "views/proxies/proxies_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <map>
#include <memory>

using namespace kolven;

namespace {

bench::BestTimes g_bestMs;

std::shared_ptr<const std::vector<models::Group>> builtGroups(int proxies)
{
    static std::map<int, std::shared_ptr<const std::vector<models::Group>>> built;
    auto& groups = built[proxies];
    if (!groups)
        groups = std::make_shared<const std::vector<models::Group>>(config::buildGroups(bench::groupsState(proxies)));
    return groups;
}

void BM_NodeListPopulate(benchmark::State& state)
{
    const int proxies = int(state.range(0));
    const auto type = state.range(1) == 0 ? models::ProxiesType::list : models::ProxiesType::tab;
    const auto groups = builtGroups(proxies);
    double best = 1e300;
    double bestFloor = 1e300;
    double bestWorker = 1e300;
    double bestUpdate = 1e300;
    double bestPaint = 1e300;
    for (auto _ : state) {
        state.PauseTiming();
        models::Profile profile = models::Profile::normal(QStringLiteral("Large"));
        profile.id = 1;
        profile.currentGroupName = groups->front().name;
        for (const auto& g : *groups)
            profile.unfoldSet.insert(g.name);
        auto container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            providers::currentProfileProvider.overrideWithValue(std::optional<models::Profile>(profile))});
        models::ProxiesStyleProps style;
        style.type = type;
        container->read(providers::proxiesStyleSettingProvider.notifier())->setState(style);
        container->read(providers::viewSizeProvider.notifier())->setState(QSizeF(1280, 800));
        vantor_ui::VantorAppOptions o;
        o.home = new views::proxies::ProxiesView(*container);
        o.theme = vantor_ui::ThemeData::create();
        auto app = std::make_unique<vantor_ui::VantorApp>(std::move(o));
        app->resize(1280, 800);
        // Shown without a window of the platform's: a frame is painted only when rendered, so the
        // first frame and the floor each paint once, whatever the window's update timer does.
        app->setAttribute(Qt::WA_DontShowOnScreen, true);
        app->show();
        QImage image(app->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        QApplication::processEvents();
        app->render(&image);
        // What the mode shows is copied out on a worker before the groups are published, as the
        // group refresh does: timed apart, it does not hold the UI thread.
        QElapsedTimer worker;
        worker.start();
        providers::ShownGroups shown = providers::shownGroupsFor(
            groups, container->read(providers::patchClashConfigProvider).mode, nullptr);
        bestWorker = std::min(bestWorker, double(worker.nsecsElapsed()) / 1e6);
        const models::GroupList source = shown.source;
        providers::rememberShownGroups(std::move(shown));
        state.ResumeTiming();

        QElapsedTimer t;
        t.start();
        container->read(providers::groupsProvider.notifier())->setState(source);
        QApplication::processEvents();
        const double update = double(t.nsecsElapsed()) / 1e6;
        app->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        const double total = double(t.nsecsElapsed()) / 1e6;
        best = std::min(best, total);
        // The app paints in a turn of its own after the state's: the longer of the two is the stall.
        bestUpdate = std::min(bestUpdate, update);
        bestPaint = std::min(bestPaint, total - update);

        state.PauseTiming();
        t.restart();
        QApplication::processEvents();
        app->render(&image);
        bestFloor = std::min(bestFloor, double(t.nsecsElapsed()) / 1e6);
        app.reset();
        container.reset();
        state.ResumeTiming();
    }
    const std::string name = type == models::ProxiesType::list ? "list" : "tabs";
    g_bestMs["node list " + name][proxies] = best;
    g_bestMs["node list " + name + " floor"][proxies] = bestFloor;
    g_bestMs["shown groups, worker"][proxies] = bestWorker;
    g_bestMs["node list " + name + ": state turn"][proxies] = bestUpdate;
    g_bestMs["node list " + name + ": paint turn"][proxies] = bestPaint;
    state.counters["proxies"] = proxies;
}
BENCHMARK(BM_NodeListPopulate)
    ->ArgsProduct({{5'000, 50'000, 200'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    const int rc = kolven::bench::runWidgetBenchmarks(argc, argv);
    bench::printBestTimes(g_bestMs);
    std::printf("target: the whole road under 1 s at 50,000 and 3 s at 200,000, no UI-thread stall over 16 ms\n");
    return rc;
}
