/*
 * Turns a plain AppState record into provider overrides and checks that a container built from
 * them reads back the same values. Data goes one way: the record is filled, buildAppStateOverrides
 * makes the list, the container takes it, and reads or notifiers work on the container from then
 * on. The histories are rings with a fixed capacity whose append gives back a new ring, so a
 * change in the container does not reach the record. Tests that build a container create a
 * FakeScheduler first, so that it outlives the container.
 */
#include "providers/app_state.h"

#include "providers/delay_state.h"
#include "providers/log_state.h"
#include "providers/runtime_state.h"

#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::core::CoreStatus;
using kolven::l10n::PageLabel;
using kolven::models::Log;
using kolven::models::TrackerInfo;
using kolven::models::Traffic;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;

namespace {

// append returns the new ring instead of changing the old one, so the result must be assigned back
// or nothing is added.
template<typename Ring, typename Item>
void fill(Ring& ring, int count, Item item)
{
    for (int i = 0; i < count; ++i)
        ring = ring.append(item);
}

} // namespace

TEST(AppState, FreshRingsKeepTheirCapacitiesAndDropTheOldest)
{
    AppState state;
    TrackerInfo first;
    first.id = "first";
    // One marked entry followed by 2000 blank ones makes 2001 appends to a ring of 2000, so
    // exactly the marked one, the oldest, has to fall out. Index 0 is the oldest entry left.
    state.requests = state.requests.append(first);
    fill(state.requests, 2000, TrackerInfo{});
    EXPECT_EQ(state.requests.size(), 2000u);
    EXPECT_NE(state.requests[0].id, "first");

    // 5001 and 31 are each one more than the capacity, enough to show that the size stops there.
    fill(state.logs, 5001, Log{});
    EXPECT_EQ(state.logs.size(), 5000u);
    fill(state.traffics, 31, Traffic{});
    EXPECT_EQ(state.traffics.size(), 30u);
}

TEST(AppState, OverridesSeedTheTwentyProvidersInOrder)
{
    const auto overrides = buildAppStateOverrides(AppState{});
    // Pointers to the common base let providers of different value types stand in one table. The
    // position matters, as entry i is matched against override i.
    const kolven::reactive::ProviderBase* order[] = {
        &initProvider, &currentPageLabelProvider, &packagesProvider, &sortNumProvider, &viewSizeProvider,
        &sideWidthProvider, &delayDataSourceProvider, &groupsProvider, &systemBrightnessProvider,
        &runTimeProvider, &providersProvider, &localIpProvider, &requestsProvider, &versionProvider,
        &logsProvider, &trafficsProvider, &totalTrafficProvider, &authorizedTunEnableProvider,
        &systemUiOverlayStyleStateProvider, &coreStatusProvider,
    };
    // The loop below runs over the overrides and indexes this table, so differing lengths must end
    // the test first.
    ASSERT_EQ(overrides.size(), std::size(order));
    for (std::size_t i = 0; i < overrides.size(); ++i)
        EXPECT_TRUE(overrides[i].matches(*order[i])) << i;
}

TEST(AppState, SeededValuesReplaceTheBuiltOnes)
{
    FakeScheduler clock;
    {
        // Without overrides the providers give their own defaults, which the seeded container
        // below is compared with. The scope destroys this container before the next is built.
        ProviderContainer unseeded;
        EXPECT_EQ(unseeded.read(coreStatusProvider), CoreStatus::disconnected);
        EXPECT_EQ(unseeded.read(requestsProvider).capacity(), 2000u);
        EXPECT_EQ(unseeded.read(currentPageLabelProvider), PageLabel::dashboard);
    }
    AppState state{
        .pageLabel = PageLabel::proxies,
        .sortNum = 3,
        .viewSize = QSizeF(900, 600),
        .delayMap = {{"http://t", {{"a", 120}}}},
        .brightness = kolven::util::Brightness::light,
        .runTime = 42,
        .version = 14,
    };
    ProviderContainer c(buildAppStateOverrides(state));
    EXPECT_EQ(c.read(currentPageLabelProvider), PageLabel::proxies);
    EXPECT_EQ(c.read(sortNumProvider), 3);
    // The view mode is not among the overrides. It follows from the seeded view size, where 900 by
    // 600 counts as desktop.
    EXPECT_EQ(c.read(viewModeProvider), ViewMode::desktop);
    EXPECT_EQ(c.read(delayDataSourceProvider), state.delayMap);
    EXPECT_EQ(c.read(systemBrightnessProvider), kolven::util::Brightness::light);
    EXPECT_EQ(c.read(runTimeProvider), 42);
    EXPECT_EQ(c.read(versionProvider), 14);
    // The record above does not name a core status, so connecting is AppState's own default. It
    // differs from the provider's disconnected, which shows that unnamed fields are seeded too.
    EXPECT_EQ(c.read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(c.read(authorizedTunEnableProvider), TunAuthorizationState::none);
    EXPECT_EQ(c.read(logsProvider).capacity(), 5000u);
    EXPECT_EQ(c.read(trafficsProvider).capacity(), 30u);
}

TEST(AppState, ARebuiltRingStartsAgainFromItsSeed)
{
    FakeScheduler clock;
    AppState state;
    state.logs = state.logs.append(Log{kolven::models::LogLevel::info, "seeded", {}});
    ProviderContainer c(buildAppStateOverrides(state));
    c.read(logsProvider.notifier())->add(Log{kolven::models::LogLevel::info, "later", {}});
    EXPECT_EQ(c.read(logsProvider).size(), 2u);
    // Invalidating drops the current value and the next read builds the ring anew from the
    // override: two entries become one, and the added one is gone.
    c.invalidate(logsProvider);
    ASSERT_EQ(c.read(logsProvider).size(), 1u);
    EXPECT_EQ(c.read(logsProvider)[0].payload, "seeded");
    EXPECT_EQ(state.logs.size(), 1u); // the record itself is untouched
}
