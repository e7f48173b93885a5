#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/list_row_layout.h"
#include "vantor_ui/lists/row_separator.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

ListRowChildren rowOf(double titleHeight, std::optional<double> subtitleHeight = {},
                      std::optional<QSizeF> leading = {}, std::optional<QSizeF> trailing = {})
{
    ListRowChildren c;
    c.title = [titleHeight](double) { return ListRowText{titleHeight, titleHeight * 0.8}; };
    if (subtitleHeight)
        c.subtitle = [h = *subtitleHeight](double) { return ListRowText{h, h * 0.8}; };
    if (leading)
        c.leading = [s = *leading](const BoxConstraints&) { return s; };
    if (trailing)
        c.trailing = [s = *trailing](const BoxConstraints&) { return s; };
    return c;
}

const BoxConstraints kWidth300{0, 300, 0, std::numeric_limits<double>::infinity()};

TEST(ListRowLayoutTest, HeightsByCase)
{
    struct Case {
        const char* name;
        ListRowMetrics metrics;
        ListRowChildren children;
        double height;
    };
    ListRowMetrics padded = ListRowMetrics::grouped();
    padded.padding = {16, 4, 16, 4};
    ListRowMetrics tall = ListRowMetrics::grouped();
    tall.minHeight = 72;
    const std::vector<Case> cases{
        {"one line of 20 fills the minimum", padded, rowOf(20), 56 + 8},
        {"one line of 40 grows to the title plus the padding", padded, rowOf(40), 60 + 8},
        {"two lines that fit keep the minimum", tall, rowOf(20, 18), 72},
        {"two lines past the 56 minimum grow", ListRowMetrics::grouped(), rowOf(20, 18), 2 * 10 + 38},
        {"two lines that do not fit grow", ListRowMetrics::grouped(), rowOf(30, 30), 2 * 10 + 60},
        {"a record row has no minimum", ListRowMetrics::record(), rowOf(20, 18), 10 + 20 + 18 + 12},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(computeListRow(c.metrics, kWidth300, c.children).size.height(), c.height) << c.name;
}

TEST(ListRowLayoutTest, SidesKeepClearOfTheSafeArea)
{
    const struct {
        QMarginsF padding;
        QMarginsF safe;
        QMarginsF expected;
    } cases[] = {
        {{16, 0, 16, 0}, {}, {16, 0, 16, 0}},
        {{16, 4, 16, 4}, {44, 20, 0, 34}, {44, 4, 16, 4}}, // only the sides follow the insets
        {{16, 0, 16, 0}, {0, 0, 60, 0}, {16, 0, 60, 0}},
        {{8, -2, 8, -3}, {}, {8, 0, 8, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listRowPadding(c.padding, c.safe), c.expected);
}

TEST(ListRowLayoutTest, SlotsAndTextColumn)
{
    const ListRowMetrics m = ListRowMetrics::grouped();
    // A leading element narrower than 24 still moves the text by 24 + the gap.
    auto g = computeListRow(m, kWidth300, rowOf(20, {}, QSizeF(16, 16)));
    EXPECT_DOUBLE_EQ(g.title.left(), 16 + 24 + 16);
    // Without leading the text starts at the padding; a narrow trailing element takes 32.
    g = computeListRow(m, kWidth300, rowOf(20, {}, {}, QSizeF(10, 10)));
    EXPECT_DOUBLE_EQ(g.title.left(), 16);
    EXPECT_DOUBLE_EQ(g.textWidth, 300 - 32 - 32);
    EXPECT_DOUBLE_EQ(g.trailing->right(), 300 - 16);
    EXPECT_DOUBLE_EQ(g.trailing->top(), (56 - 10) / 2.0);
    // Two-line rows that fit put the baselines 32 and 52 below the content top.
    ListRowMetrics tall = m;
    tall.minHeight = 72;
    g = computeListRow(tall, kWidth300, rowOf(20, 18));
    EXPECT_DOUBLE_EQ(g.baseline, 32);
    EXPECT_DOUBLE_EQ(g.subtitle->top() + 18 * 0.8, 52);
    // Right to left: leading at the right edge, trailing at the left, text after the allowance.
    ListRowMetrics rtl = m;
    rtl.direction = TextDirection::rtl;
    g = computeListRow(rtl, kWidth300, rowOf(20, {}, QSizeF(30, 30), QSizeF(40, 20)));
    EXPECT_DOUBLE_EQ(g.leading->right(), 300 - 16);
    EXPECT_DOUBLE_EQ(g.trailing->left(), 16);
    EXPECT_DOUBLE_EQ(g.title.left(), 16 + 56);
    // Top alignment puts the side slots at the minimum padding in a tall row.
    ListRowMetrics top = m;
    top.alignment = ListRowAlignment::top;
    g = computeListRow(top, kWidth300, rowOf(80, {}, QSizeF(24, 24)));
    EXPECT_DOUBLE_EQ(g.leading->top(), 10);
}

TEST(ItemPositionTest, PlacesAndCorners)
{
    EXPECT_EQ(itemPositionInGroup(1, 0), ItemPosition::startAndEnd);
    EXPECT_EQ(itemPositionInGroup(3, 0), ItemPosition::start);
    EXPECT_EQ(itemPositionInGroup(3, 1), ItemPosition::middle);
    EXPECT_EQ(itemPositionInGroup(3, 2), ItemPosition::end);
    EXPECT_EQ(listItemRadiusOf(ItemPosition::startAndEnd), AppRadius::all(24));
    EXPECT_EQ(listItemRadiusOf(ItemPosition::start), AppRadius::vertical(24, 0));
    EXPECT_EQ(listItemRadiusOf(ItemPosition::end), AppRadius::vertical(0, 24));
    EXPECT_EQ(listItemRadiusOf(std::nullopt), AppRadius{});
    // In a block of three the first two draw lines; the last and a drag copy do not.
    EXPECT_TRUE(isSeparatedAt(ItemPosition::start));
    EXPECT_TRUE(isSeparatedAt(ItemPosition::middle));
    EXPECT_FALSE(isSeparatedAt(ItemPosition::end));
    EXPECT_FALSE(isSeparatedAt(ItemPosition::startAndEnd));
    EXPECT_FALSE(isSeparatedAt(ItemPosition::middle, true));
    EXPECT_TRUE(isSeparatedAt(std::nullopt));
}

TEST(RowSeparatorTest, ThicknessAndPlaceOnDevicePixels)
{
    EXPECT_DOUBLE_EQ(RowSeparator::thicknessFor(1), 1.0);
    EXPECT_DOUBLE_EQ(RowSeparator::thicknessFor(2), 1.0);
    EXPECT_DOUBLE_EQ(RowSeparator::thicknessFor(3), 2.0 / 3.0);
    // The bottom edge at 100.3 logical pixels on a 2x screen passes a device pixel by 0.6.
    EXPECT_NEAR(RowSeparator::overhangOf(100.3, 2), 0.6, 1e-9);
    const QRectF line = RowSeparator::lineRect(QSizeF(300, 56), 56.0, TextDirection::ltr, 100.3, 2);
    EXPECT_DOUBLE_EQ(line.left(), 56);
    EXPECT_DOUBLE_EQ(line.right(), 300 - 14);
    EXPECT_NEAR(line.bottom(), 56 - 0.3, 1e-9);
    EXPECT_NEAR((100.3 - 56 + line.bottom()) * 2, std::round((100.3 - 56 + line.bottom()) * 2), 1e-9);
    // Without a start marker from 0; right to left from 14 to the title's end.
    EXPECT_DOUBLE_EQ(RowSeparator::lineRect(QSizeF(300, 56), std::nullopt, TextDirection::ltr, 56, 1).left(), 0);
    const QRectF rtl = RowSeparator::lineRect(QSizeF(300, 56), 244.0, TextDirection::rtl, 56, 1);
    EXPECT_DOUBLE_EQ(rtl.left(), 14);
    EXPECT_DOUBLE_EQ(rtl.right(), 244);
}

TEST(RowSeparatorTest, HiddenBesideHighlightedRows)
{
    EXPECT_TRUE(RowSeparator::isDrawn(true, false, false));
    EXPECT_FALSE(RowSeparator::isDrawn(true, true, false));
    EXPECT_FALSE(RowSeparator::isDrawn(true, false, true));
    EXPECT_FALSE(RowSeparator::isDrawn(false, false, false));
    // Focus hides the line only when it came by keyboard.
    EXPECT_TRUE(RowSeparator::isHighlighted(false, false, true, true));
    EXPECT_FALSE(RowSeparator::isHighlighted(false, false, true, false));
    EXPECT_TRUE(RowSeparator::isHighlighted(true, false, false, false));
    EXPECT_TRUE(RowSeparator::isHighlighted(false, true, false, false));
}

} // namespace
} // namespace vantor_ui
