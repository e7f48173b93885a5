#include "views/support/live_support_page.h"

#include <gtest/gtest.h>

namespace kolven::views::support {
namespace {

TEST(SupportCardGeometry, StandsUnderTheButtonWithinTheOverlay)
{
    struct Case {
        const char* name;
        QSize overlay;
        QMargins insets;
        QRect anchor;
        QRect expected;
    };
    const std::vector<Case> cases{
        // 216 wide at most; its right edge under the button's.
        {"wide window", {900, 700}, {}, {820, 20, 44, 44}, {648, 72, 216, 60}},
        // 300 wide: the card keeps 216 and its left edge stays within 12 … 72.
        {"button at the far right", {300, 600}, {}, {256, 10, 44, 44}, {72, 62, 216, 60}},
        {"button at the far left", {300, 600}, {}, {0, 10, 44, 44}, {12, 62, 216, 60}},
        // Narrower than the card: it shrinks to the room between the margins.
        {"narrow overlay", {200, 600}, {}, {150, 10, 44, 44}, {12, 62, 176, 60}},
        // Insets move the margins and the top: 12 from the right inset wins over the button.
        {"insets", {400, 600}, {20, 40, 10, 0}, {340, 0, 44, 20}, {162, 48, 216, 60}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(supportCardGeometry(c.overlay, c.insets, c.anchor, 60), c.expected) << c.name;
}

} // namespace
} // namespace kolven::views::support
