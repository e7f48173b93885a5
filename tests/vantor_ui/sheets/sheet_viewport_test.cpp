#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/sheets/sheet_viewport.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

struct StillPresentation final : SheetPresentation {
    double p = 1.0;
    double presentationValue() const override { return p; }
    bool isClosing() const override { return false; }
    double dragPresentation(double v) override { return p = v; }
    void restorePresentation(double) override {}
    void closePresentation(double) override {}
};

// Detents [0.5625, 0.9] in an 800 x 400 viewport: stops 450 and 720.
struct ClaimFixture {
    explicit ClaimFixture(bool open) : model({{0.5625, 0.9}, false, false, open}, &route)
    {
        model.beginLayout(800, 400, 0);
    }
    ~ClaimFixture() { FrameClock::instance().resetForTesting(); }
    ManualFrameDriver driver;
    StillPresentation route;
    SheetModel model;
};

SheetScrollState listAt(double pixels, bool scrubbing = false, bool reversed = false)
{
    return {pixels, 0, 1000, reversed, scrubbing, true};
}

TEST(SheetPlacementTest, SlideFloatAndRecession)
{
    struct Case {
        const char* what;
        SheetPlacementInput in;
        double scale, dx, dy, visible;
    };
    const Case cases[] = {
        // Half presented: the top edge is at H - 225 and half of the 450 lies below the bottom edge.
        {"half presented", {400, 800, 450, 450, 0, 0.5, true, 0, 0, 0, 0}, 1.0, 0, 575, 450},
        // Floating: 16 px narrower in all and ending 8 px above the bottom edge.
        {"floating", {400, 800, 450, 450, 0, 1, true, 1, 0, 0, 0}, 0.96, 8, 350, 442 / 0.96},
        // Entering for the first time the sheet grows into its floating shape.
        {"first entrance", {400, 800, 450, 450, 0, 0.5, false, 1, 0, 0, 0}, 0.98, 4, 575, 446 / 0.98},
        // Under an expanded sheet, both at their top detents: smaller and 10 px higher.
        {"covered and expanded", {400, 800, 720, 450, 0, 1, true, 0, 1, 1, 1}, 0.9204, 400 * 0.0796 / 2, 70,
         730 / 0.9204},
        {"the sheet above is low", {400, 800, 720, 450, 0, 1, true, 0, 1, 0, 1}, 1.0, 0, 80, 720},
        // Laid out shorter than its lowest stop (a closing fit): the shortfall is not drawn.
        {"shortfall", {400, 800, 300, 450, 0, 1, true, 0, 0, 0, 0}, 1.0, 0, 500, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SheetPlacement pl = sheetPlacement(c.in);
        EXPECT_NEAR(pl.scale, c.scale, 1e-9);
        EXPECT_NEAR(pl.dx, c.dx, 1e-9);
        EXPECT_NEAR(pl.dy, c.dy, 1e-9);
        EXPECT_NEAR(pl.visibleHeight, c.visible, 1e-9);
    }
}

TEST(SheetClaimTest, WheelOverContent)
{
    struct Case {
        const char* what;
        bool open;
        bool settlingDown;
        SheetScrollState list;
        double delta; // towards the list's end positive
        SheetWheelClaim claim;
    };
    const Case cases[] = {
        {"low sheet, list at its start, towards the end", false, false, listAt(0), 40, SheetWheelClaim::sheet},
        {"open sheet, list at its start, towards the end", true, false, listAt(0), 40, SheetWheelClaim::content},
        {"open sheet, list at its start, towards the start", true, false, listAt(0), -40, SheetWheelClaim::sheet},
        {"open sheet, list scrolled, towards the start", true, false, listAt(300), -40, SheetWheelClaim::content},
        {"low sheet, list scrolled", false, false, listAt(300), 40, SheetWheelClaim::content},
        {"thumb dragged", false, false, listAt(0, true), 40, SheetWheelClaim::content},
        {"settling towards a lower stop", true, true, listAt(0), 40, SheetWheelClaim::ignored},
        // An upward list is at its start at its maximum, and its deltas run the other way.
        {"upward list at its start", true, false, listAt(1000, false, true), 40, SheetWheelClaim::sheet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClaimFixture f(c.open);
        if (c.settlingDown)
            f.model.settleTowards(-1);
        EXPECT_EQ(sheetWheelClaim(f.model, c.delta, c.list), c.claim);
    }
}

TEST(SheetClaimTest, FingerDragOverContent)
{
    struct Case {
        const char* what;
        bool open;
        SheetScrollState atStart; // when the finger went down
        SheetScrollState now;
        double dy; // screen units, downwards positive
        bool sheetMoves;
        double contentDelta; // what the list scrolls by
    };
    const Case cases[] = {
        {"up, list at its start, low sheet: the sheet rises", false, listAt(0), listAt(0), -20, true, 0},
        {"up, list scrolled, low sheet: the list scrolls", false, listAt(200), listAt(200), -20, false, -20},
        {"up, open sheet: the list scrolls", true, listAt(0), listAt(0), -20, false, -20},
        {"down from the list's start: the sheet lowers", true, listAt(0), listAt(0), 20, true, 0},
        // A gesture that began scrolled brings the list back to its start and stops there.
        {"down, began scrolled, now at the start", true, listAt(200), listAt(0), 20, false, 20},
        {"down, list scrolled", true, listAt(200), listAt(150), 20, false, 20},
        {"thumb dragged", false, listAt(0, true), listAt(0, true), -20, false, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClaimFixture f(c.open);
        const double before = f.model.height();
        f.model.fingerDown();
        SheetContentDrag drag(&f.model, c.atStart);
        EXPECT_NEAR(drag.update(c.dy, c.now), c.contentDelta, 1e-9);
        EXPECT_EQ(f.model.height() != before, c.sheetMoves);
        EXPECT_EQ(drag.sheetDragging(), c.sheetMoves);
    }
}

TEST(SheetClaimTest, OneGestureExpandsTheSheetThenScrollsTheRest)
{
    ClaimFixture f(false);
    f.model.fingerDown(); // scale 0.96 at the lowest stop
    SheetContentDrag drag(&f.model, listAt(0));
    // 400 up: 384 in sheet units, of which 270 take the sheet to its top stop.
    const double left = drag.update(-400, listAt(0));
    EXPECT_EQ(f.model.height(), 720);
    EXPECT_NEAR(left, -(384 - 270), 1e-9);
    EXPECT_FALSE(drag.sheetDragging());
    // The rest of the gesture scrolls the list; the release leaves the sheet where it is.
    EXPECT_NEAR(drag.update(-30, listAt(114)), -30 * 0.96, 1e-9);
    drag.end(-500);
    EXPECT_EQ(f.model.height(), 720);
}

} // namespace
} // namespace vantor_ui
