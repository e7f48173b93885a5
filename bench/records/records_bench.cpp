// The record screens on the UI thread: 6000 recent requests through filter, sort and grouping
// into the table, and the live connections' poll (ranking and list update) with 1% changing.
#include "support/widget_bench_main.h"

#include "models/tracker_info.h"
#include "platform/reactive/provider_container.h"
#include "views/records/record_table_frame.h"
#include "views/records/requests_view.h"
#include "views/records/tracker_info_columns.h"
#include "views/records/tracker_info_list_controller.h"
#include "views/records/tracker_info_views.h"
#include "views/records/tracker_speed_ranker.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/theme/theme_data.h"

#include <QApplication>

#include <random>

namespace {

using namespace kolven;
using models::TrackerInfo;

std::vector<TrackerInfo> makeRecords(int n)
{
    std::mt19937 rng(7);
    static const char* hosts[] = {"www.youtube.com", "i.ytimg.com", "gateway.icloud.com", "api.github.com",
                                  "cdn.discordapp.com", "fonts.gstatic.com", "example.org", "mtalk.google.com"};
    static const char* procs[] = {"Safari", "Chrome", "curl", "Telegram", "Music"};
    static const char* rules[] = {"DomainSuffix", "GeoIP", "Match", "RuleSet"};
    std::vector<TrackerInfo> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        TrackerInfo t;
        t.id = QStringLiteral("c%1").arg(i);
        t.upload = rng() % 100000;
        t.download = rng() % 10000000;
        t.start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(i) * 1000);
        t.metadata.host = QString::fromLatin1(hosts[rng() % 8]);
        t.metadata.network = (rng() % 4) ? QStringLiteral("tcp") : QStringLiteral("udp");
        t.metadata.process = QString::fromLatin1(procs[rng() % 5]);
        t.metadata.destinationPort = QStringLiteral("443");
        t.rule = QString::fromLatin1(rules[rng() % 4]);
        t.chains = {QStringLiteral("HK %1").arg(rng() % 6), QStringLiteral("Proxy")};
        out.push_back(std::move(t));
    }
    return out;
}

struct Window {
    reactive::ProviderContainer container;
    views::records::RecordTableFrame<TrackerInfo>* frame = nullptr;
    std::unique_ptr<vantor_ui::VantorApp> app;

    Window(bool live)
    {
        views::records::RecordRowsLook<TrackerInfo> look;
        look.keyOf = [](const TrackerInfo& t) { return t.id; };
        look.cardOf = [live](const TrackerInfo& t) { return views::records::trackerInfoCard(t, live, QDateTime::currentDateTime()); };
        frame = new views::records::RecordTableFrame<TrackerInfo>(
            &container, live ? QStringLiteral("connections") : QStringLiteral("requests"), !live,
            [live](double w) { return kolven::views::records::trackerInfoColumns(nullptr, live, w); }, look);
        vantor_ui::VantorAppOptions o;
        o.home = frame;
        o.theme = vantor_ui::ThemeData::create();
        app = std::make_unique<vantor_ui::VantorApp>(std::move(o));
        app->resize(1280, 800);
        app->show();
        QApplication::processEvents();
    }
};

// One refresh of the recent feed: a new ring snapshot filtered, offered, sorted by download,
// grouped by host (or not) and laid into the table.
void BM_RecentTableRefresh(benchmark::State& state)
{
    const bool grouped = state.range(0) != 0;
    const bool filtered = state.range(1) != 0;
    Window w(false);
    auto filters = std::make_unique<views::records::RecordFilterController<TrackerInfo>>(models::trackerInfoFacets(),
                                                                               models::trackerInfoGroupers());
    if (grouped)
        filters->setGrouping(models::RecordGrouping::host);
    if (filtered)
        filters->add({models::RecordFacetKind::network, QStringLiteral("tcp")});
    const auto base = makeRecords(6000);
    w.frame->sortBy(QStringLiteral("download"));
    for (auto _ : state) {
        // Every refresh brings a new list object, as the throttled ring snapshot does.
        auto list = std::make_shared<const std::vector<TrackerInfo>>(base);
        filters->offer(*list);
        const auto shown = filters->apply(list);
        w.frame->setRecords(shown, filters->groupsOf(*shown, true));
    }
    state.counters["records"] = 6000;
}
BENCHMARK(BM_RecentTableRefresh)->Args({0, 0})->Args({0, 1})->Args({1, 1})->ArgNames({"grouped", "filtered"})
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 1% of the connections moved data since the last poll.
void nudgeTraffic(std::vector<TrackerInfo>& connections, std::mt19937& rng)
{
    for (std::size_t i = 0; i < connections.size() / 100; ++i)
        connections[rng() % connections.size()].download += 4096 + rng() % 100000;
}

// One poll of the live feed as the UI thread sees it: 2000 connections, decoded, ranked and
// their filter options worked out on a worker (untimed here, see below), then merged into the
// list state, offered and laid into the table; 1% change per poll.
void BM_LivePoll(benchmark::State& state)
{
    Window w(true);
    views::records::TrackerSpeedRanker ranker;
    views::records::TrackerInfoListController controller;
    auto filters = std::make_unique<views::records::RecordFilterController<TrackerInfo>>(models::trackerInfoFacets(),
                                                                               models::trackerInfoGroupers());
    auto connections = makeRecords(2000);
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
    std::mt19937 rng(3);
    for (auto _ : state) {
        state.PauseTiming();
        nudgeTraffic(connections, rng);
        now = now.addSecs(1);
        const auto ranked = ranker.rank(connections, now);
        auto offered = views::records::recordOfferedOptions(filters->facets(), filters->state().filters, *ranked);
        state.ResumeTiming();
        controller.setTrackerInfos(ranked);
        filters->offerOptions(std::move(offered));
        w.frame->setRecords(filters->apply(controller.value().list()));
    }
    state.counters["connections"] = 2000;
}
BENCHMARK(BM_LivePoll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The worker's share of a poll: decoding the answer, ranking the connections by speed and
// working out the filter options they offer.
void BM_LivePollWorker(benchmark::State& state)
{
    auto connections = makeRecords(2000);
    views::records::TrackerSpeedRanker ranker;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
    std::mt19937 rng(3);
    for (auto _ : state) {
        state.PauseTiming();
        nudgeTraffic(connections, rng);
        nlohmann::ordered_json arr = nlohmann::ordered_json::array();
        for (const auto& t : connections)
            arr.push_back(t.toJson());
        const nlohmann::ordered_json answer{{"connections", arr}};
        now = now.addSecs(1);
        state.ResumeTiming();
        const auto ranked = ranker.rank(views::records::decodeConnectionList(answer), now);
        benchmark::DoNotOptimize(views::records::recordOfferedOptions(models::trackerInfoFacets(), {}, *ranked));
    }
    state.counters["connections"] = 2000;
}
BENCHMARK(BM_LivePollWorker)->Unit(benchmark::kMillisecond);

// Decoding one connection list answer, the part that runs on a worker.
void BM_DecodeConnectionList(benchmark::State& state)
{
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& t : makeRecords(2000))
        arr.push_back(t.toJson());
    const nlohmann::ordered_json answer{{"connections", arr}};
    for (auto _ : state)
        benchmark::DoNotOptimize(views::records::decodeConnectionList(answer));
}
BENCHMARK(BM_DecodeConnectionList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runWidgetBenchmarks(argc, argv);
}
