#include "providers/navigation_state.h"
#include "vantor_ui/runtime/glyph.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::l10n::PageLabel;

namespace {

const vantor_ui::Glyph kHome{"home"};
const vantor_ui::Glyph kGlobe{"globe"};

NavigationItem item(PageLabel label, const vantor_ui::Glyph& glyph = kHome, PageBuilder builder = {})
{
    return NavigationItem{&glyph, label, std::move(builder), std::nullopt,
                          {NavigationItemMode::mobile, NavigationItemMode::desktop}};
}

} // namespace

TEST(NavigationState, CurrentIndexIsTheLastItemOfTheShownPage)
{
    const std::vector<NavigationItem> items{item(PageLabel::dashboard), item(PageLabel::proxies),
                                            item(PageLabel::xboardShop), item(PageLabel::proxies)};
    const struct {
        PageLabel shown;
        std::vector<NavigationItem> items;
        int index;
    } cases[] = {
        {PageLabel::proxies, items, 3},   // two items of the page: the later one
        {PageLabel::xboardShop, items, 2},
        {PageLabel::logs, items, 0},      // no item of the page
        {PageLabel::dashboard, {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NavigationState(c.shown, c.items, ViewMode::desktop, std::nullopt).currentIndex, c.index)
            << int(c.shown) << " of " << c.items.size();
}

TEST(NavigationState, ItemsCompareGlyphsAndBuildersByIdentity)
{
    const PageBuilder build([](QWidget*) -> QWidget* { return nullptr; });
    const PageBuilder sameCode([](QWidget*) -> QWidget* { return nullptr; });
    EXPECT_EQ(item(PageLabel::proxies, kHome, build), item(PageLabel::proxies, kHome, build));
    EXPECT_NE(item(PageLabel::proxies, kHome, build), item(PageLabel::proxies, kHome, sameCode));
    EXPECT_NE(item(PageLabel::proxies, kHome), item(PageLabel::proxies, kGlobe));

    const vantor_ui::Glyph alsoHome{"home"};
    EXPECT_NE(item(PageLabel::proxies, kHome), item(PageLabel::proxies, alsoHome));
    EXPECT_EQ(NavigationItemsState{{item(PageLabel::dashboard, kHome, build)}},
              NavigationItemsState{{item(PageLabel::dashboard, kHome, build)}});
}
