// The proxies screen on a profile of 50,000 proxies in 300 groups, written by the shared
// generator: opening the screen (list and tabs), one scroll frame painted at device pixel ratio
// 2, and a flush of 1000 delay results, with the number of cards it asks to repaint.
#include "support/widget_bench_main.h"

#include "models/group_type.h"
#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "util/yaml_loader.h"
#include "vantor_ui/app/vantor_app.h"
#include "views/proxies/proxies_canvas.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <memory>

using namespace kolven;

namespace {

constexpr int kProxies = 50'000;
constexpr int kGroups = 300;

// The groups as the core would report them for the generated profile.
std::shared_ptr<const std::vector<models::Group>> generatedGroups()
{
    // The lambda runs on the first call only, so the generator's cost is paid once and the
    // benchmarks share one vector that is const from then on.
    static std::shared_ptr<const std::vector<models::Group>> groups = [] {
        QProcess gen;
        gen.start(QStringLiteral("python3"), {QStringLiteral("/work/shared/fixtures/make_large_profile.py"),
                                              QStringLiteral("--proxies"), QString::number(kProxies),
                                              QStringLiteral("--groups"), QString::number(kGroups),
                                              QStringLiteral("--rules"), QStringLiteral("10")});
        gen.waitForFinished(600'000);
        const util::Plain doc = util::loadPlainYaml(gen.readAllStandardOutput());
        // Maps each proxy name to its type, so that resolving a group's members takes a hash
        // lookup instead of a scan over 50,000 proxies.
        QHash<QString, QString> typeOf;
        for (const util::Plain& p : doc[QStringLiteral("proxies")].asList())
            typeOf.insert(p[QStringLiteral("name")].asString(), p[QStringLiteral("type")].asString());
        auto out = std::make_shared<std::vector<models::Group>>();
        for (const util::Plain& g : doc[QStringLiteral("proxy-groups")].asList()) {
            models::Group group;
            group.name = g[QStringLiteral("name")].asString();
            group.type = models::groupTypeParse(g[QStringLiteral("type")].asString());
            group.hidden = false;
            for (const util::Plain& m : g[QStringLiteral("proxies")].asList()) {
                const QString name = m.asString();
                // A member that is not among the proxies, such as another group, is missing from
                // the map and falls back to Selector.
                group.all.push_back(models::Proxy{name, typeOf.value(name, QStringLiteral("Selector")), std::nullopt,
                                                  std::nullopt});
            }
            group.now = group.all.empty() ? std::nullopt : std::optional<QString>(group.all.front().name);
            out->push_back(std::move(group));
        }
        return std::shared_ptr<const std::vector<models::Group>>(std::move(out));
    }();
    return groups;
}

// Holds the provider state a proxies view reads. The profile is overridden with a fixed value,
// while style, view size and groups are set through their notifiers, all before a view is built on
// the container.
struct Screen {
    std::unique_ptr<reactive::ProviderContainer> container;
    std::unique_ptr<vantor_ui::VantorApp> app;

    explicit Screen(models::ProxiesType type, bool unfoldAll)
    {
        auto groups = generatedGroups();
        models::Profile profile = models::Profile::normal(QStringLiteral("Large"));
        profile.id = 1;
        // Needs at least one group, as front() on an empty vector is undefined.
        profile.currentGroupName = groups->front().name;
        if (unfoldAll)
            for (const auto& g : *groups)
                profile.unfoldSet.insert(g.name);
        container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            providers::currentProfileProvider.overrideWithValue(std::optional<models::Profile>(profile))});
        models::ProxiesStyleProps style;
        style.type = type;
        container->read(providers::proxiesStyleSettingProvider.notifier())->setState(style);
        container->read(providers::viewSizeProvider.notifier())->setState(QSizeF(1280, 800));
        container->read(providers::groupsProvider.notifier())->setState(groups);
    }
};

void pumpProxiesFrame()
{
    QApplication::processEvents();
}

void BM_ProxiesScreenOpen(benchmark::State& state)
{
    const auto type = state.range(0) == 0 ? models::ProxiesType::list : models::ProxiesType::tab;
    // Fills the shared groups before the loop; the calls inside Screen then only copy a pointer.
    generatedGroups();
    qint64 worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Screen s(type, true);
        state.ResumeTiming();
        // A second clock beside the library's, because the library reports an average and worst_ms
        // needs the slowest single opening. It covers building the widgets, showing them and
        // painting the first image.
        QElapsedTimer t;
        t.start();
        vantor_ui::VantorAppOptions o;
        o.home = new views::proxies::ProxiesView(*s.container);
        o.theme = vantor_ui::ThemeData::create();
        vantor_ui::VantorApp app(std::move(o));
        app.resize(1280, 800);
        app.show();
        // Twice the logical size in each direction, 2560 by 1600 pixels for a 1280 by 800 window.
        // The ratio set below keeps the painting in logical coordinates.
        QImage image(app.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        app.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        worst = std::max(worst, t.elapsed());
        state.PauseTiming();
        app.hide();
        // The timer has to be running again when the iteration ends, since the library stops it
        // itself after the last one.
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = double(worst);
    state.counters["proxies"] = double(kProxies);
    state.counters["groups"] = double(kGroups);
}
// Argument 0 opens the list and 1 the tabs; worst_ms is the maximum over the five openings.
BENCHMARK(BM_ProxiesScreenOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A list view with every group unfolded, shown and ready to scroll. The member order matters:
// `app` is declared after `screen` and so destroyed first, while the container its view refers to
// still exists.
struct OpenList {
    Screen screen{models::ProxiesType::list, true};
    views::proxies::ProxiesListView* list = nullptr;
    std::unique_ptr<vantor_ui::VantorApp> app;
    OpenList()
    {
        list = new views::proxies::ProxiesListView(*screen.container);
        vantor_ui::VantorAppOptions o;
        o.home = list;
        o.theme = vantor_ui::ThemeData::create();
        app = std::make_unique<vantor_ui::VantorApp>(std::move(o));
        app->resize(1280, 800);
        app->show();
        // Handles the events that show() left pending before a benchmark asks the canvas for its
        // scroll range.
        pumpProxiesFrame();
    }
};

void BM_ProxiesScrollFrame(benchmark::State& state)
{
    OpenList w;
    auto* canvas = w.list->canvas();
    canvas->jumpTo(canvas->maxScrollOffset() / 2);
    // Allocated once outside the loop, so a frame's time holds the jump and the painting only.
    QImage image(w.app->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    double direction = 1;
    for (auto _ : state) {
        // Turns round at either end. With a range of 10,000 the scroll starts at 5,000, passes the
        // end after 136 steps of 37, and the next frame goes back up.
        if (canvas->scrollOffset() >= canvas->maxScrollOffset() || canvas->scrollOffset() <= 0)
            direction = -direction;
        canvas->jumpTo(canvas->scrollOffset() + 37 * direction);
        w.app->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["dpr"] = image.devicePixelRatio();
    state.counters["cards_on_screen"] = double(canvas->visibleCards().size());
}
// To reach the minimum time the library may call the function several times with growing iteration
// counts. Each call builds a new OpenList, but the generated groups are reused.
BENCHMARK(BM_ProxiesScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ProxiesDelayFlush(benchmark::State& state)
{
    OpenList w;
    auto* canvas = w.list->canvas();
    canvas->jumpTo(canvas->maxScrollOffset() / 3);
    const QString url = w.screen.container->read(providers::patchClashConfigProvider).testUrl;
    auto groups = generatedGroups();
    int round = 0;
    int dirty = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // 1000 results, the cards on screen among them.
        std::vector<models::Delay> delays;
        // A visible card's group and proxy numbers index the generated groups, so the canvas must
        // keep their order. The delay rises by one each round, 50 then 51, so no round repeats the
        // values of the one before.
        for (const auto& c : canvas->visibleCards())
            delays.push_back(models::Delay{(*groups)[std::size_t(c.group)].all[std::size_t(c.proxy)].name, url, 50 + round});
        // Fills up to 1000 entries, which may name a proxy more than once. Each group needs at
        // least 20 members for the index i % 20: i = 25 takes member 5 of group 25.
        for (std::size_t i = 0; delays.size() < 1000; ++i)
            delays.push_back(models::Delay{(*groups)[i % groups->size()].all[i % 20].name, url, 50 + round});
        ++round;
        state.ResumeTiming();
        // The timed part is storing the results and one pass of the event loop; building the
        // vector is left out.
        w.screen.container->read(providers::delayDataSourceProvider.notifier())->setDelays(delays);
        pumpProxiesFrame();
        // Read after the events have run; the counter reports the last round's number, not a sum.
        dirty = canvas->lastDirtyCards();
    }
    state.counters["cards_repainted"] = dirty;
    state.counters["cards_on_screen"] = double(canvas->visibleCards().size());
}
BENCHMARK(BM_ProxiesDelayFlush)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runWidgetBenchmarks(argc, argv);
}
