/*
 * Checks the arithmetic that turns column declarations into widths, cells and draggable borders,
 * using plain values and no widget. Widths come from the declarations, the widths stored by column
 * id and the room available. A border drag starts from laid-out widths and yields stored widths,
 * the same type the width calculation reads. Cell rectangles and border positions follow from the
 * widths and the text direction.
 */
#include "vantor_ui/lists/table_layout.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

// Both helpers leave needed at its default, so the cases about cut text spell out their columns
// instead.
TableColumn fixedColumn(const char* id, double w) { return {.id = id, .width = w}; }
TableColumn weightedColumn(const char* id, double weight) { return {.id = id, .weight = weight}; }

const std::vector<TableColumn> kThree{fixedColumn("time", 80), weightedColumn("host", 1), weightedColumn("rule", 2)};

TEST(TableColumnWidthsTest, SharesAndScalesByCase)
{
    struct Case {
        const char* name;
        std::vector<TableColumn> columns;
        StoredColumnWidths stored;
        double available;
        std::vector<double> expected;
    };
    // In the first case 380 - 80 = 300 is split 1:2. In the too narrow one 80 + 152 + 48 = 280 is
    // halved to fit 140, so columns can end below 48. The lender that starts at 200 keeps its 150
    // and gives 50, then a quarter of the 150. Where two columns lack width, c starts at 120 and
    // keeps 48 although it needs only 20; the 72 left is split 24 to 48.
    const std::vector<Case> cases{
        {"weights share the remainder", kThree, {}, 380, {80, 100, 200}},
        {"nothing stored: weights share even less than 48 each",
         {fixedColumn("a", 300), weightedColumn("b", 1), weightedColumn("c", 1)}, {}, 320, {300, 10, 10}},
        {"nothing stored: no remainder at all", {fixedColumn("a", 300), weightedColumn("b", 1)}, {}, 200, {300, 0}},
        {"stored widths and room enough: the rest by weight", kThree, {{"host", 120}}, 400, {80, 120, 200}},
        {"stored widths and too narrow: scaled, weighted counted as 48", kThree, {{"host", 152}}, 140,
         {80 * 140.0 / 280, 152 * 140.0 / 280, 48 * 140.0 / 280}},
        {"every column has a width: scaled to fill", kThree, {{"host", 100}, {"rule", 100}}, 560, {160, 200, 200}},
        // A fixed "From" of 72 needing 96 beside a domain with 90 to spare: it gets its 24.
        {"spare width goes to a column that would cut its text",
         {{.id = "from", .width = 72, .needed = 96}, {.id = "domain", .weight = 1, .needed = 110}}, {}, 272, {96, 176}},
        {"a lender keeps what it needs, then a declared column takes up to a quarter of the rest",
         {{.id = "from", .width = 72, .needed = 200}, {.id = "domain", .weight = 1, .needed = 150}}, {}, 272,
         {122 + 37.5, 150 - 37.5}},
        {"lacking columns share the spare by what each lacks",
         {{.id = "a", .width = 50, .needed = 80},
          {.id = "b", .width = 50, .needed = 110},
          {.id = "c", .weight = 1, .needed = 20}},
         {}, 220, {50 + 72 * 30.0 / 90, 50 + 72 * 60.0 / 90, 48}},
        {"a width the user set neither lends nor borrows",
         {{.id = "from", .width = 72, .needed = 96}, {.id = "domain", .weight = 1, .needed = 40}}, {{"from", 72}}, 272,
         {72, 200}},
    };
    for (const auto& c : cases) {
        const auto got = tableColumnWidths(c.columns, c.stored, c.available);
        // Ends the test before the loop can index past a result of the wrong length.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name << " column " << i;
    }
}

TEST(ResizedTableColumnsTest, BorderDragsByCase)
{
    const std::vector<TableColumn> cols{weightedColumn("a", 1), weightedColumn("b", 1), weightedColumn("c", 1)};
    struct Case {
        const char* name;
        std::vector<double> widths;
        StoredColumnWidths stored;
        // Border i lies between columns i and i + 1, so three columns have the borders 0 and 1.
        int border;
        double delta;
        StoredColumnWidths expected;
    };
    // Growing a by 50 takes 20 from b, which then stands at 48, and the other 30 from c. Shrinking
    // a from 60 by 30 yields only 12, and b gains just those 12.
    const std::vector<Case> cases{
        {"growing pushes into the following columns down to 48", {100, 68, 100}, {}, 0, 50,
         {{"a", 150}, {"b", 48}, {"c", 70}}},
        {"growing stops when no column can give more", {100, 48, 48}, {}, 0, 30, {}},
        {"growing the last but one against a last of 48 changes nothing", {100, 100, 48}, {{"x", 7}}, 1, 30,
         {{"x", 7}}},
        {"shrinking stops at 48 and feeds the next column", {60, 100, 100}, {}, 0, -30, {{"a", 48}, {"b", 112}}},
        {"only changed columns are written, earlier entries stay", {200, 100, 100}, {{"c", 100}, {"x", 1}}, 1, -20,
         {{"b", 80}, {"c", 120}, {"x", 1}}},
        {"a border past the last column changes nothing", {100, 100, 100}, {}, 2, 10, {}},
    };
    for (const auto& c : cases) {
        // The whole map is compared, so an entry written for an unchanged column fails just as a
        // lost one does.
        EXPECT_EQ(resizedTableColumns(cols, c.widths, c.stored, c.border, c.delta), c.expected) << c.name;
    }
}

TEST(TableLayoutTest, CellsAndBordersFollowTheTextDirection)
{
    // The widths add up to the 380 passed below. Right to left the first cell starts at 380 - 80 =
    // 300, and the borders stay in column order: 300, then 300 - 100 = 200.
    const std::vector<double> widths{80, 100, 200};
    const auto ltr = tableCellRects(widths, 40, 380, TextDirection::ltr);
    EXPECT_EQ(ltr[0], QRectF(0, 0, 80, 40));
    EXPECT_EQ(ltr[2], QRectF(180, 0, 200, 40));
    const auto rtl = tableCellRects(widths, 40, 380, TextDirection::rtl);
    EXPECT_EQ(rtl[0], QRectF(300, 0, 80, 40));
    EXPECT_EQ(rtl[2], QRectF(0, 0, 200, 40));
    EXPECT_EQ(tableBorderPositions(widths, 380, TextDirection::ltr), (std::vector<double>{80, 180}));
    EXPECT_EQ(tableBorderPositions(widths, 380, TextDirection::rtl), (std::vector<double>{300, 200}));
    // One column has no border to drag.
    EXPECT_TRUE(tableBorderPositions({120}, 120).empty());
    EXPECT_EQ(tableCellContent(QRectF(0, 0, 80, 40), 12), QRectF(12, 0, 56, 40));
}

} // namespace
} // namespace vantor_ui
