#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/tooltip_text.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;
using testing::FakeTime;

TEST(TooltipTextTest, OffersTheTooltipOnlyWhileCutAndCollapsesReports)
{
    FakeTime time;
    ControlsWindow w;
    w.root.show();
    auto* t = new TooltipText(QStringLiteral("Hong Kong IPLC 01 · Premium relay"), {}, 1, &w.root);
    t->show();
    t->resize(800, 24);
    time.scheduler().produceFrame();
    EXPECT_FALSE(t->cut());
    EXPECT_FALSE(t->tooltip());
    t->resize(60, 24);
    time.scheduler().produceFrame();
    EXPECT_TRUE(t->cut());
    EXPECT_TRUE(t->tooltip());
    // Several flips in one frame: one rebuild with the last state.
    t->handleCut(false);
    t->handleCut(true);
    t->handleCut(false);
    time.scheduler().produceFrame();
    EXPECT_FALSE(t->cut());
    EXPECT_FALSE(t->tooltip());
}

} // namespace
} // namespace vantor_ui
