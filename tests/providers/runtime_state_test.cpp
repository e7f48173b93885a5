/*
 * Checks the state holders the running app shares: bounded rings of requests, DNS queries and
 * traffic, the external provider list, view size and mode, groups, page, locale and download
 * state. Tests write through a notifier, read the value back through its provider, and often count
 * notifications to pin down what counts as a change. Syncing the external providers is the one
 * path here that calls a core, so that test builds its own container around a fake one.
 */
#include "providers/runtime_state.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>

using namespace kolven::providers;
using kolven::models::DnsQuery;
using kolven::models::ExternalProvider;
using kolven::models::TrackerInfo;
using kolven::models::Traffic;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;

namespace {

// Each test gets a new container, so no ring or counter carries over from another. The clock is
// declared first and outlives it.
struct RuntimeState : ::testing::Test {
    FakeScheduler clock;
    ProviderContainer c;
};

TrackerInfo connection(const QString& id, qint64 up = 0, qint64 down = 0)
{
    TrackerInfo t;
    t.id = id;
    t.upload = up;
    t.download = down;
    return t;
}

// Answers "provider.list" with the providers in answer.
struct FakeCore final : kolven::core::CoreHandlerInterface {
    // When set, even "provider.list" fails, as other methods do in either case.
    bool fail = false;
    std::vector<ExternalProvider> answer;
    // The arguments and the timeout are ignored. As this is a coroutine, the exception is stored
    // in the task and reaches the caller when the result is awaited, not at the call.
    QCoro::Task<kolven::core::Json> callCore(kolven::core::CoreMethod method, const kolven::core::Json&,
                                             std::optional<std::chrono::milliseconds>) override
    {
        if (fail || method != kolven::core::CoreMethod::providerList)
            throw std::runtime_error("core_unavailable");
        kolven::core::Json list = kolven::core::Json::array();
        for (const auto& p : answer)
            list.push_back(p.toJson());
        co_return list;
    }
};

// The fixed updateAt keeps the records identical from run to run.
ExternalProvider provider(const QString& name, qint64 count = 0)
{
    ExternalProvider p;
    p.name = name;
    p.count = count;
    p.updateAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    return p;
}

} // namespace

TEST_F(RuntimeState, RingsDropTheOldestBeyondTheirCapacity)
{
    auto requests = c.read(requestsProvider.notifier());
    // The ids run from "0" to "2000", one more than fits, so "0" is dropped. Index 0 is the oldest
    // record left.
    for (int i = 0; i < 2001; ++i)
        requests->add(connection(QString::number(i)));
    EXPECT_EQ(c.read(requestsProvider).size(), 2000u);
    EXPECT_EQ(c.read(requestsProvider)[0].id, "1");

    auto dns = c.read(dnsQueriesProvider.notifier());
    for (int i = 0; i < 3001; ++i)
        dns->add(DnsQuery{});
    EXPECT_EQ(c.read(dnsQueriesProvider).size(), 3000u);

    auto traffics = c.read(trafficsProvider.notifier());
    // Samples 0 to 30 go into 30 places, which leaves 1 to 30.
    for (int i = 0; i < 31; ++i)
        traffics->addTraffic(Traffic{double(i), 0});
    EXPECT_EQ(c.read(trafficsProvider).size(), 30u);
    EXPECT_EQ(c.read(trafficsProvider)[0].up, 1);

    auto held = c.read(trafficsProvider);
    traffics->clear();
    traffics->addTraffic(Traffic{7, 7});
    EXPECT_EQ(c.read(trafficsProvider).size(), 1u);
    EXPECT_EQ(held.size(), 30u); // the earlier ring value is intact
}

TEST_F(RuntimeState, EveryAppendNotifiesAndADetachedNotifierIsIgnored)
{
    int heard = 0;
    auto sub = c.listen(dnsQueriesProvider, [&] { ++heard; });
    auto dns = c.read(dnsQueriesProvider.notifier());
    // The two queries are equal, yet both are heard: an append is a change even when the added
    // value is the same as the last.
    dns->add(DnsQuery{});
    dns->add(DnsQuery{});
    EXPECT_EQ(heard, 2);
    c.invalidate(dnsQueriesProvider); // rebuilt: the old instance is no longer attached
    // dns keeps the old notifier alive after the rebuild. Adding through it must not reach the
    // ring of the new one, which stays empty.
    dns->add(DnsQuery{});
    EXPECT_EQ(c.read(dnsQueriesProvider).size(), 0u);
}

TEST_F(RuntimeState, TrafficUpdatesMergeIntoTheNewestMatchingRecord)
{
    auto requests = c.read(requestsProvider.notifier());
    requests->add(connection("a", 1, 1));
    requests->add(connection("b", 2, 2));
    requests->add(connection("a", 3, 3)); // a second record with the same id
    int heard = 0;
    auto sub = c.listen(requestsProvider, [&] { ++heard; });

    // No record has this id, so nothing changes and listeners are not woken.
    requests->updateTraffic({{"zzz", {10, 10}}});
    EXPECT_EQ(heard, 0);

    // The pair holds download first and upload second, the reverse of connection(). A missing half
    // leaves its field alone: the newest "a" goes to download 50 and keeps upload 3. The unknown
    // id in the same batch is skipped without stopping the rest, and the batch gives one
    // notification.
    requests->updateTraffic({{"a", {50, std::nullopt}}, {"zzz", {9, 9}}});
    EXPECT_EQ(heard, 1);
    const auto ring = c.read(requestsProvider);
    EXPECT_EQ(ring[2].download, 50);
    EXPECT_EQ(ring[2].upload, 3);
    EXPECT_EQ(ring[0].download, 1); // the older "a" stays
    EXPECT_EQ(ring[1].download, 2);
}

TEST_F(RuntimeState, ProvidersAreReplacedByNameOrSyncedFromTheCore)
{
    auto core = std::make_shared<FakeCore>();
    // The override has to be in place when the container is built, so that syncProviders calls the
    // fake core.
    ProviderContainer withCore({coreHandlerProvider.overrideWithValue(core)});
    auto providers = withCore.read(providersProvider.notifier());
    core->answer = {provider("a"), provider("b")};
    kolven::runtime::blockOn(providers->syncProviders());
    // A provider replaces the entry of the same name. An unknown name is not added and an empty
    // optional does nothing, so the list still has two entries.
    providers->setProvider(provider("b", 5));
    providers->setProvider(provider("unknown", 1));
    providers->setProvider(std::nullopt);
    ASSERT_EQ(providers->state().size(), 2u);
    EXPECT_EQ(providers->state()[0].name, "a");
    EXPECT_EQ(providers->state()[1].count, 5);

    core->fail = true;
    // The failure goes on to the caller, and the list from the last good sync is kept.
    EXPECT_THROW(kolven::runtime::blockOn(providers->syncProviders()), std::runtime_error);
    EXPECT_EQ(providers->state().size(), 2u);
}

TEST_F(RuntimeState, ViewModeFollowsTheWidth)
{
    // The upper bounds are inclusive: 600 is still mobile and 840 still laptop. NaN is in no order
    // with either bound, so it ends in desktop, the last choice.
    const std::pair<double, ViewMode> cases[] = {
        {600, ViewMode::mobile}, {600.5, ViewMode::laptop}, {840, ViewMode::laptop},
        {840.5, ViewMode::desktop}, {std::nan(""), ViewMode::desktop},
    };
    auto size = c.read(viewSizeProvider.notifier());
    for (const auto& [width, mode] : cases) {
        size->setValue(QSizeF(width, 400));
        EXPECT_EQ(c.read(viewModeProvider), mode) << width;
    }
    EXPECT_TRUE(c.read(appVisibleProvider));
    EXPECT_FALSE(c.read(safeModeProvider));
}

TEST_F(RuntimeState, FullSetupEmptiesTheRingsAndCounters)
{
    c.read(requestsProvider.notifier())->add(connection("x"));
    c.read(requestCountProvider.notifier())->setValue(4);
    resetRuntimeRings(c);
    EXPECT_EQ(c.read(requestsProvider).size(), 0u);
    // The reset empties the ring but keeps its limit; a ring with another capacity would drop
    // records too early or too late.
    EXPECT_EQ(c.read(requestsProvider).capacity(), 2000u);
    EXPECT_EQ(c.read(requestCountProvider), 0);
}

TEST_F(RuntimeState, GroupsCompareByListIdentity)
{
    int heard = 0;
    auto sub = c.listen(groupsProvider, [&] { ++heard; });
    auto groups = c.read(groupsProvider.notifier());
    EXPECT_TRUE(groups->state()->empty());
    // The same pointer set again is no change. Below, a second empty list has equal contents but
    // another address and is heard, so a list edited in place would go unnoticed.
    groups->setValue(groups->state());
    EXPECT_EQ(heard, 0);
    groups->setValue(std::make_shared<const std::vector<kolven::models::Group>>());
    EXPECT_EQ(heard, 1);
}

TEST_F(RuntimeState, PageLocaleAndDownloadStartEmptyAndHoldWhatTheyAreGiven)
{
    using kolven::l10n::PageLabel;
    auto page = c.read(currentPageLabelProvider.notifier());
    EXPECT_EQ(page->state(), PageLabel::dashboard);
    page->toProfiles();
    EXPECT_EQ(c.read(currentPageLabelProvider), PageLabel::profiles);

    EXPECT_EQ(c.read(loadedLocaleProvider), std::nullopt);
    c.read(loadedLocaleProvider.notifier())->setValue(kolven::l10n::Locale("zh", "CN"));
    EXPECT_EQ(c.read(loadedLocaleProvider)->toString(), "zh_CN");

    EXPECT_EQ(c.read(updateDownloadStateProvider), std::nullopt);
    int heard = 0;
    auto sub = c.listen(updateDownloadStateProvider, [&] { ++heard; });
    auto download = c.read(updateDownloadStateProvider.notifier());
    download->setValue(UpdateDownload{UpdateDownloading{"v2.0.0", 0, 0}});
    // Equal to the value just set, so it is not heard: three settings give two notifications.
    download->setValue(UpdateDownload{UpdateDownloading{"v2.0.0", 0, 0}});
    download->setValue(UpdateDownload{UpdateReady{"v2.0.0", "/tmp/u.pkg", "https://example.org/r"}});
    EXPECT_EQ(heard, 2);
    // The dereference relies on the value set above, as the state starts without one.
    EXPECT_TRUE(std::holds_alternative<UpdateReady>(*c.read(updateDownloadStateProvider)));

    EXPECT_TRUE(c.read(packagesProvider).empty());
    EXPECT_EQ(c.read(systemUiOverlayStyleStateProvider), SystemUiOverlayStyle{});
}
