/*
 * Checks values the shell derives from a few sources: the page shown, the tray title, the overlay
 * offset and the brightness. Each test writes a source through its notifier and reads the derived
 * provider back from the same container. The navigation items are installed outside the container,
 * so the fixture sets them before each test and empties them afterwards.
 */
#include "providers/shell_state.h"

#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "vantor_ui/runtime/glyph.h"

#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::l10n::PageLabel;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;

namespace {

const vantor_ui::Glyph kGlyph{"page"};

NavigationItem item(PageLabel label, std::vector<NavigationItemMode> modes)
{
    return NavigationItem{&kGlyph, label, {}, std::nullopt, std::move(modes)};
}

struct ShellState : ::testing::Test {
    FakeScheduler clock;
    ProviderContainer c;
    void SetUp() override
    {
        const std::vector<NavigationItemMode> both{NavigationItemMode::mobile, NavigationItemMode::desktop};
        installNavigationItems({item(PageLabel::dashboard, both), item(PageLabel::proxies, {NavigationItemMode::desktop}),
                                item(PageLabel::xboardShop, both)});
    }
    void TearDown() override { installNavigationItems({}); }
    // Only the width varies between tests; the height stays at 500.
    void width(double w) { c.read(viewSizeProvider.notifier())->setValue(QSizeF(w, 500)); }
};

} // namespace

TEST_F(ShellState, APageTheLayoutDoesNotOfferShowsTheFirstPage)
{
    c.read(currentPageLabelProvider.notifier())->setValue(PageLabel::proxies);
    // The mobile layout reaches up to and including 600, so 600.5 is just past the edge and 600
    // below is just inside it.
    width(600.5);
    NavigationState desktop = c.read(navigationStateProvider);
    EXPECT_EQ(desktop.pageLabel, PageLabel::proxies);
    // The index counts within the items the layout offers: dashboard is 0, proxies is 1.
    EXPECT_EQ(desktop.currentIndex, 1);
    EXPECT_EQ(desktop.viewMode, ViewMode::laptop);

    width(600); // mobile: no proxies page
    NavigationState mobile = c.read(navigationStateProvider);
    EXPECT_EQ(mobile.navigationItems.size(), 2u);
    EXPECT_EQ(mobile.pageLabel, PageLabel::dashboard);
    EXPECT_EQ(mobile.currentIndex, 0);
    EXPECT_EQ(c.read(currentPageLabelProvider), PageLabel::proxies); // the request itself stays

    installNavigationItems({});
    // Installing items does not go through the container, so the list it already computed has to
    // be dropped before the next read can see the empty one.
    c.invalidate(navigationItemsStateProvider);
    EXPECT_EQ(c.read(shownPageLabelProvider), PageLabel::proxies); // no items: the request is shown
}

TEST_F(ShellState, TheTrayTitleCarriesTheNewestSampleOrZero)
{
    // With no sample added yet, the title falls back to a zero Traffic.
    EXPECT_EQ(c.read(trayTitleStateProvider).traffic, kolven::models::Traffic{});
    auto traffics = c.read(trafficsProvider.notifier());
    traffics->addTraffic(kolven::models::Traffic{1, 2});
    traffics->addTraffic(kolven::models::Traffic{3, 4});
    EXPECT_EQ(c.read(trayTitleStateProvider).traffic, (kolven::models::Traffic{3, 4}));
}

TEST_F(ShellState, OverlayOffsetAndBrightness)
{
    // The offset rises from 59 to 87 only when version 11 meets the narrow width; version 10 at
    // 400 and version 11 at 1000 both keep 59.
    const struct {
        int version;
        double width;
        double offset;
    } cases[] = {{10, 400, 59}, {10, 1000, 59}, {11, 400, 87}, {11, 1000, 59}};
    for (const auto& k : cases) {
        c.read(versionProvider.notifier())->setValue(k.version);
        width(k.width);
        EXPECT_EQ(c.read(overlayTopOffsetProvider), k.offset) << k.version << " at " << k.width;
    }

    c.read(systemBrightnessProvider.notifier())->setValue(kolven::util::Brightness::light);
    EXPECT_EQ(c.read(currentBrightnessProvider), kolven::util::Brightness::light); // theme mode system
    c.read(themeSettingProvider.notifier())->update([](kolven::models::ThemeProps t) {
        t.themeMode = kolven::models::ThemeMode::dark;
        return t;
    });
    // The system brightness is still light here, so dark can only come from the theme mode.
    EXPECT_EQ(c.read(currentBrightnessProvider), kolven::util::Brightness::dark);
}
