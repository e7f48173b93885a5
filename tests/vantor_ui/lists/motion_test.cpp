#include "vantor_ui/lists/collapsible_groups.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "vantor_ui/lists/scroll_physics.h"
#include "vantor_ui/lists/sortable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace vantor_ui {
namespace {

TEST(SortableMotionTest, EnteringAndLeavingCurves)
{
    using namespace SortableMotion;
    // Entering: the trailing content is gone after a fifth, the width done by half time.
    EXPECT_DOUBLE_EQ(trailingScale(0.2, true), 0.0);
    EXPECT_DOUBLE_EQ(widthProgress(0.5, true), 1.0);
    EXPECT_DOUBLE_EQ(handleProgress(1.0, true), 1.0);
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, handleSpringCurve(i / 100.0));
    EXPECT_GT(peak, 1.0); // the handle springs past its place
    // Leaving (t falls): the handle is out in the first 45 %, the content overshoots back.
    EXPECT_DOUBLE_EQ(handleProgress(0.55, false), 0.0);
    EXPECT_DOUBLE_EQ(widthProgress(0.8, false), 1.0);
    EXPECT_DOUBLE_EQ(widthProgress(0.2, false), 0.0);
    EXPECT_DOUBLE_EQ(trailingScale(0.0, false), 1.0);
    EXPECT_DOUBLE_EQ(trailingScale(0.6, false), 0.0);
}

TEST(SortableMotionTest, SlotHugsTheFarEdge)
{
    // Equal widths never change the slot's width while it animates.
    for (double t : {0.0, 0.3, 0.7, 1.0})
        EXPECT_DOUBLE_EQ(layoutSortableSlot({48, 20}, QSizeF(48, 48), t, true, TextDirection::ltr).size.width(), 48);
    // No trailing content: the slot grows from 0 to the handle's width.
    EXPECT_DOUBLE_EQ(layoutSortableSlot({0, 0}, QSizeF(48, 48), 0, true, TextDirection::ltr).size.width(), 0);
    EXPECT_DOUBLE_EQ(layoutSortableSlot({0, 0}, QSizeF(48, 48), 1, true, TextDirection::ltr).size.width(), 48);
    const auto ltr = layoutSortableSlot({30, 20}, QSizeF(48, 48), 1, true, TextDirection::ltr);
    EXPECT_DOUBLE_EQ(ltr.trailing.left(), 18);
    EXPECT_DOUBLE_EQ(ltr.trailing.top(), 14);
    const auto rtl = layoutSortableSlot({30, 20}, QSizeF(48, 48), 0.1, true, TextDirection::rtl);
    EXPECT_DOUBLE_EQ(rtl.trailing.left(), 0);
    EXPECT_LT(rtl.handleShift, 0); // slides in from the left
}

TEST(SortableMotionTest, TheSlotFollowsItsContentWhenTheContentGrows)
{
    // A row's trailing content rebound with more to show (a rule row given its problem and the
    // information button): the slot, and the row around it, give it its new width.
    ListRow row;
    auto* content = new QWidget;
    auto* box = new QHBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Pro"));
    box->addWidget(label);
    auto* slot = new SortableTrailing(content);
    row.setTrailing(slot);
    row.resize(400, 56);
    row.show();
    QApplication::processEvents();
    const int before = content->width();
    label->setText(QStringLiteral("Proxies, and a much longer name"));
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    EXPECT_GT(content->width(), before);
    EXPECT_GE(content->width(), content->sizeHint().width());
    EXPECT_GE(label->width(), label->sizeHint().width());
}

TEST(UnfoldMotionTest, StaggerAndBuiltRows)
{
    // 100 rows in a view of 800 unfold with 17 built rows.
    EXPECT_EQ(UnfoldMotion::unfoldingRows(100, 800), 17);
    EXPECT_EQ(UnfoldMotion::unfoldingRows(5, 800), 5);
    // Middle rows first: at half time the middle is fully in, the edge not yet.
    const double v = 12.5;
    EXPECT_DOUBLE_EQ(UnfoldMotion::centreDistance(6, v), std::abs(6.25 - 6.5) / 6.25);
    EXPECT_GT(UnfoldMotion::opacityAt(6, v, 0.5), 0.9);
    EXPECT_DOUBLE_EQ(UnfoldMotion::opacityAt(0, v, 0.45), 0.0);
    EXPECT_DOUBLE_EQ(UnfoldMotion::opacityAt(0, v, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(UnfoldMotion::slideAt(2, 0.0), -2.5);
    EXPECT_DOUBLE_EQ(UnfoldMotion::slideAt(2, 1.0), 0.0);
}

TEST(ScrollbarMetricsTest, ThumbAndLooks)
{
    // Content of 2000 in a viewport of 500: a quarter of the track, following the progress.
    const auto t = ScrollbarMetrics::thumbOf(750, 1500, 500, 400);
    EXPECT_DOUBLE_EQ(t.length, 100);
    EXPECT_DOUBLE_EQ(t.start, 150);
    // Never shorter than 48.
    EXPECT_DOUBLE_EQ(ScrollbarMetrics::thumbOf(0, 100000, 500, 400).length, 48);
    EXPECT_DOUBLE_EQ(ScrollbarMetrics::thicknessAt(0), 6);
    EXPECT_DOUBLE_EQ(ScrollbarMetrics::thicknessAt(1), 10);
    const Color on{1, 0.1, 0.1, 0.1};
    EXPECT_DOUBLE_EQ(ScrollbarMetrics::colorAt(on, false, 0, 1).a, 0.25);
    EXPECT_DOUBLE_EQ(ScrollbarMetrics::colorAt(on, true, 1, 1).a, 0.65);
    EXPECT_DOUBLE_EQ(ScrollbarMetrics::colorAt(on, false, 1, 0.5).a, 0.25);
}

TEST(ScrollPhysicsTest, FollowAndBallistics)
{
    using namespace ScrollPhysics;
    EXPECT_DOUBLE_EQ(adjustForNewDimensions(true, 500, 500, 0, 620), 620);
    EXPECT_DOUBLE_EQ(adjustForNewDimensions(true, 499, 500, 0, 620), 499); // a pixel away: kept
    EXPECT_DOUBLE_EQ(adjustForNewDimensions(false, 500, 500, 0, 300), 300); // shrank: snapped
    EXPECT_EQ(ballisticFor(520, 0, 500, 0).kind, Ballistic::springBack);
    EXPECT_DOUBLE_EQ(ballisticFor(520, 0, 500, 0).target, 500);
    EXPECT_EQ(ballisticFor(200, 0, 500, 10).kind, Ballistic::none);
    EXPECT_EQ(ballisticFor(500, 0, 500, 800).kind, Ballistic::none);
    EXPECT_EQ(ballisticFor(200, 0, 500, 800).kind, Ballistic::fling);
    EXPECT_DOUBLE_EQ(initialPixelsInRange(900, 0, 400), 400);
    EXPECT_DOUBLE_EQ(initialPixelsInRange(std::nan(""), 0, 400), 400);
}

} // namespace
} // namespace vantor_ui
