/*
 * Checks how arrows and Tab choose the next widget. The geometric choice is tested on plain
 * rectangles without widgets, and the policy on a Stage, a shown window where a scrolling scope of
 * rows sits inside an outer scope. inDirection moves the focus and reports whether it did, while
 * nextInReadingOrder is checked by the widget it returns. Both can leave the inner scope for the
 * enclosing one.
 */
#include "vantor_ui/focus/page_focus.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using D = TraversalDirection;

TEST(PageFocusTest, NearestInDirection)
{
    const QRectF origin(100, 100, 40, 20); // centre (120, 110)
    // The expected value is an index into the candidates. For down, the band is the origin's x
    // range, 100 to 140. In the tie case both candidates start 20 below the origin and reach into
    // the band; their centres, 85 and 135, lie 35 and 15 away from 120, so index 1 wins. Left may
    // fall back to candidates outside the band, where centres at y 310 and 210 lie 200 and 100
    // from 110, again giving index 1. Down has no such fallback.
    const struct {
        const char* what;
        std::vector<QRectF> candidates;
        D direction;
        std::optional<std::size_t> expected;
    } cases[] = {
        {"down: nearest in band", {{100, 200, 40, 20}, {100, 140, 40, 20}}, D::down, 1},
        {"down: equal along, closer across wins", {{60, 140, 50, 20}, {110, 140, 50, 20}}, D::down, 1},
        {"down: never diagonally out of the band", {{300, 140, 40, 20}}, D::down, std::nullopt},
        {"up: touching edges are no overlap", {{140, 40, 40, 20}}, D::up, std::nullopt},
        {"up: nothing above", {{100, 140, 40, 20}}, D::up, std::nullopt},
        {"left: out of band falls back to nearest across", {{0, 300, 40, 20}, {0, 200, 40, 20}}, D::left, 1},
        {"left: in band beats nearer out of band", {{60, 130, 30, 20}, {10, 105, 30, 10}}, D::left, 1},
        {"right: behind is not ahead", {{40, 100, 40, 20}}, D::right, std::nullopt},
        {"right: overlapping origin counts as distance 0", {{130, 100, 40, 20}, {150, 100, 40, 20}}, D::right, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestInDirection(origin, c.candidates, c.direction), c.expected) << c.what;
}

// A window with a scrolled page scope of rows above a bar in the enclosing scope, and a hidden
// panel that skips traversal.
struct Stage {
    Stage()
    {
        window.resize(300, 300);
        auto* outerLayout = new QVBoxLayout(&outer);
        outerLayout->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea;
        area->setWidgetResizable(true);
        // Six rows of 40 px need at least 240 px, so a 120 px area has to scroll and some rows
        // start out of sight.
        area->setFixedHeight(120);
        page = new PageFocusScope;
        auto* pageLayout = new QVBoxLayout(page);
        for (int i = 0; i < 6; ++i) {
            rows.push_back(new QPushButton(QStringLiteral("row %1").arg(i)));
            rows.back()->setFixedHeight(40);
            pageLayout->addWidget(rows.back());
        }
        area->setWidget(page);
        outerLayout->addWidget(area);
        skipped = new PageFocusScope;
        skipped->setSkipTraversal(true);
        auto* skippedLayout = new QVBoxLayout(skipped);
        secret = new QPushButton(QStringLiteral("secret"));
        skippedLayout->addWidget(secret);
        outerLayout->addWidget(skipped);
        bar = new QPushButton(QStringLiteral("bar"));
        outerLayout->addWidget(bar);
        auto* windowLayout = new QVBoxLayout(&window);
        windowLayout->addWidget(&outer);
        window.show();
        // Lets pending layout and show events run, so widgets have their real geometry before a
        // test moves by position.
        QApplication::processEvents();
    }
    // Must stay declared before outer. The layout makes outer a child of window, and members are
    // destroyed in reverse order, so outer detaches itself first; the other way round, window
    // would delete a member.
    QWidget window;
    PageFocusScope outer;
    QScrollArea* area;
    PageFocusScope* page;
    PageFocusScope* skipped;
    std::vector<QPushButton*> rows;
    QPushButton* secret;
    QPushButton* bar;
};

TEST(PageFocusTest, ArrowsCrossIntoTheEnclosingScopeAndSkipCoveredParts)
{
    Stage s;
    s.rows[0]->setFocus();
    EXPECT_FALSE(PageTraversalPolicy::inDirection(s.rows[0], D::up)); // nothing above anywhere
    EXPECT_TRUE(PageTraversalPolicy::inDirection(s.rows[0], D::down));
    EXPECT_EQ(QApplication::focusWidget(), s.rows[1]);

    s.area->ensureWidgetVisible(s.rows[5], 0, 0);
    s.rows[5]->setFocus();
    ASSERT_TRUE(PageTraversalPolicy::inDirection(s.rows[5], D::down));
    // Past the page's last row, over the skipped panel, onto the bar.
    EXPECT_EQ(QApplication::focusWidget(), s.bar);

    // A move inside the page scrolls the row it lands on into view.
    s.area->ensureWidgetVisible(s.rows[0], 0, 0);
    // The target must be wholly scrolled out first, or the height check below would prove nothing
    // about scrolling.
    ASSERT_TRUE(s.rows[5]->visibleRegion().isEmpty());
    s.rows[4]->setFocus();
    ASSERT_TRUE(PageTraversalPolicy::inDirection(s.rows[4], D::down));
    EXPECT_EQ(QApplication::focusWidget(), s.rows[5]);
    // The full 40 px must show, so revealing only a strip of the row is not enough.
    EXPECT_EQ(s.rows[5]->visibleRegion().boundingRect().height(), 40);
}

TEST(PageFocusTest, TabRunsInReadingOrderOffThePageEdges)
{
    Stage s;
    EXPECT_EQ(PageTraversalPolicy::nextInReadingOrder(s.rows[5], true), s.bar);
    EXPECT_EQ(PageTraversalPolicy::nextInReadingOrder(s.rows[1], false), s.rows[0]);
    // The bar is last in reading order, so going forward gives null instead of wrapping round to
    // the first row.
    EXPECT_EQ(PageTraversalPolicy::nextInReadingOrder(s.bar, true), nullptr);
    const auto order = PageTraversalPolicy::traversalDescendants(&s.window);
    EXPECT_EQ(std::find(order.begin(), order.end(), s.secret), order.end());
}

} // namespace
} // namespace vantor_ui
