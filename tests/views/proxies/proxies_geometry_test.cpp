// The fixed-height arithmetic every scroll target of the proxies views rests on.
#include "views/proxies/proxies_geometry.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::proxies;
using models::ProxiesLayout;
using models::ProxyCardType;

namespace {

// Calls the layout functions with plain numbers, without a widget or container, and spells each
// expected value out as a sum so that a failure shows which term moved. The five line heights all
// differ, so a formula that picks the wrong line gives a wrong total. The later cases build on the
// earlier ones: rows and headers give group offsets, and those give scroll targets.
const ProxiesLineHeights kLines{20, 18, 13, 21, 16};

// Members are named by index, so "G6" is the member at index 6.
models::Group geometryGroup(const QString& name, int proxies)
{
    models::Group g;
    g.name = name;
    for (int i = 0; i < proxies; ++i)
        g.all.push_back(models::Proxy{name + QString::number(i), QStringLiteral("ss"), std::nullopt, std::nullopt});
    return g;
}

} // namespace

TEST(ProxiesGeometry, CardAndHeaderHeightsFollowTheLineHeights)
{
    // The base is 86, which makes a compact card 66, a loose one 105, a loose row 113 with its gap
    // of 8, and the header 61.
    const double base = 2 * 20 + 16 + 18 + 8 + 4;
    EXPECT_DOUBLE_EQ(getItemHeight(ProxyCardType::standard, kLines), base);
    EXPECT_DOUBLE_EQ(getItemHeight(ProxyCardType::compact, kLines), base - 20);
    EXPECT_DOUBLE_EQ(getItemHeight(ProxyCardType::loose, kLines), base + 13 + 6);
    EXPECT_DOUBLE_EQ(getRowExtent(ProxyCardType::loose, kLines), base + 13 + 6 + 8);
    EXPECT_DOUBLE_EQ(listHeaderHeight(kLines), 21 + 20 + 2 + 16 + 2);
}

TEST(ProxiesGeometry, TabColumnsByWidthAndLayout)
{
    // Tight adds a column to the standard count (4 to 5) and loose takes one away (2 to 1). A
    // width of 0 still gives 2 columns.
    struct Case {
        double width;
        ProxiesLayout layout;
        int columns;
    };
    for (const Case& c : {Case{282, ProxiesLayout::standard, 2}, Case{1032, ProxiesLayout::standard, 4},
                          Case{1032, ProxiesLayout::tight, 5}, Case{282, ProxiesLayout::loose, 1},
                          Case{0, ProxiesLayout::standard, 2}})
        EXPECT_EQ(tabColumns(c.width, c.layout), c.columns) << c.width;
}

TEST(ProxiesGeometry, LanesAndColumnsOfTheList)
{
    const ListLayout wide = listLayoutFor(1100, 16, false, ProxiesLayout::standard);
    EXPECT_EQ(wide.lanes, 2);
    EXPECT_DOUBLE_EQ(wide.laneWidth, 506);
    EXPECT_EQ(wide.columns, 3);

    // A lane needs 360 and each further lane a gap of 16: 735 holds one, 736 two and 1112 three.
    // Wider content stays at three, and mobile stays at one.
    struct Case {
        double content; // width minus the side margins
        bool mobile;
        int lanes;
    };
    const double s = 16;
    for (const Case& c : {Case{300, false, 1}, Case{720 + s - 1, false, 1}, Case{720 + s, false, 2},
                          Case{1080 + 2 * s, false, 3}, Case{5000, false, 3}, Case{5000, true, 1}})
        EXPECT_EQ(listLayoutFor(c.content + 32, s, c.mobile, ProxiesLayout::standard).lanes, c.lanes) << c.content;
}

TEST(ProxiesGeometry, GroupOffsetsPerLane)
{
    const double h = 61;
    const double r = 90;
    const double s = 16;
    const std::vector<models::Group> groups{geometryGroup("A", 10), geometryGroup("B", 4), geometryGroup("C", 4),
                                            geometryGroup("D", 4)};
    // Ten members in three columns make four rows, so B starts at 61 + 16 + 360 + 2 = 439. B is
    // folded and adds only its header and gap, which puts C at 516.
    const GroupOffsets one = groupOffsetsFor(groups, {"A"}, 1, 3, h, r, s);
    EXPECT_DOUBLE_EQ(one.offsetOf("A"), 0);
    EXPECT_DOUBLE_EQ(one.offsetOf("B"), h + s + 4 * r + 2);
    EXPECT_DOUBLE_EQ(one.offsetOf("C"), h + s + 4 * r + 2 + h + s);
    EXPECT_DOUBLE_EQ(one.offsetOf("nowhere"), 0);

    // Groups alternate between the lanes, A and C against B and D. B's four members make two rows,
    // so D starts at 61 + 16 + 180 + 2 = 259.
    const GroupOffsets two = groupOffsetsFor(groups, {"A", "B"}, 2, 3, h, r, s);
    EXPECT_DOUBLE_EQ(two.offsetOf("C"), h + s + 4 * r + 2);
    EXPECT_DOUBLE_EQ(two.offsetOf("B"), 0);
    EXPECT_DOUBLE_EQ(two.offsetOf("D"), h + s + 2 * r + 2) << "the second lane ignores groups 0 and 2";
}

TEST(ProxiesGeometry, KeepingAToggledHeaderInView)
{
    // The viewport covers 1000 to 1400. A header at 1500 needs offset 1184, which leaves 24 below
    // it, while one above is aligned with the top. No value means no scrolling.
    struct Case {
        const char* what;
        double start;
        std::optional<double> target;
    };
    // Viewport 400 tall at offset 1000; headers 60 tall.
    for (const Case& c : {Case{"fully visible", 1100, std::nullopt}, Case{"above", 800, 800.0},
                          Case{"cut by the top", 980, 980.0}, Case{"below", 1500, 1500 + 60 - 400 + 24},
                          Case{"cut by the bottom", 1370, 1370 + 60 - 400 + 24}})
        EXPECT_EQ(scrollToMakeVisibleWithPadding(400, c.start + 60, 1000, c.start), c.target) << c.what;
}

TEST(ProxiesGeometry, TheSelectedProxysRow)
{
    const models::Group g = geometryGroup("G", 10);
    // Index 6 in three columns is row 2, so 180. An absent name gives no value, which keeps it
    // apart from row 0.
    EXPECT_EQ(selectedRowOffset(3, g.all, "G6", 90), std::optional<double>(2 * 90));
    EXPECT_EQ(selectedRowOffset(3, g.all, "G2", 90), std::optional<double>(0));
    EXPECT_EQ(selectedRowOffset(3, g.all, "absent", 90), std::nullopt);
}
