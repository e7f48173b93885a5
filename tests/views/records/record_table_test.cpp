#include "views/records/record_feed_index.h"
#include "views/records/record_painter.h"
#include "views/records/record_table.h"

#include <gtest/gtest.h>

using namespace kolven::views::records;

namespace {

struct Row {
    QString id;
    qint64 time = 0;
    QString name;
};
using Rows = std::shared_ptr<const std::vector<Row>>;

std::vector<RecordColumn<Row>> columns()
{
    RecordColumn<Row> time;
    time.column = {.id = "time", .title = "Time", .width = 80.0};
    time.descendingFirst = true;
    time.sortKey = [](const Row& r) { return SortKey(r.time); };
    time.cell = [](const Row& r) { return cellText(QString::number(r.time)); };
    RecordColumn<Row> name;
    name.column = {.id = "name", .title = "Name", .weight = 1};
    name.cell = [](const Row& r) { return cellText(r.name); };
    return {time, name};
}

QStringList ids(const Rows& rows)
{
    QStringList out;
    for (const auto& r : *rows)
        out << r.id;
    return out;
}

} // namespace

TEST(RecordSort, HeaderTapsCycleFirstDirectionOtherThenNone)
{
    const auto cols = columns();
    auto s = nextRecordSort<Row>(std::nullopt, cols[0]);
    EXPECT_EQ(s, (RecordSort{"time", true}));
    s = nextRecordSort(s, cols[0]);
    EXPECT_EQ(s, (RecordSort{"time", false}));
    EXPECT_FALSE(nextRecordSort(s, cols[0]));
    EXPECT_EQ(nextRecordSort<Row>(RecordSort{"time", true}, cols[1]), (RecordSort{"name", false}));
}

TEST(RecordSorter, StableWithTheNewestFirstAmongEqualsOfAReversedFeed)
{
    const auto cols = columns();
    auto rows = std::make_shared<const std::vector<Row>>(
        std::vector<Row>{{"a", 2, "x"}, {"b", 1, "x"}, {"c", 2, "x"}, {"d", 3, "x"}});
    RecordSorter<Row> sorter;
    EXPECT_EQ(ids(sorter.sort(rows, cols, RecordSort{"time", true})), (QStringList{"d", "a", "c", "b"}));
    // Shown bottom-up, the last row is on top: d, then the newer of the two 2s (c), then a.
    const auto reversed = sorter.sort(rows, cols, RecordSort{"time", true}, true);
    EXPECT_EQ(ids(reversed), (QStringList{"b", "a", "c", "d"}));
    EXPECT_EQ(sorter.sort(rows, cols, RecordSort{"time", true}, true), reversed) << "same list and sort reuse the result";
    EXPECT_EQ(sorter.sort(rows, cols, RecordSort{"name", false}), rows) << "a column without a sort key keeps the order";
    EXPECT_EQ(sorter.sort(rows, cols, std::nullopt), rows);
}

TEST(RecordTable, TableFromSevenHundredTwentyAndScaledRowHeights)
{
    const auto cols = columns();
    EXPECT_FALSE(buildRecordTable(cols, {}, 719, 1.0));
    const auto table = buildRecordTable(cols, {}, 720, 1.0);
    ASSERT_TRUE(table);
    EXPECT_DOUBLE_EQ(table->widths[0], 80);
    EXPECT_DOUBLE_EQ(table->widths[1], 720 - 16 - 80);
    EXPECT_DOUBLE_EQ(recordRowHeight(1.5), 46);
    EXPECT_DOUBLE_EQ(recordHeaderHeight(1.5), 40);
}

TEST(RecordFeedIndex, RowsKeepTheirStripeWhileTheHeadFallsOff)
{
    RecordFeedIndex<QString> index;
    QStringList list{"a", "b", "c", "d"};
    const auto keyAt = [&](int i) { return list[i]; };
    QStringList old;
    const auto oldIndexOf = [&](const QString& k) -> std::optional<int> {
        const auto i = old.indexOf(k);
        return i < 0 ? std::nullopt : std::optional<int>(int(i));
    };
    index.setList(int(list.size()), keyAt, oldIndexOf);
    const bool cStriped = index.built(2);
    index.built(3);

    // Appending keeps everything.
    old = list;
    list << "e";
    index.setList(int(list.size()), keyAt, oldIndexOf);
    EXPECT_EQ(index.shift(), 0);
    EXPECT_EQ(index.striped(2), cStriped);

    // The two oldest fall off: c moves to index 0 and keeps its stripe; a is gone.
    old = list;
    list = {"c", "d", "e", "f"};
    index.setList(int(list.size()), keyAt, oldIndexOf);
    EXPECT_EQ(index.shift(), 2);
    EXPECT_EQ(index.striped(0), cStriped);
    EXPECT_EQ(index.indexOf("d"), 1);
    EXPECT_FALSE(index.indexOf("a"));
    EXPECT_EQ(index.indexOf("f"), 3);

    // A list that starts with something new, or an empty one, starts the stripes afresh.
    old = list;
    list = {"x", "y"};
    index.setList(int(list.size()), keyAt, oldIndexOf);
    EXPECT_FALSE(index.striped(0));
    old = list;
    list = {};
    index.setList(0, keyAt, oldIndexOf);
    EXPECT_EQ(index.parity(), 0);
}

// A chip shows whole or not at all (a cut chip reads as an empty stub); text is cut to fit.
TEST(RecordRowPainter, ChipShownWholeOrNotAtAll)
{
    const RecordRowPainter painter(nullptr);
    const QFont font;
    const RecordCell cell{{QStringLiteral("Cache"), CellRole::chip}, {QStringLiteral("MITM"), CellRole::chip}};
    const auto whole = painter.layoutCell(cell, QRectF(0, 0, 1000, 20), font, false);
    ASSERT_EQ(whole.size(), 2u);
    const double secondMiddle = whole[1].rect.center().x();
    // A box that ends inside the second chip: it goes, the first keeps its full width.
    const auto cut = painter.layoutCell(cell, QRectF(0, 0, secondMiddle, 20), font, false);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_DOUBLE_EQ(cut[0].rect.width(), whole[0].rect.width());
    // Text ending in the same place is cut to the box instead.
    const RecordCell text{{QStringLiteral("Cache"), CellRole::chip}, {QStringLiteral("142.250.39.14"), CellRole::normal}};
    const auto wholeText = painter.layoutCell(text, QRectF(0, 0, 1000, 20), font, false);
    const double textMiddle = wholeText[1].rect.center().x();
    const auto cutText = painter.layoutCell(text, QRectF(0, 0, textMiddle, 20), font, false);
    ASSERT_EQ(cutText.size(), 2u);
    EXPECT_DOUBLE_EQ(cutText[1].rect.right(), textMiddle);
}

// A route's arrow goes with the proxy it points to: where the last chip has no room, the arrow
// before it goes too, and an arrow cut by the box is not shown either.
TEST(RecordRowPainter, JoinerGoesWithThePartItPointsTo)
{
    const RecordRowPainter painter(nullptr);
    const QFont font;
    const RecordCell route{{QStringLiteral("Match"), CellRole::normal},
                           {QStringLiteral(" → "), CellRole::joiner},
                           {QStringLiteral("Proxy"), CellRole::chip},
                           {QStringLiteral(" → "), CellRole::joiner},
                           {QStringLiteral("Tokyo 01"), CellRole::chip}};
    const auto whole = painter.layoutCell(route, QRectF(0, 0, 1000, 20), font, false);
    ASSERT_EQ(whole.size(), 5u);
    const auto partsIn = [&](double right) {
        std::vector<int> parts;
        for (const PartBox& b : painter.layoutCell(route, QRectF(0, 0, right, 20), font, false))
            parts.push_back(b.part);
        return parts;
    };
    EXPECT_EQ(partsIn(whole[4].rect.center().x()), (std::vector<int>{0, 1, 2})) << "the last chip has no room";
    EXPECT_EQ(partsIn(whole[3].rect.center().x()), (std::vector<int>{0, 1, 2})) << "the arrow itself is cut";
    EXPECT_EQ(partsIn(whole[2].rect.center().x()), (std::vector<int>{0})) << "no proxy fits after the rule";
    EXPECT_EQ(partsIn(whole[4].rect.right()), (std::vector<int>{0, 1, 2, 3, 4}));
}
