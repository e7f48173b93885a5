/*
 * Checks the timing of a search field that grows out of a button and shrinks back, and the
 * rectangles it is drawn into. The move tests sample a SearchMove directly at chosen times. The
 * motion tests run a SearchMotion on the shared FrameClock, so their fixture swaps in a driver
 * that advances by hand and puts the old one back. The layout tests are plain arithmetic: a bar
 * size gives a layout, and a frame's growth then places the pill and its flanks.
 */
#include "ui/search_layout.h"
#include "ui/search_motion.h"

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kolven::ui::BarSearchLayout;
using kolven::ui::SearchFrame;
using kolven::ui::SearchMotion;
using kolven::ui::SearchMove;
using kolven::ui::SearchOrigin;
using kolven::ui::SearchReturn;

// Opening springs run from 0 to 1 and closing ones from 1 to 0, both from standstill. The start
// frame handed to a move has to match: closedRest() with growthSpring(true), openRest() with
// growthSpring(false).
std::shared_ptr<const vantor_ui::SpringSimulation> growthSpring(bool open)
{
    return std::make_shared<vantor_ui::SpringSimulation>(open ? kolven::ui::SearchSprings::open()
                                                              : kolven::ui::SearchSprings::close(),
                                                         open ? 0.0 : 1.0, open ? 1.0 : 0.0, 0.0,
                                                         vantor_ui::Tolerance{}, true);
}

TEST(SearchMoveTest, OpeningFromRestSwellsThenSettles)
{
    const SearchMove move(true, SearchReturn::group, SearchFrame::closedRest(), growthSpring(true), 0.05);
    EXPECT_DOUBLE_EQ(move.at(0).swell, 0);
    for (double t : {0.12, 0.14, 0.16})
        EXPECT_NEAR(move.at(t).swell, 1, 1e-9) << t;
    EXPECT_NEAR(move.at(0.29).swell, 0, 1e-9);
    EXPECT_LT(move.at(0.04).layerOpacity, 1);
    for (double t : {0.05, 0.1, 0.2})
        EXPECT_DOUBLE_EQ(move.at(t).layerOpacity, 1) << t;
    // Growth waits for its delay.
    EXPECT_DOUBLE_EQ(move.at(0.04).growth, 0);
    // The delay given to the move is 0.05 s, so at 0.1 s the spring has been running for 0.05 s.
    EXPECT_GT(move.at(0.1).growth, 0);
    // A done move answers its rest frame, so counting as done this early would make the swell jump
    // instead of running out at 0.29 s.
    EXPECT_FALSE(move.isDoneAt(0.28));
}

TEST(SearchMoveTest, DoneMovesAnswerExactlyTheirRestFrame)
{
    for (auto style : {SearchReturn::group, SearchReturn::morph, SearchReturn::droplet, SearchReturn::pinch}) {
        const SearchMove closing(false, style, SearchFrame::openRest(), growthSpring(false), 0.04);
        // The settling time of the spring is not known beforehand, so t steps on by 0.01 s from
        // the shortest possible duration to the first sample that counts as done.
        double t = closing.minimumDuration();
        while (!closing.isDoneAt(t))
            t += 0.01;
        const auto rest = closing.at(t);
        // Once done, a move answers the rest frame and not its last spring sample, which would
        // only be near it. In all four styles the scales return to 1 and the pull to 0.
        EXPECT_EQ(rest, SearchFrame::closedRest());
        EXPECT_DOUBLE_EQ(rest.swellScale, 1);
        EXPECT_DOUBLE_EQ(rest.flankScale, 1);
        EXPECT_DOUBLE_EQ(rest.leadingPull, 0);
    }
    const SearchMove opening(true, SearchReturn::group, SearchFrame::closedRest(), growthSpring(true), 0.05);
    EXPECT_EQ(opening.at(5), SearchFrame::openRest());
}

TEST(SearchMoveTest, ClosingStylesDifferWhereTheirChoreographyDoes)
{
    // The position of the droplet spring on its way from 0 to 1. Taking it from the spring itself
    // lets the expected values below follow a change of its constants.
    const auto d = [](double t) {
        return vantor_ui::SpringSimulation(vantor_ui::dropletSpring(), 0, 1, 0).x(t);
    };
    const SearchMove droplet(false, SearchReturn::droplet, SearchFrame::openRest(), growthSpring(false), 0);
    // The bump of the droplet's travel peaks at 0.19 s.
    EXPECT_NEAR(droplet.at(0.19).swellTravel, (1 - d(0.19) - 0.71) * 0.25, 1e-9);
    EXPECT_NEAR(droplet.at(0.2).swellScale, 0.25, 1e-9);

    const SearchMove pinch(false, SearchReturn::pinch, SearchFrame::openRest(), growthSpring(false), 0.04);
    // A pinch takes its swell scale straight from the droplet spring, whereas the droplet style
    // reads 0.25 at the same moment.
    EXPECT_NEAR(pinch.at(0.2).swellScale, d(0.2), 1e-9);
    EXPECT_NEAR(pinch.at(0.08).leadingPull, 1, 1e-9);
    EXPECT_NEAR(pinch.at(0.42).leadingPull, 0, 1e-9);

    const SearchMove morph(false, SearchReturn::morph, SearchFrame::openRest(), growthSpring(false), 0);
    // The layer stays until 0.62 s, the magnifier reappears inside the pill.
    EXPECT_DOUBLE_EQ(morph.at(0.6).layerOpacity, 1);
    EXPECT_NEAR(morph.at(0.51).actionsSwell, 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(morph.at(0.51).pillSwell, morph.at(0.51).actionsSwell);
    EXPECT_NEAR(morph.at(0.45).pillGlyphOpacity, 1, 1e-9);

    const SearchMove group(false, SearchReturn::group, SearchFrame::openRest(), growthSpring(false), 0.04);
    // The group's lead follows the actions' opacity from the start frame's actions value.
    for (double t : {0.1, 0.2, 0.24})
        EXPECT_DOUBLE_EQ(group.at(t).leadOpacity, group.at(t).actionsOpacity) << t;
    EXPECT_NEAR(group.at(0.36).actionsSwell, 1, 1e-9);
}

// Runs a SearchMotion on frames made by hand. The FrameClock is one instance for the whole
// process, so the driver found there is kept in previous and must be reinstalled; otherwise the
// clock would go on using a driver that dies with the fixture.
class SearchMotionTest : public testing::Test {
protected:
    void SetUp() override
    {
        vantor_ui::FrameClock::instance().resetForTesting();
        previous = vantor_ui::FrameClock::instance().setDriver(&driver);
    }
    void TearDown() override
    {
        vantor_ui::FrameClock::instance().setDriver(previous);
        vantor_ui::FrameClock::instance().resetForTesting();
    }
    // Advances the clock in frames of 0.01 s, given as 10'000 microseconds, so 1.5 s makes 150
    // frames. Rounding matters: a quotient such as 0.29 / 0.01 lands just under 29, and a plain
    // cast would drop a frame.
    void pumpSeconds(double s)
    {
        const int frames = static_cast<int>(std::round(s / 0.01));
        for (int i = 0; i < frames; ++i)
            driver.pump(vantor_ui::Duration(10'000));
    }
    vantor_ui::ManualFrameDriver driver;
    vantor_ui::FrameDriver* previous = nullptr;
};

TEST_F(SearchMotionTest, RunsToTheRestFrameAndCompletes)
{
    SearchMotion motion;
    bool completed = false;
    // The flag is overwritten on each status change, so it ends up true only if completed is the
    // last status reported.
    QObject::connect(&motion.controller(), &vantor_ui::Animation::statusChanged, &motion,
                     [&](vantor_ui::AnimationStatus s) { completed = s == vantor_ui::AnimationStatus::completed; });
    motion.moveTo(true, SearchReturn::group);
    EXPECT_DOUBLE_EQ(motion.move().delay(), 0.05);
    EXPECT_TRUE(motion.isAnimating());
    pumpSeconds(1.5);
    EXPECT_FALSE(motion.isAnimating());
    EXPECT_TRUE(completed);
    EXPECT_EQ(motion.frame(), SearchFrame::openRest());
}

TEST_F(SearchMotionTest, InterruptedMovesCarryGrowthOnWithoutDelay)
{
    SearchMotion motion;
    motion.moveTo(true, SearchReturn::group);
    pumpSeconds(0.12);
    const auto halfway = motion.frame();
    // The controller's value is the time into the current move. After 0.12 s, less the delay of
    // 0.05 s, the spring has run for about 0.07 s; the assertions make sure it is still under way,
    // as a settled move would prove nothing here.
    const double velocity = motion.move().growthVelocityAt(motion.controller().value());
    ASSERT_GT(halfway.growth, 0);
    ASSERT_LT(halfway.growth, 1);
    ASSERT_GT(velocity, 0);

    // Opening again restarts from the half-grown frame with its velocity, no delay.
    motion.moveTo(true, SearchReturn::group);
    // Taking over both position and velocity keeps the growth continuous across the interruption.
    // A delay would freeze a field that is visibly moving.
    EXPECT_EQ(motion.move().start(), halfway);
    EXPECT_DOUBLE_EQ(motion.move().delay(), 0);
    EXPECT_DOUBLE_EQ(motion.move().growthAt(0), halfway.growth);
    EXPECT_DOUBLE_EQ(motion.move().growthVelocityAt(0), velocity);

    // Closing before the growth settled skips even the group's delay.
    pumpSeconds(0.02);
    motion.moveTo(false, SearchReturn::group);
    EXPECT_DOUBLE_EQ(motion.move().delay(), 0);
    pumpSeconds(2);
    EXPECT_EQ(motion.frame(), SearchFrame::closedRest());
}

TEST_F(SearchMotionTest, JumpSetsTheRestFrameWithoutRunning)
{
    SearchMotion motion;
    motion.jumpTo(true);
    EXPECT_FALSE(motion.isAnimating());
    EXPECT_EQ(motion.frame(), SearchFrame::openRest());
    motion.jumpTo(false);
    EXPECT_EQ(motion.frame(), SearchFrame::closedRest());
}

TEST(BarSearchLayoutTest, FieldCancelAndFlanks)
{
    // The field is 44 high and centred in the bar: (72 - 44) / 2 = 14, down to 58. With a gap of
    // 20 it ends at 1000 - 20 = 980 and, being 280 wide, starts at 700. The expected rectangles
    // are built from two corner points, not from a position and a size.
    const auto desktop = BarSearchLayout::of(QSizeF(1000, 72), 0, 0, 0, false, false);
    EXPECT_DOUBLE_EQ(desktop.gap, 20);
    EXPECT_DOUBLE_EQ(desktop.endLimit, 980);
    EXPECT_EQ(desktop.field, QRectF(QPointF(700, 14), QPointF(980, 58)));
    EXPECT_FALSE(desktop.cancel);

    // The cancel button takes the end of a compact bar, from 390 - 16 = 374 back to 330. The field
    // stops 12 before it at 318 and reaches back to the gap at 16.
    const auto compact = BarSearchLayout::of(QSizeF(390, 72), 0, 0, 0, true, false);
    EXPECT_DOUBLE_EQ(compact.gap, 16);
    EXPECT_EQ(compact.field, QRectF(QPointF(16, 14), QPointF(318, 58)));
    ASSERT_TRUE(compact.cancel);
    EXPECT_EQ(*compact.cancel, QRectF(QPointF(330, 14), QPointF(374, 58)));

    // Two flank controls push the field's start by their width and 12.
    const double flanks = kolven::ui::barSearchFlankWidth(2);
    EXPECT_DOUBLE_EQ(flanks, 96);
    const auto flanked = BarSearchLayout::of(QSizeF(390, 72), 0, 0, flanks, true, false);
    EXPECT_DOUBLE_EQ(flanked.field.left(), 16 + 96 + 12);
    EXPECT_EQ(flanked.flank, QRectF(QPointF(16, 14), QPointF(112, 58)));

    // Right-to-left mirrors everything.
    const auto rtl = BarSearchLayout::of(QSizeF(390, 72), 0, 0, flanks, true, true);
    // Mirroring turns x into 390 - x: the field's left edge of 124 becomes a right edge of 266,
    // and the cancel button's 330 to 374 becomes 16 to 60.
    EXPECT_DOUBLE_EQ(rtl.field.right(), 390 - 124);
    EXPECT_DOUBLE_EQ(rtl.flank.right(), 390 - 16);
    EXPECT_EQ(*rtl.cancel, QRectF(QPointF(16, 14), QPointF(60, 58)));

    // A bar too narrow never puts the field's end left of its start.
    const auto tiny = BarSearchLayout::of(QSizeF(80, 72), 0, 0, 0, true, false);
    // At a width of 80 the cancel button starts at 20, so the field would end at 8, left of its
    // start at 16. That width of -8 has to be clamped.
    EXPECT_GE(tiny.field.width(), 0);
}

TEST(BarSearchLayoutTest, OriginsOfSingleAndGroupedButtons)
{
    const QRectF group(800, 14, 88, 44);
    // The group holds two buttons of 44. from is the whole group and to is what remains without
    // the search button: 800 to 844 if it sits on the right, 844 to 888 if on the left.
    const auto right = SearchOrigin::of(group, QRectF(844, 14, 44, 44), std::nullopt);
    EXPECT_FALSE(right.single);
    EXPECT_EQ(right.from, QRectF(QPointF(800, 14), QPointF(888, 58)));
    EXPECT_EQ(right.to, QRectF(QPointF(800, 14), QPointF(844, 58)));
    const auto left = SearchOrigin::of(group, QRectF(800, 14, 44, 44), QRectF(10, 20, 30, 30));
    EXPECT_EQ(left.from, QRectF(QPointF(800, 14), QPointF(888, 58)));
    EXPECT_EQ(left.to, QRectF(QPointF(844, 14), QPointF(888, 58)));
    // The leading square is a box of 44 around the centre of the given rectangle: (25, 35) less 22
    // each way gives (3, 13).
    EXPECT_EQ(*left.leadingSquare, QRectF(3, 13, 44, 44));

    const auto single = SearchOrigin::of(QRectF(900, 14, 44, 44), std::nullopt, std::nullopt);
    EXPECT_TRUE(single.single);
    EXPECT_EQ(single.from, single.to);
    EXPECT_DOUBLE_EQ(single.toField(), 0);
    // toField() is the horizontal distance between the centres: 700 + 140 = 840 for the field less
    // 900 + 22 = 922 for the button. Without a field it is 0.
    EXPECT_DOUBLE_EQ(single.withField(QRectF(700, 14, 280, 44)).toField(), 840 - 922);
}

TEST(BarSearchLayoutTest, PillAndFlanksFollowTheFrame)
{
    const auto layout = BarSearchLayout::of(QSizeF(1000, 72), 0, 0, 0, false, false);
    SearchFrame closed;
    // Without an origin the pill starts as a button-sized box at the field's end.
    EXPECT_EQ(kolven::ui::searchPillRect(layout, std::nullopt, closed), QRectF(936, 14, 44, 44));
    const auto open = SearchFrame::openRest();
    EXPECT_EQ(kolven::ui::searchPillRect(layout, std::nullopt, open), layout.field);

    // Flanks sit half a button inside the pill at growth 0 and 12 outside it at growth 1.
    const QRectF r(20, 14, 96, 44);
    const QRectF pill(200, 14, 300, 44);
    const auto hidden = kolven::ui::searchFlankRect(pill, r, true, std::nullopt, closed);
    // Half a button is 22, so the hidden flank has no width and sits at 200 + 22 = 222.
    EXPECT_DOUBLE_EQ(hidden.left(), 222);
    EXPECT_DOUBLE_EQ(hidden.width(), 0);
    const auto shown = kolven::ui::searchFlankRect(pill, r, true, std::nullopt, open);
    EXPECT_EQ(shown, QRectF(200 - 12 - 96, 14, 96, 44));
    const auto trailing = kolven::ui::searchFlankRect(pill, QRectF(0, 14, 44, 44), false, std::nullopt, open);
    EXPECT_DOUBLE_EQ(trailing.left(), 512);

    // Lifting scales both sides by one factor around the centre. The square of 44 gains 11, a
    // factor of 1.25; the wide box gains only 16 in width, a factor of 1.08, and its height
    // follows with 3.2.
    EXPECT_EQ(kolven::ui::searchLifted(QRectF(0, 0, 44, 44), 1), QRectF(-5.5, -5.5, 55, 55));
    EXPECT_EQ(kolven::ui::searchLifted(QRectF(0, 0, 200, 40), 1), QRectF(-8, -1.6, 216, 43.2));
}

} // namespace
