#include "vantor_ui/surfaces/list_scrollbar.h"
#include "vantor_ui/lists/virtual_list.h"

#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace vantor_ui {
namespace {

// Counts the emissions of a signal.
struct Count {
    template <class Sender, class Signal>
    Count(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &context, [this] { ++n; });
    }
    [[nodiscard]] int count() const { return n; }
    QObject context;
    int n = 0;
};

// Rows of known heights behind estimates of 50; painted or widget rows.
class TestRows final : public ListDelegate {
public:
    explicit TestRows(int n, double height = 100.0) : height(height)
    {
        for (int i = 0; i < n; ++i)
            keys.push_back(QStringLiteral("row-%1").arg(i));
    }
    int count() const override { return static_cast<int>(keys.size()); }
    RowKey keyOf(int index) const override { return keys[index]; }
    double estimateExtent(std::optional<int>, double) const override { return 50.0; }
    int kindOf(int) const override { return widgets ? 1 : 0; }
    double measure(int index, double width) override
    {
        measured.insert(index);
        widths[index] = width;
        return heightOf(index);
    }
    QWidget* createRow(int) override { return new QLabel(); }
    void bindRow(QWidget* row, int index) override
    {
        ++binds;
        static_cast<QLabel*>(row)->setText(keys[index]);
        row->setFixedHeight(static_cast<int>(heightOf(index)));
    }
    double measureWidget(QWidget*, int index, double width) override { return measure(index, width); }
    QStringList shownTexts(int index) const override
    {
        return telling ? QStringList{keys[index], QStringLiteral("detail")} : QStringList();
    }
    [[nodiscard]] double heightOf(int index) const
    {
        auto it = overrides.find(keys[index]);
        return it != overrides.end() ? it->second : height;
    }

    std::vector<RowKey> keys;
    double height;
    bool widgets = false;
    bool telling = false;
    std::map<RowKey, double> overrides;
    std::set<int> measured;
    std::map<int, double> widths;
    int binds = 0;
};

struct ListStage {
    explicit ListStage(TestRows* rows)
    {
        Theme::install(&root, ThemeData::create());
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        list = new VirtualList(&root);
        list->setGeometry(0, 0, 300, 400);
        root.resize(300, 400);
        root.show();
        list->setDelegate(rows);
        list->layoutNow();
    }
    [[nodiscard]] double topOf(int index) { return list->rowRect(index).value_or(QRectF(0, -9999, 0, 0)).top(); }
    QWidget root;
    VirtualList* list;
};

// The first wholly visible row at an offset by the stored extents, and its top on screen.
std::pair<int, double> firstVisibleAt(ExtentManager& ex, double offset)
{
    int a = *ex.indexForOffset(offset);
    if (ex.offsetForIndex(a) < offset)
        ++a;
    return {a, ex.offsetForIndex(a) - offset};
}

TEST(VirtualListTest, TallerRowsAboveKeepTheFirstVisibleRowInPlace)
{
    TestRows rows(1000);
    ListStage s(&rows);
    auto [a, y] = firstVisibleAt(s.list->extents(), 5000);
    s.list->setScrollOffset(5000);
    // The rows measured above it (100 high, estimated 50) moved the offset, not the row.
    EXPECT_DOUBLE_EQ(s.topOf(a), y);
    EXPECT_GT(s.list->scrollOffset(), 5000);
    // Scrolling up brings unmeasured rows into the cache: the row at the top stays put again.
    const double target = s.list->scrollOffset() - 300;
    auto [b, yb] = firstVisibleAt(s.list->extents(), target);
    s.list->scrollBy(-300);
    EXPECT_DOUBLE_EQ(s.topOf(b), yb);
    EXPECT_GT(s.list->scrollOffset(), target);
}

TEST(VirtualListTest, CorrectionSetsRangeAndValueInOneStep)
{
    TestRows rows(1000);
    ListStage s(&rows);
    Count values(s.list->verticalScrollBar(), &QScrollBar::valueChanged);
    Count ranges(s.list->verticalScrollBar(), &QScrollBar::rangeChanged);
    s.list->setScrollOffset(5000);
    s.list->scrollBy(-300);
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(ranges.count(), 0);
    EXPECT_EQ(s.list->verticalScrollBar()->value(), static_cast<int>(std::lround(s.list->scrollOffset())));
    EXPECT_EQ(s.list->verticalScrollBar()->maximum(), static_cast<int>(std::ceil(s.list->maxScrollOffset())));
}

TEST(VirtualListTest, WheelScrollingAddsToTheCorrectedOffset)
{
    TestRows rows(1000);
    ListStage s(&rows);
    s.list->setScrollOffset(5000);
    const double corrected = s.list->scrollOffset();
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(0, -40), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.list->viewport(), &wheel);
    // 40 down from where the correction left it, plus any correction of newly built rows below
    // (none: they were measured already within the cache).
    EXPECT_DOUBLE_EQ(s.list->scrollOffset(), corrected + 40);
}

TEST(VirtualListTest, WidthChangeMeasuresOnlyBuiltRows)
{
    TestRows rows(5000);
    ListStage s(&rows);
    s.list->setScrollOffset(20000);
    std::set<int> built;
    for (const auto& r : s.list->builtRows())
        built.insert(r.index);
    rows.measured.clear();
    s.list->resize(260, 400);
    s.list->layoutNow();
    ASSERT_FALSE(rows.measured.empty());
    for (int i : rows.measured)
        EXPECT_TRUE(built.count(i) || i < *built.begin() + 20 || i > *built.rbegin() - 20) << i;
    EXPECT_LT(rows.measured.size(), 40u);
    for (const auto& [i, w] : rows.widths)
        if (rows.measured.count(i))
            EXPECT_DOUBLE_EQ(w, 260.0);
}

TEST(VirtualListTest, RevealCentresARowNeverBuilt)
{
    TestRows rows(10000);
    rows.overrides[QStringLiteral("row-3000")] = 160;
    ListStage s(&rows);
    rows.measured.clear();
    s.list->revealIndex(3000);
    const auto r = s.list->rowRect(3000);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->center().y(), 200.0, 1.0);
    EXPECT_DOUBLE_EQ(r->height(), 160.0);
    // Only the rows around the target were built, never the 3000 before it.
    EXPECT_LT(rows.measured.size(), 30u);
}

TEST(VirtualListTest, KeyedUpdateKeepsVisibleWidgetsInPlace)
{
    TestRows rows(200, 60);
    rows.widgets = true;
    ListStage s(&rows);
    s.list->setScrollOffset(600);
    std::map<RowKey, QWidget*> before;
    for (const auto& r : s.list->builtRows())
        before[r.key] = r.widget;
    const int created = s.list->widgetsCreated();
    const double topBefore = s.topOf(10);
    // Two rows arrive at the top and one leaves in the middle of the view.
    rows.keys.insert(rows.keys.begin(), {QStringLiteral("new-a"), QStringLiteral("new-b")});
    rows.keys.erase(rows.keys.begin() + 14);
    s.list->applyKeys();
    s.list->layoutNow();
    int kept = 0;
    for (const auto& r : s.list->builtRows()) {
        if (auto it = before.find(r.key); it != before.end()) {
            EXPECT_EQ(r.widget, it->second) << r.key.toStdString();
            ++kept;
        }
    }
    EXPECT_GT(kept, 5);
    EXPECT_EQ(s.list->widgetsCreated(), created);
    // Row 10 is now index 12 and has not moved on screen.
    EXPECT_DOUBLE_EQ(s.topOf(12), topBefore);
}

// A list at its start shows its start after a reorder (the live connections, ranked by speed
// anew at each poll, keep the fastest at the top); scrolled away, the rows in view stay put.
TEST(VirtualListTest, AKeyedReorderLeavesAListAtItsStartAtItsStart)
{
    TestRows rows(20, 60);
    ListStage s(&rows);
    ASSERT_EQ(s.list->scrollOffset(), 0);
    // The first row falls to the fifth place, another takes its place.
    std::rotate(rows.keys.begin(), rows.keys.begin() + 1, rows.keys.begin() + 5);
    s.list->applyKeys();
    s.list->layoutNow();
    EXPECT_EQ(s.list->scrollOffset(), 0);
    EXPECT_DOUBLE_EQ(s.topOf(0), s.list->padding().top());

    s.list->setScrollOffset(300);
    const QString shown = rows.keys[7];
    const double topBefore = s.topOf(7);
    std::rotate(rows.keys.begin(), rows.keys.begin() + 1, rows.keys.begin() + 12);
    s.list->applyKeys();
    s.list->layoutNow();
    EXPECT_DOUBLE_EQ(s.topOf(6), topBefore) << "the row in view keeps its place";
    EXPECT_EQ(rows.keys[6], shown);
}

TEST(VirtualListTest, WidgetRowsAreRecycledFromASmallPool)
{
    TestRows rows(5000, 60);
    rows.widgets = true;
    ListStage s(&rows);
    for (int i = 0; i < 50; ++i)
        s.list->scrollBy(400);
    // Viewport 400 plus a cache of 250 on each side holds about 15 rows of 60.
    EXPECT_LE(s.list->widgetsCreated(), 20);
}

TEST(VirtualListTest, FollowingKeepsTheEndAndUserScrollStopsIt)
{
    TestRows rows(100, 30);
    ListStage s(&rows);
    s.list->setAutoFollow(true);
    s.list->setFollowing(true);
    EXPECT_TRUE(s.list->isAtEnd());
    for (int k = 0; k < 5; ++k) {
        const int n = rows.count();
        rows.keys.push_back(QStringLiteral("more-%1").arg(k));
        s.list->rowsInserted(n, 1);
        s.list->layoutNow();
        EXPECT_TRUE(s.list->isAtEnd());
    }
    Count stop(s.list, &VirtualList::stopFollowingRequested);
    QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(0, 40), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.list->viewport(), &up);
    EXPECT_EQ(stop.count(), 1);
    EXPECT_FALSE(s.list->following());
    const double offset = s.list->scrollOffset();
    rows.keys.push_back(QStringLiteral("late"));
    s.list->rowsInserted(rows.count() - 1, 1);
    s.list->layoutNow();
    EXPECT_DOUBLE_EQ(s.list->scrollOffset(), offset);
    // Back at the end by the user: following again.
    Count follow(s.list, &VirtualList::followRequested);
    QWheelEvent down(QPointF(100, 100), QPointF(100, 100), QPoint(0, -400), QPoint(0, 0), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.list->viewport(), &down);
    EXPECT_EQ(follow.count(), 1);
    EXPECT_TRUE(s.list->following());
}

TEST(VirtualListTest, RemovingRowsAboveKeepsTheViewStill)
{
    TestRows rows(1000, 40);
    ListStage s(&rows);
    s.list->setScrollOffset(4000);
    const double top = s.topOf(120);
    rows.keys.erase(rows.keys.begin(), rows.keys.begin() + 50);
    s.list->rowsRemoved(0, 50);
    s.list->layoutNow();
    EXPECT_DOUBLE_EQ(s.topOf(70), top);
}

// A padding learned after the first layout (a bar's height) shows above the first row of a list
// at its top; a scrolled list keeps its rows where they are.
TEST(VirtualListTest, ANewTopPaddingShowsAboveTheFirstRowAtTheTopAndLeavesAScrolledListStill)
{
    TestRows rows(1000, 40);
    ListStage s(&rows);
    s.list->setPadding({16, 60, 16, 0});
    s.list->layoutNow();
    EXPECT_DOUBLE_EQ(s.list->scrollOffset(), 0);
    EXPECT_DOUBLE_EQ(s.topOf(0), 60);

    s.list->setScrollOffset(4000);
    const double top = s.topOf(120);
    s.list->setPadding({16, 90, 16, 0});
    s.list->layoutNow();
    EXPECT_DOUBLE_EQ(s.topOf(120), top);
}

// Tools that read the screen find the painted rows in view by their texts, where a press lands.
TEST(VirtualListTest, PaintedRowsInViewTellTheirTexts)
{
    TestRows rows(50);
    ListStage s(&rows);
    const auto told = [&] {
        (void)s.list->viewport()->grab();
        std::vector<std::pair<QString, QRect>> out;
        for (const QVariant& v : s.list->viewport()->property("shownRows").toList())
            out.emplace_back(v.toMap().value(QStringLiteral("label")).toString(), v.toMap().value(QStringLiteral("rect")).toRect());
        return out;
    };
    EXPECT_TRUE(told().empty()) << "a delegate that tells nothing leaves the list silent";
    EXPECT_FALSE(s.list->viewport()->property("shownRows").isValid());

    rows.telling = true;
    s.list->setScrollOffset(1000);
    std::vector<int> inView;
    for (const auto& row : s.list->builtRows())
        if (QRectF(s.list->viewport()->rect()).contains(row.rect.center()))
            inView.push_back(row.index);
    ASSERT_FALSE(inView.empty());
    ASSERT_LT(inView.size(), s.list->builtRows().size()) << "rows are built beyond the viewport";
    const auto shown = told();
    ASSERT_EQ(shown.size(), 2 * inView.size()) << "the rows built around the viewport stay untold";
    for (std::size_t k = 0; k < inView.size(); ++k) {
        EXPECT_EQ(shown[2 * k].first, rows.keys[inView[k]]);
        EXPECT_EQ(shown[2 * k + 1].first, QStringLiteral("detail"));
        EXPECT_EQ(s.list->indexAt(QPointF(shown[2 * k].second.center())), inView[k]);
    }
}

TEST(VirtualListTest, EmptyListHasNoExtent)
{
    TestRows rows(0);
    ListStage s(&rows);
    EXPECT_EQ(s.list->contentExtent(), 0.0);
    EXPECT_TRUE(s.list->builtRows().empty());
    EXPECT_EQ(s.list->maxScrollOffset(), 0.0);
}

} // namespace
} // namespace vantor_ui

namespace vantor_ui {
namespace {

TEST(ListScrollbarTest, ThumbDragScrollsShowsTheHintAndStopsFollowing)
{
    TestRows rows(400, 40);
    ListStage s(&rows);
    s.list->setAutoFollow(true);
    s.list->setFollowing(true);
    ListScrollbar* bar = s.list->scrollbar();
    bar->setLabelBuilder([](double progress) { return QStringLiteral("%1%").arg(std::lround(progress * 100)); });
    const ScrollbarThumb t = bar->thumb();
    const QPointF onThumb(bar->width() - 4, t.start + t.length / 2);
    QMouseEvent press(QEvent::MouseButtonPress, onThumb, bar->mapToGlobal(onThumb), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    EXPECT_TRUE(bar->isDragging());
    EXPECT_EQ(bar->hintLabel(), QStringLiteral("100%"));
    const QPointF up = onThumb - QPointF(0, 100);
    QMouseEvent move(QEvent::MouseMove, up, bar->mapToGlobal(up), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_LT(s.list->scrollOffset(), s.list->maxScrollOffset());
    EXPECT_FALSE(s.list->following());
    EXPECT_NE(bar->hintLabel(), QStringLiteral("100%"));
    QMouseEvent release(QEvent::MouseButtonRelease, up, bar->mapToGlobal(up), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    EXPECT_FALSE(bar->isDragging());
}

} // namespace
} // namespace vantor_ui

#include "vantor_ui/surfaces/scroll_area.h"

#include <QScrollArea>

namespace vantor_ui {
namespace {

// A themed scroll area of 300 by 400 over content of a given height, shown.
struct AreaStage {
    explicit AreaStage(int contentHeight)
    {
        Theme::install(&root, ThemeData::create());
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        area = makeScrollArea();
        area->setParent(&root);
        content = new QWidget;
        content->setMinimumHeight(contentHeight);
        area->setWidget(content);
        area->setGeometry(0, 0, 300, 400);
        root.resize(300, 400);
        root.show();
        QApplication::processEvents();
        bar = area->findChild<ListScrollbar*>();
    }
    [[nodiscard]] QScrollBar* own() const { return area->verticalScrollBar(); }
    QWidget root;
    QScrollArea* area;
    QWidget* content;
    ListScrollbar* bar = nullptr;
};

void pressAt(QWidget* w, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

TEST(ListScrollbarTest, OverAScrollAreaItStandsInForTheAreasOwnBar)
{
    AreaStage s(2000);
    ASSERT_NE(s.bar, nullptr);
    // A later resize of the area moves the bar along with the viewport's end.
    s.area->resize(260, 380);
    QApplication::processEvents();
    EXPECT_EQ(s.bar->geometry().right(), s.area->viewport()->geometry().right());
    EXPECT_EQ(s.bar->height(), s.area->viewport()->height());
    s.area->resize(300, 400);
    QApplication::processEvents();
    EXPECT_FALSE(s.own()->isVisible()) << "the platform's bar is not drawn";
    EXPECT_EQ(s.content->width(), 300) << "no room is kept for a bar beside the content";
    EXPECT_EQ(s.bar->geometry().right(), s.area->viewport()->geometry().right()) << "the bar lies over the content's end";
    EXPECT_DOUBLE_EQ(s.bar->thumb().start, 0);
    EXPECT_LT(s.bar->thumb().length, s.bar->height());

    // The wheel still scrolls the area, and the thumb follows.
    const QPointF mid(150, 200);
    QWheelEvent wheel(mid, s.area->viewport()->mapToGlobal(mid), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.area->viewport(), &wheel);
    EXPECT_GT(s.own()->value(), 0);
    EXPECT_GT(s.bar->thumb().start, 0);
    // The thumb shows over the content's end while it scrolls.
    QApplication::processEvents();
    const QImage shot = s.area->grab().toImage();
    const ScrollbarThumb shown = s.bar->thumb();
    const QPoint onThumb(s.bar->geometry().right() - 4, s.bar->geometry().top() + int(shown.start + shown.length / 2));
    EXPECT_NE(shot.pixel(onThumb), shot.pixel(QPoint(onThumb.x() - 20, onThumb.y()))) << "the thumb is painted";

    // A press on the track below the thumb pages down; dragging the thumb to the end reaches it.
    const int before = s.own()->value();
    pressAt(s.bar, QPointF(s.bar->width() - 4, s.bar->height() - 2));
    EXPECT_EQ(s.own()->value() - before, std::lround(400 * 0.9));
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s.bar, &up);
    const ScrollbarThumb t = s.bar->thumb();
    const QPointF grip(s.bar->width() - 4, t.start + t.length / 2);
    pressAt(s.bar, grip);
    ASSERT_TRUE(s.bar->isDragging());
    const QPointF end = grip + QPointF(0, 1000);
    QMouseEvent move(QEvent::MouseMove, end, s.bar->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.bar, &move);
    EXPECT_EQ(s.own()->value(), s.own()->maximum());
    QApplication::sendEvent(s.bar, &up);

    // Content that fits leaves nothing to scroll: the bar lets presses through to the content.
    s.content->setMinimumHeight(100);
    s.content->setMaximumHeight(100);
    QApplication::processEvents();
    EXPECT_EQ(s.own()->maximum(), 0);
    EXPECT_TRUE(s.bar->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace vantor_ui

namespace vantor_ui {
namespace {

// A bar over a plain source, placed by its parent at the right end of a 300 by 400 root.
struct SourceStage {
    SourceStage()
    {
        Theme::install(&root, ThemeData::create());
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        bar = new ListScrollbar({.offset = [this] { return offset; },
                                 .maxOffset = [] { return 1600.0; },
                                 .viewportExtent = [] { return 400.0; },
                                 .scrollTo = [this](double to) { offset = std::clamp(to, 0.0, 1600.0); }},
                                &root);
        bar->setGeometry(300 - bar->sizeHint().width(), 0, bar->sizeHint().width(), 400);
        root.resize(300, 400);
        root.show();
        QApplication::processEvents();
    }
    QWidget root;
    double offset = 0;
    ListScrollbar* bar = nullptr;
};

TEST(ListScrollbarTest, OverAnotherSourceItScrollsItAndNamesThePlaceBesideItself)
{
    SourceStage s;
    EXPECT_EQ(s.bar->sizeHint().width(), 14);
    EXPECT_EQ(s.bar->thumb(), ScrollbarMetrics::thumbOf(0, 1600, 400, 400));

    // Scrolled from outside, the thumb follows once told.
    s.offset = 800;
    s.bar->contentScrolled();
    EXPECT_GT(s.bar->presence(), 0.0);
    EXPECT_EQ(s.bar->thumb(), ScrollbarMetrics::thumbOf(800, 1600, 400, 400));

    // A press on the track above the thumb pages up by nine tenths of the viewport.
    pressAt(s.bar, QPointF(s.bar->width() - 4, 2));
    EXPECT_DOUBLE_EQ(s.offset, 800 - 400 * 0.9);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s.bar, &up);

    // Dragging the thumb moves the source and names the place reached.
    s.bar->setLabelBuilder([](double progress) { return QStringLiteral("%1").arg(std::lround(progress * 100)); });
    const ScrollbarThumb t = s.bar->thumb();
    const QPointF grip(s.bar->width() - 4, t.start + t.length / 2);
    pressAt(s.bar, grip);
    ASSERT_TRUE(s.bar->isDragging());
    const QPointF end = grip + QPointF(0, 1000);
    QMouseEvent move(QEvent::MouseMove, end, s.bar->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.bar, &move);
    EXPECT_DOUBLE_EQ(s.offset, 1600);
    EXPECT_EQ(s.bar->hintLabel(), QStringLiteral("100"));
    QApplication::sendEvent(s.bar, &up);
    EXPECT_FALSE(s.bar->isDragging());
}

} // namespace
} // namespace vantor_ui
