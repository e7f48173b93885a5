/*
 * Checks list widgets while rows enter, leave, fold, get pressed, sorted or resized, with a test
 * clock stepped by hand instead of real waiting. A timed test creates the FakeTime first, then a
 * Stage whose root carries theme and measure, then the widgets under that root. Tests around a
 * VirtualList follow one order: change the content, advance the clock, call layoutNow, and only
 * then read extents and row positions. Motions are checked by bounds halfway and by exact values
 * once they are over, so the easing curve may change without breaking a test.
 */
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/lists/animated_entries.h"
#include "vantor_ui/lists/animated_visibility.h"
#include "vantor_ui/lists/collapsible_groups.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/keyed_animated_list.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/lists/sortable.h"
#include "vantor_ui/lists/table_header.h"
#include "vantor_ui/surfaces/press_machine.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::FakeTime;

// A shown root widget for the widgets under test. It is held by value, so widgets parented to it
// are deleted along with the Stage. Where a test declares FakeTime before the Stage, the widgets
// are destroyed while the clock still exists.
struct Stage {
    Stage()
    {
        Theme::install(&root, ThemeData::create());
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        root.resize(320, 480);
        root.show();
    }
    QWidget root;
};

// The box has no parent, so the caller must hand it to something that takes it over. The fixed
// height gives the motion a known size to work on.
QWidget* fixedBox(int h)
{
    auto* w = new QWidget();
    w->setFixedHeight(h);
    return w;
}

TEST(EntryTransitionsTest, PlaceCountsTrailingRowsAndSkipsLeavingKeys)
{
    FakeTime time;
    EntryTransitions t({}, {});
    // The 1 stands for a row that follows the keys in the same block, so "a" is first but not
    // last. Placed again without it, "a" is alone and takes both ends.
    t.place({"a"}, 1);
    EXPECT_EQ(t.positionOf("a"), ItemPosition::start);
    t.place({"a"});
    EXPECT_EQ(t.positionOf("a"), ItemPosition::startAndEnd);
    // A key that was not placed falls back to middle.
    EXPECT_EQ(t.positionOf("unknown"), ItemPosition::middle);
    // Two of five leave: the other three are placed again at once; the leavers keep theirs.
    t.place({"a", "b", "c", "d", "e"});
    const std::vector<QString> before{"a", "b", "c", "d", "e"};
    const std::vector<QString> after{"a", "c", "e"};
    // The result is the order to show, not the new order: "b" and "d" remain in their old places
    // until their motion ends, so it still equals the five old keys.
    const auto shown = t.sync(before, after, [](const QString& k) { return k; }, std::chrono::milliseconds(300));
    EXPECT_EQ(shown, before);
    // All five shown keys go in, leavers included. "b" and "d" were middle rows among the five and
    // stay so, while "a", "c" and "e" are placed as a block of three.
    t.place(shown);
    EXPECT_EQ(t.positionOf("a"), ItemPosition::start);
    EXPECT_EQ(t.positionOf("c"), ItemPosition::middle);
    EXPECT_EQ(t.positionOf("e"), ItemPosition::end);
    EXPECT_EQ(t.positionOf("b"), ItemPosition::middle);
    EXPECT_EQ(t.positionOf("d"), ItemPosition::middle);
}

TEST(AnimatedEntriesTest, EntriesLeaveAfterTheirMotionAndCanComeBack)
{
    FakeTime time;
    Stage stage;
    auto* entries = new AnimatedEntries(true, &stage.root);
    entries->setGeometry(0, 0, 320, 400);
    auto* a = new DecorationListItem(QStringLiteral("A"));
    auto* b = new DecorationListItem(QStringLiteral("B"));
    auto* c = new DecorationListItem(QStringLiteral("C"));
    // The first call only sets the starting content, which is why no controller exists for "a"
    // afterwards.
    entries->setChildren({{"a", a}, {"b", b}, {"c", c}});
    // Present from the start: no motion, fully shown, placed in the block.
    EXPECT_FALSE(entries->transitions().hasController("a"));
    EXPECT_EQ(a->position(), ItemPosition::start);
    EXPECT_EQ(c->position(), ItemPosition::end);
    // "b" is missing from the new children, yet its key stays among the shown ones and its widget
    // is still in use until the motion is over.
    entries->setChildren({{"a", a}, {"c", c}});
    EXPECT_EQ(entries->shownKeys(), (std::vector<RowKey>{"a", "b", "c"}));
    EXPECT_EQ(b->position(), ItemPosition::middle); // keeps its corners while leaving
    // Half of the 300 ms motion. Only the open range between 0 and 1 is checked, since the exact
    // value depends on the curve.
    time.advance(150);
    EXPECT_GT(entries->sizeFactorOf("b"), 0.0);
    EXPECT_LT(entries->sizeFactorOf("b"), 1.0);
    // Back before the end: it runs forward from where it is and stays.
    auto* b2 = b;
    // The widget handed back is the one that is still leaving, so the same key and the same
    // pointer must be accepted in the middle of the motion.
    entries->setChildren({{"a", a}, {"b", b2}, {"c", c}});
    // Longer than a whole run, so the size factor must have reached exactly 1 and "b" must not be
    // dropped by the earlier removal.
    time.advance(400);
    EXPECT_EQ(entries->shownKeys(), (std::vector<RowKey>{"a", "b", "c"}));
    EXPECT_DOUBLE_EQ(entries->sizeFactorOf("b"), 1.0);
    // Removed for good: gone after 300 ms.
    entries->setChildren({{"a", a}, {"c", c}});
    time.advance(350);
    EXPECT_EQ(entries->shownKeys(), (std::vector<RowKey>{"a", "c"}));
    EXPECT_EQ(a->position(), ItemPosition::start);
    EXPECT_EQ(c->position(), ItemPosition::end);
}

TEST(SectionTest, EmptySectionsShowNothing)
{
    Stage stage;
    QWidget* empty = generateSection({});
    EXPECT_TRUE(empty->findChildren<QWidget*>().isEmpty());
    // A pointer that is not null and is not dereferenced. Finding nullptr afterwards proves that
    // the call writes the out parameter for an empty section too, instead of leaving the caller's
    // old value.
    AnimatedEntries* entries = reinterpret_cast<AnimatedEntries*>(1);
    // Title and footer are given, but without rows neither of them may appear.
    QWidget* animated = generateAnimatedSection({}, QStringLiteral("Title"), QStringLiteral("Footer"), &entries);
    EXPECT_EQ(entries, nullptr);
    EXPECT_TRUE(animated->findChildren<QWidget*>().isEmpty());
    auto* row = new DecorationListItem(QStringLiteral("Only"));
    // One row is enough to bring the header back. The row is first and last at once, and as no
    // footer is passed there must be no ListFooter.
    QWidget* one = generateAnimatedSection({{"only", row}}, QStringLiteral("Title"), {}, &entries);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(row->position(), ItemPosition::startAndEnd);
    EXPECT_EQ(one->findChildren<ListHeader*>().size(), 1);
    EXPECT_TRUE(one->findChildren<ListFooter*>().isEmpty());
    // These sections were given no parent, so the Stage does not delete them.
    delete empty;
    delete animated;
    delete one;
}

TEST(ListHeaderTest, TrailingIsReplacedAndSettingTheSameOneKeepsIt)
{
    Stage stage;
    auto* header = new ListHeader(QStringLiteral("Title"), &stage.root);
    // QPointer turns null when its label is destroyed, which makes the deletion visible. No event
    // loop runs before the checks, so a replaced label has to be gone by the time setTrailing
    // returns.
    QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
    header->setTrailing(first);
    // Setting the label that is already there must not run the replace path, which would delete
    // the very widget being set.
    header->setTrailing(first);
    // Asserted rather than expected, because the next line dereferences the label.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), header);
    QPointer<QLabel> second = new QLabel(QStringLiteral("second"));
    header->setTrailing(second);
    EXPECT_FALSE(first);
    header->setTrailing(nullptr);
    EXPECT_FALSE(second);
}

TEST(AnimatedVisibilityTest, HidingKeepsTheChildUntilTheMotionEnds)
{
    FakeTime time;
    Stage stage;
    auto* hidden = new AnimatedVisibility(fixedBox(64), false, VisibilityMotion::bottomNavigation, &stage.root);
    // Hiding what started hidden is no change: the child is left out at once, without the clock
    // moving.
    hidden->setShown(false);
    EXPECT_FALSE(hidden->childIncluded());
    auto* shown = new AnimatedVisibility(fixedBox(64), true, VisibilityMotion::bottomNavigation, &stage.root);
    shown->setShown(false);
    // Partway through hiding, the child must still be included, or there would be nothing left to
    // move out.
    time.advance(150);
    EXPECT_TRUE(shown->childIncluded());
    // Shown again halfway: it turns around from where it is, in less than a full run.
    shown->setShown(true);
    // After 150 ms of hiding, 170 ms are enough to return to 1.
    time.advance(170);
    EXPECT_DOUBLE_EQ(shown->value(), 1.0);
    shown->setShown(false);
    // This time hiding is not interrupted, and the child is dropped once the motion has ended.
    time.advance(350);
    EXPECT_FALSE(shown->childIncluded());
}

// A row's data. Only the id serves as its key; the host is the same for all rows built here.
struct Connection {
    QString id;
    QString host;
};

// Estimate and measurement agree on 40, so offsets do not shift when a row is measured and the
// expected positions are plain multiples of 40.
class ConnectionRows final : public KeyedRowDelegate<Connection> {
public:
    double estimateExtent(double) const override { return 40; }
    double measure(const Connection&, double) override { return 40; }
};

TEST(KeyedAnimatedListTest, RowsEnterLeaveAndSettle)
{
    FakeTime time;
    Stage stage;
    auto* list = new VirtualList(&stage.root);
    list->setGeometry(0, 0, 320, 480);
    ConnectionRows rows;
    // The keyed list gets a pointer to the delegate, so rows is declared first and destroyed after
    // it.
    KeyedAnimatedList<Connection> keyed(list, [](const Connection& c) { return c.id; }, &rows);
    auto items = [](std::initializer_list<const char*> ids) {
        // Each call makes a new vector, so two calls count as different lists even with equal ids.
        auto v = std::make_shared<std::vector<Connection>>();
        for (const char* id : ids)
            v->push_back({id, QStringLiteral("host")});
        return std::shared_ptr<const std::vector<Connection>>(v);
    };
    keyed.setItems(items({"a", "b", "c"}));
    list->layoutNow();
    EXPECT_FALSE(keyed.transitioning()); // the first content is there at once
    // Two rows of 40 lie above row 2.
    EXPECT_DOUBLE_EQ(list->rowRect(2)->top(), 80);
    keyed.setItems(items({"a", "c", "d"}));
    list->layoutNow();
    // The merged entries are a, b leaving, c and d entering: the leaver keeps its slot, so there
    // are four entries for three items.
    ASSERT_EQ(keyed.entries().size(), 4u);
    EXPECT_EQ(keyed.entries()[1].phase, EntryPhase::leaving);
    EXPECT_EQ(keyed.entries()[3].phase, EntryPhase::entering);
    time.advance(150);
    list->layoutNow();
    // Index 1 is still "b". Its extent shrinks from 40 towards 0, and the rows below move up with
    // it.
    const double leaving = list->extents().extentAt(1);
    EXPECT_GT(leaving, 0.0);
    EXPECT_LT(leaving, 40.0);
    // Now 350 ms after the change, the leaver is removed from the entries and "d" has settled.
    time.advance(200);
    list->layoutNow();
    ASSERT_EQ(keyed.entries().size(), 3u);
    for (const auto& e : keyed.entries())
        EXPECT_EQ(e.phase, EntryPhase::settled);
    EXPECT_DOUBLE_EQ(list->extents().totalExtent(), 120);
    // The same list object again changes nothing.
    const auto same = items({"x"});
    keyed.setItems(same);
    // Read after the first call with this list, which is a real change. Only the second call, with
    // the same pointer, has to leave the generation alone.
    const int generation = keyed.generation();
    keyed.setItems(same);
    EXPECT_EQ(keyed.generation(), generation);
}

TEST(KeyedAnimatedListTest, SeparatorSitsUnderEveryRowButTheLast)
{
    FakeTime time;
    Stage stage;
    auto* list = new VirtualList(&stage.root);
    list->setGeometry(0, 0, 320, 480);
    ConnectionRows rows;
    KeyedAnimatedList<Connection> keyed(list, [](const Connection& c) { return c.id; }, &rows);
    // The separator counts as part of the extent of the row above it. With two rows the first
    // takes 40 + 8 = 48 and the second 40, which gives 88 in total.
    keyed.setSeparatorExtent(8);
    auto items = [](std::initializer_list<const char*> ids) {
        auto v = std::make_shared<std::vector<Connection>>();
        for (const char* id : ids)
            v->push_back({id, QStringLiteral("host")});
        return std::shared_ptr<const std::vector<Connection>>(v);
    };
    keyed.setItems(items({"a", "b"}));
    list->layoutNow();
    EXPECT_DOUBLE_EQ(list->rowRect(1)->top(), 48);
    EXPECT_DOUBLE_EQ(list->extents().totalExtent(), 40 + 8 + 40);
    // A new last row: the old last gains its separator, the new one has none.
    keyed.setItems(items({"a", "b", "c"}));
    // Once "c" has fully entered, "b" has grown from 40 to 48 and "c" has 40, so the total is 136.
    time.advance(400);
    list->layoutNow();
    EXPECT_DOUBLE_EQ(list->extents().totalExtent(), 3 * 40 + 2 * 8);
    // The last row leaves: the row before it loses its separator.
    keyed.setItems(items({"a", "b"}));
    time.advance(400);
    list->layoutNow();
    EXPECT_DOUBLE_EQ(list->extents().totalExtent(), 40 + 8 + 40);
}

TEST(DecorationListItemTest, PressHidesItsLineAndTheLineAbove)
{
    FakeTime time;
    Stage stage;
    std::vector<DecorationListItem*> items;
    std::vector<QWidget*> rows;
    for (const char* t : {"One", "Two", "Three"}) {
        auto* item = new DecorationListItem(QString::fromUtf8(t));
        item->setOptions({.onTap = [] {}});
        items.push_back(item);
        rows.push_back(item);
    }
    // Grouping the rows also links each one to its successor. The press check below depends on
    // that link, because pressing a row must reach the line of the row above.
    QWidget* section = generateGroup(rows);
    section->setParent(&stage.root);
    section->setGeometry(0, 0, 320, 200);
    section->show();
    // Lets pending show and layout events run, so the geometry read further down is final.
    QApplication::processEvents();
    EXPECT_TRUE(items[0]->lineShown());
    EXPECT_TRUE(items[1]->lineShown());
    EXPECT_FALSE(items[2]->lineShown()); // the last row of the block
    EXPECT_EQ(items[0]->nextRow(), items[1]);
    // The state is set directly, without a mouse event. Row 1 hides its own line and the one drawn
    // by row 0, so no line touches the pressed row on either side.
    items[1]->states()->update(WidgetState::pressed, true);
    EXPECT_FALSE(items[1]->lineShown());
    EXPECT_FALSE(items[0]->lineShown());
    items[1]->states()->update(WidgetState::pressed, false);
    EXPECT_TRUE(items[0]->lineShown());
    // The line starts where the title starts and stops 14 before the far edge.
    const QRectF line = items[0]->lineRect();
    // The title's origin is mapped into the item, because the line is given in the item's
    // coordinates.
    EXPECT_DOUBLE_EQ(line.left(), items[0]->row()->title()->mapTo(items[0], QPoint(0, 0)).x());
    EXPECT_DOUBLE_EQ(line.right(), items[0]->width() - 14);
}

TEST(SortHandleTest, KeyboardGrabAndMoves)
{
    FakeTime time;
    Stage stage;
    auto* list = new VirtualList(&stage.root);
    list->setGeometry(0, 0, 320, 480);
    // Three rows keyed by their index, enough to have a first row that cannot move up and a
    // neighbour to move down to.
    class ThreeRows final : public ListDelegate {
    public:
        int count() const override { return 3; }
        RowKey keyOf(int i) const override { return QString::number(i); }
    } rows;
    list->setDelegate(&rows);
    auto* handle = new SortHandle(0, list->viewport());
    std::vector<std::pair<int, int>> moves;
    QObject::connect(list, &VirtualList::reorderRequested, [&](int from, int to) { moves.emplace_back(from, to); });
    auto key = [&](int k, QEvent::Type type = QEvent::KeyPress) {
        // The event goes straight to the handle, so focus plays no part. Its accepted flag
        // afterwards tells whether the handle consumed the key.
        QKeyEvent e(type, k, Qt::NoModifier);
        QApplication::sendEvent(handle, &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(key(Qt::Key_Escape)); // not grabbed: not consumed
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_TRUE(handle->grabbed());
    EXPECT_TRUE(key(Qt::Key_Up)); // first row: consumed, no move
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Left));
    // Only Down asked for a move, from 0 to 1. The list just reports the request; nothing here
    // reorders the rows.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(handle->grabbed());
}

// Every row is 48 high, so the height of an unfolding body can be compared with a row count.
class TestGroups final : public CollapsibleGroupsDelegate {
public:
    using CollapsibleGroupsDelegate::CollapsibleGroupsDelegate;
    double measureRow(int, int, double, ItemPosition) override { return 48; }
};

TEST(CollapsibleGroupsTest, UnfoldsThroughOneBodyRowThenBuildsTheRows)
{
    FakeTime time;
    Stage stage;
    auto* list = new VirtualList(&stage.root);
    list->setGeometry(0, 0, 320, 480);
    TestGroups groups(list);
    list->setDelegate(&groups);
    groups.setGroups({{"g1", "Direct", 100, {}}, {"g2", "Proxy", 1, {}}});
    list->layoutNow();
    EXPECT_EQ(groups.count(), 2); // both closed
    // While it unfolds, a group adds a single body row in place of its 100 rows, so the count is 3
    // and not 102.
    groups.toggle(0);
    list->layoutNow();
    EXPECT_EQ(groups.count(), 3); // header, unfolding body, header
    time.advance(120);
    list->layoutNow();
    const double mid = list->extents().extentAt(1);
    EXPECT_GT(mid, 0);
    // The upper bound comes from the number of rows unfoldingRows gives for 100 rows in a 480 high
    // viewport, at 48 each.
    EXPECT_LT(mid, UnfoldMotion::unfoldingRows(100, 480) * 48.0);
    // 320 ms after the toggle the body row is replaced by the real rows: one header, 100 rows, one
    // header.
    time.advance(200);
    list->layoutNow();
    EXPECT_EQ(groups.count(), 1 + 100 + 1);
    // Twice quickly: the second toggle turns the fold around and the group ends closed.
    groups.toggle(1);
    time.advance(60);
    groups.toggle(1);
    time.advance(300);
    list->layoutNow();
    EXPECT_FALSE(groups.isOpen("g2"));
    // The body row of the second group is gone again, so the count is back at 102.
    EXPECT_EQ(groups.count(), 102);
    // Not collapsible: every group open.
    groups.setCollapsible(false);
    time.advance(300);
    // The second group now shows its one row as well, which makes 103.
    EXPECT_EQ(groups.count(), 1 + 100 + 1 + 1);
}

TEST(CollapsibleGroupsTest, TabStopsAtHeadersAndEnterOrSpaceToggles)
{
    FakeTime time;
    Stage stage;
    // Qt's focus chain follows the order of creation, so the list has to be created between the
    // two line edits.
    auto* before = new QLineEdit(&stage.root);
    auto* list = new VirtualList(&stage.root);
    auto* after = new QLineEdit(&stage.root);
    list->setGeometry(0, 40, 320, 400);
    // The root is already visible, and children added afterwards stay hidden until shown. A hidden
    // widget cannot take the focus. The casts give the loop's list one common type.
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(list), static_cast<QWidget*>(after)})
        w->show();
    TestGroups groups(list);
    list->setDelegate(&groups);
    groups.setGroups({{"g1", "Direct", 3, {}}, {"g2", "Proxy", 2, {}}});
    // Opened without motion, so the three rows are there without advancing the clock. The headers
    // are then list rows 0 and 4.
    groups.setOpen("g1", true, false);
    list->layoutNow();
    // A widget reports focus only while its window is active.
    QApplication::setActiveWindow(&stage.root);
    before->setFocus(Qt::OtherFocusReason);
    auto tab = [](QWidget* w, bool back = false) {
        QKeyEvent press(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    auto key = [](QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    // Tab into the list stops at the first header.
    tab(before);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->focusedIndex(), 0);
    // The rows of the open group are skipped: the next stop is the second header.
    tab(list);
    EXPECT_EQ(list->focusedIndex(), 4);
    key(list, Qt::Key_Return);
    time.advance(300);
    list->layoutNow();
    EXPECT_TRUE(groups.isOpen("g2"));
    key(list, Qt::Key_Space);
    time.advance(300);
    list->layoutNow();
    EXPECT_FALSE(groups.isOpen("g2"));
    // Back to the first header, then past the last one the list lets the focus go.
    tab(list, true);
    EXPECT_EQ(list->focusedIndex(), 0);
    // The first Tab goes from header 0 to header 4, the second finds no further header and moves
    // on to the next widget.
    tab(list);
    tab(list);
    EXPECT_EQ(list->focusedIndex(), std::nullopt);
    EXPECT_TRUE(after->hasFocus());
    // Headers that do not react are no stops.
    groups.setCollapsible(false);
    // Arriving as if by Tab, the list takes the focus but has no header to stop at.
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list->focusedIndex(), std::nullopt);
}

TEST(TableHeaderTest, DragsAndResetsFromTheHandles)
{
    FakeTime time;
    Stage stage;
    // The fixed column takes 80 of the 380, and the remaining 300 are shared by weight 1 to 2,
    // which gives 100 and 200.
    auto* header = new TableHeader({{.id = "time", .title = "Time", .width = 80},
                                    {.id = "host", .title = "Host", .weight = 1},
                                    {.id = "rule", .title = "Rule", .weight = 2}},
                                   &stage.root);
    header->setGeometry(0, 0, 380, 40);
    EXPECT_EQ(header->widths(), (std::vector<double>{80, 100, 200}));
    // Border 0 lies at 80. A point 4 away still hits it, while 120 is too far from either border.
    EXPECT_EQ(header->borderAt(84), 0);
    EXPECT_EQ(header->borderAt(120), std::nullopt);
    std::vector<StoredColumnWidths> seen;
    QObject::connect(header, &TableHeader::resized, [&](const StoredColumnWidths& s) { seen.push_back(s); });
    // The 20 move from "host" to "time": 80 becomes 100 and 100 becomes 80. "rule" keeps its width
    // and is not among the stored ones.
    header->dragBorder(0, 20);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (StoredColumnWidths{{"time", 100}, {"host", 80}}));
    // Right to left: dragging left widens the column on the right of the border.
    header->setLayoutDirection(Qt::RightToLeft);
    // Clearing the stored widths brings back 80, 100 and 200, so the mirrored drag must give the
    // same result as before.
    header->setStoredWidths({});
    header->dragBorder(0, -20);
    EXPECT_EQ(seen.back(), (StoredColumnWidths{{"time", 100}, {"host", 80}}));
}

} // namespace
} // namespace vantor_ui
