/*
 * Checks which index a navigation state takes as current and when navigation items count as equal.
 * The index cases pass a page and a list of items to NavigationState in desktop mode. The
 * comparison test sets items side by side that differ in one part. Both build their items with one
 * helper, which stores the address of a glyph and not a copy.
 */
#include "providers/navigation_state.h"
#include "vantor_ui/runtime/glyph.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::l10n::PageLabel;

namespace {

// Items point at these glyphs, so they live at namespace scope and outlast every item.
const vantor_ui::Glyph kHome{"home"};
const vantor_ui::Glyph kGlobe{"globe"};

// Both modes are listed, so the desktop state used below doesn't leave the item out.
NavigationItem item(PageLabel label, const vantor_ui::Glyph& glyph = kHome, PageBuilder builder = {})
{
    return NavigationItem{&glyph, label, std::move(builder), std::nullopt,
                          {NavigationItemMode::mobile, NavigationItemMode::desktop}};
}

} // namespace

struct CurrentIndexCase {
    const char* name;
    PageLabel shown;
    std::vector<NavigationItem> items;
    int index;
};

class NavigationCurrentIndex : public ::testing::TestWithParam<CurrentIndexCase> { };

// The current index is the last item of the shown page.
TEST_P(NavigationCurrentIndex, IsTheLastItemOfTheShownPage)
{
    const auto& c = GetParam();
    EXPECT_EQ(NavigationState(c.shown, c.items, ViewMode::desktop, std::nullopt).currentIndex, c.index);
}

// The proxies page sits at 1 and 3, so the expected 3 tells the last match from the first.
std::vector<NavigationItem> navigationFourItems()
{
    return {item(PageLabel::dashboard), item(PageLabel::proxies), item(PageLabel::xboardShop), item(PageLabel::proxies)};
}

// Index 0 also stands for no match and for an empty list, so it doesn't prove that an item exists.
INSTANTIATE_TEST_SUITE_P(Pages, NavigationCurrentIndex,
                         ::testing::Values(CurrentIndexCase{"two items of the page the later one", PageLabel::proxies, navigationFourItems(), 3},
                                           CurrentIndexCase{"one item of the page", PageLabel::xboardShop, navigationFourItems(), 2},
                                           CurrentIndexCase{"no item of the page", PageLabel::logs, navigationFourItems(), 0},
                                           CurrentIndexCase{"no items", PageLabel::dashboard, {}, 0}),
                         kolven::case_tables::CaseName());

TEST(NavigationState, ItemsCompareGlyphsAndBuildersByIdentity)
{
    const PageBuilder build([](QWidget*) -> QWidget* { return nullptr; });
    // Same body as build but created separately, so it must compare unequal, while copies of build
    // stay equal.
    const PageBuilder sameCode([](QWidget*) -> QWidget* { return nullptr; });
    EXPECT_EQ(item(PageLabel::proxies, kHome, build), item(PageLabel::proxies, kHome, build));
    EXPECT_NE(item(PageLabel::proxies, kHome, build), item(PageLabel::proxies, kHome, sameCode));
    EXPECT_NE(item(PageLabel::proxies, kHome), item(PageLabel::proxies, kGlobe));

    // Equal name, different address: the items must differ.
    const vantor_ui::Glyph alsoHome{"home"};
    EXPECT_NE(item(PageLabel::proxies, kHome), item(PageLabel::proxies, alsoHome));
    EXPECT_EQ(NavigationItemsState{{item(PageLabel::dashboard, kHome, build)}},
              NavigationItemsState{{item(PageLabel::dashboard, kHome, build)}});
}
