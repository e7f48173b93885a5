/*
 * Checks that MeasureSize holds its size reports back until a frame runs, and does not repeat a
 * size it has already reported.
 */
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/measure_size.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::FakeTime;

TEST(MeasureSizeTest, ReportsAfterTheFrameOncePerSize)
{
    FakeTime time;
    QWidget root;
    std::vector<QSize> reports;
    auto* probe = new MeasureSize([&](QSize s) { reports.push_back(s); }, new QWidget, &root);
    root.show();
    probe->resize(100, 20);
    EXPECT_TRUE(reports.empty()); // never during layout
    time.frame();
    // The first frame already reported this size, so of these three resizes only 120 by 20 adds a
    // report.
    probe->resize(100, 20);
    probe->resize(120, 20);
    probe->resize(120, 20);
    time.frame();
    EXPECT_EQ(reports, (std::vector<QSize>{QSize(100, 20), QSize(120, 20)}));
}

} // namespace
} // namespace vantor_ui
