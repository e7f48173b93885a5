/*
 * Table test for nextHeldInsets(), which picks between a frozen pair of bottom insets and the live
 * one from the focus, the active flag and the held, last and current pairs. Rows are independent
 * calls with nothing carried over, and an expected nullopt stands for live values.
 */
#include "vantor_ui/routes/keyboard_inset_hold.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui {
namespace {

TEST(KeyboardInsetHoldTest, APageOutOfFocusKeepsTheSmallerInset)
{
    using P = BottomInsets;
    struct Case {
        const char* name;
        bool focusInside;
        bool active;
        std::optional<P> held;
        std::optional<P> last;
        P current;
        std::optional<P> expected;
    };
    // A comparison with NaN comes out false, so the last row pins which way that falls: the held
    // P{34, 0} stays.
    const Case cases[] = {
        {"focus inside: live values", true, false, P{34, 0}, P{34, 0}, P{0, 300}, std::nullopt},
        {"active, nothing held: live", false, true, std::nullopt, P{34, 0}, P{0, 300}, std::nullopt},
        {"held and the keyboard grows: keep the held pair", false, true, P{34, 0}, P{34, 0}, P{0, 300}, P{34, 0}},
        {"held, active, the keyboard no larger: release", false, true, P{34, 0}, P{34, 0}, P{34, 0}, std::nullopt},
        {"inactive: the last pair is kept while the keyboard grows", false, false, std::nullopt, P{34, 0}, P{0, 300},
         P{34, 0}},
        {"inactive: a shrinking inset is followed and held", false, false, std::nullopt, P{0, 300}, P{0, 100}, P{0, 100}},
        {"not a number keeps the candidate", false, true, P{34, 0}, P{34, 0}, P{0, std::nan("")}, P{34, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextHeldInsets(c.focusInside, c.active, c.held, c.last, c.current), c.expected);
    }
}

} // namespace
} // namespace vantor_ui
