/*
 * Drives the press state machine and the sparkle effect without real widgets or events: the tests
 * feed in pointer calls, step a fake clock and read back values. A press goes from pointerDown
 * through a look-dependent fade to pointerUp, which fires the callback and fades out again. A
 * frame is usually stepped right after a change, because an animation takes its start time from
 * its first tick and a following advance is counted from there. The sparkle tests check the
 * numbers handed to the shader and the lifetime of a running sparkle.
 */
#include "fake_time.h"

#include "vantor_ui/surfaces/press_machine.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::FakeTime;

// A machine with its clock, state set and press counter. Member order matters: the clock and the
// states are constructed before the machine and destroyed after it, and the machine keeps a
// pointer to the states.
struct Rig {
    // The first hook passes durations through unchanged, so the tests see the real timings. The
    // second answers whether the surface sits in a scroll view, which delays the tint.
    explicit Rig(PressLook look, bool scroll = false)
        : machine(PressMachine::Environment{[](Duration d) { return d; }, [scroll] { return scroll; },
                                            [] { return false; }, {}})
    {
        machine.setLook(look);
        machine.setStatesController(&states);
        machine.setOnPressed([this] { ++pressed; });
        // The first look is taken over without a fade, so a test starts with white fully on
        // screen.
        machine.moveLook(PressLookRecord{Color::fromArgb32(0xFFFFFFFF), std::nullopt, BorderSide::none()});
    }
    FakeTime time;
    WidgetStatesController states;
    PressMachine machine;
    int pressed = 0;
};

// Press value over time for each look: when it shows, how it fades in and out.
TEST(PressMachineTest, TimingTableOfTheThreeLooks)
{
    struct Step {
        int atMs;   // time since the pointer went down
        double value;
    };
    // The steps of a row share one run, so their times must rise. releaseAtMs is counted from the
    // pointer down, like atMs.
    struct Case {
        const char* name;
        PressLook look;
        bool mouse;
        bool scroll;
        int releaseAtMs;
        std::vector<Step> steps; // checked in order; release happens between steps
    };
    const Case cases[] = {
        // Mouse ink fades in from the pointer down over 200 ms, linear; out in 200 ms, linear.
        {"ink mouse", PressLook::ink, true, false, 300, {{0, 0.0}, {100, 0.5}, {200, 1.0}, {300, 1.0}, {400, 0.5}, {500, 0.0}}},
        // Touch ink waits for the recogniser's tap down (100 ms deadline).
        {"ink touch", PressLook::ink, false, false, 400, {{50, 0.0}, {100, 0.0}, {200, 0.5}, {300, 1.0}, {500, 0.5}, {600, 0.0}}},
        // Tint shows at once; releases over 250 ms ease-in-out (half way at 125 ms).
        {"tint", PressLook::tint, true, false, 100, {{0, 1.0}, {100, 1.0}, {225, 0.5}, {350, 0.0}}},
        // Inside a scroll view the tint waits 150 ms.
        {"tint in scroll view", PressLook::tint, true, true, 300, {{0, 0.0}, {140, 0.0}, {150, 1.0}, {300, 1.0}, {550, 0.0}}},
        // None: 1 at once, 0 at once.
        {"none", PressLook::none, true, false, 100, {{0, 1.0}, {100, 1.0}, {110, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.look, c.scroll);
        ASSERT_TRUE(rig.machine.pointerDown(0, {5, 5}, c.mouse, true));
        rig.time.frame(); // the frame of the press: runs start ticking here
        int now = 0;
        bool released = false;
        for (const Step& s : c.steps) {
            // The comparison is strict, so a step exactly at the release time still sees the
            // pointer held. For mouse ink released at 300, the step at 300 reads 1.0; for the step
            // at 400 the clock first stops at 300, the pointer goes up, and the remaining 100 ms
            // of a 200 ms fade give 0.5.
            if (!released && s.atMs > c.releaseAtMs) {
                rig.time.advance(c.releaseAtMs - now);
                now = c.releaseAtMs;
                rig.machine.pointerUp(0, {5, 5});
                released = true;
                // Starts the fade-out at the moment of release; otherwise its first tick would
                // come with the next advance and the values would lag.
                rig.time.frame();
            }
            rig.time.advance(s.atMs - now);
            now = s.atMs;
            EXPECT_NEAR(rig.machine.pressValue(), s.value, 0.02) << "at " << s.atMs << " ms";
        }
        EXPECT_EQ(rig.pressed, 1);
        // The pressed state may outlast the last step, so it is checked only after ample time for
        // the fade to end.
        rig.time.advance(400);
        EXPECT_FALSE(rig.states.contains(WidgetState::pressed));
    }
}

TEST(PressMachineTest, QuickTapInScrollViewShowsNoTint)
{
    Rig rig(PressLook::tint, true);
    rig.machine.pointerDown(0, {}, true, true);
    // Released at 80 ms, before the 150 ms delay of the tint is over. The 300 ms that follow go
    // past that point, so a timer left running would show up as a tint. The tap itself still
    // counts.
    rig.time.advance(80);
    rig.machine.pointerUp(0, {});
    rig.time.advance(300);
    EXPECT_EQ(rig.machine.pressValue(), 0.0);
    EXPECT_FALSE(rig.machine.pressTimerPending());
    EXPECT_EQ(rig.pressed, 1);
}

TEST(PressMachineTest, LookCrossFadeGlidesFromTheBlendOnScreen)
{
    Rig rig(PressLook::ink);
    const Color white = Color::fromArgb32(0xFFFFFFFF), black = Color::fromArgb32(0xFF000000),
                red = Color::fromArgb32(0xFFFF0000);
    rig.machine.moveLook({black, std::nullopt, BorderSide::none()});
    rig.time.frame();
    // The first frame only starts the run, so the old colour is still shown in full.
    EXPECT_EQ(rig.machine.shownLook().fill, white);
    rig.time.advance(100);
    const Color mid = rig.machine.shownLook().fill;
    // The bounds are wide on purpose: the test needs a colour clearly between white and black, not
    // a certain curve.
    EXPECT_GT(mid.r, 0.05);
    EXPECT_LT(mid.r, 0.95);
    // A second change within 200 ms starts from what is on screen, never from white again.
    rig.machine.moveLook({red, std::nullopt, BorderSide::none()});
    rig.time.frame();
    // Green tells the two starting points apart: it is 1 in white and 0 in both black and red. A
    // fade that continues from the blend can only lower it, while one that restarts from white
    // would make it jump up.
    EXPECT_NEAR(rig.machine.shownLook().fill.g, mid.g, 0.02);
    double lastGreen = mid.g;
    // Twenty steps of 10 ms cover the whole 200 ms fade, so the fill must then equal red exactly.
    // The 1e-9 allows for rounding.
    for (int i = 0; i < 20; ++i) {
        rig.time.advance(10);
        EXPECT_LE(rig.machine.shownLook().fill.g, lastGreen + 1e-9);
        lastGreen = rig.machine.shownLook().fill.g;
    }
    EXPECT_EQ(rig.machine.shownLook().fill, red);
    // The same look again starts nothing.
    rig.machine.moveLook({red, std::nullopt, BorderSide::none()});
    // A newly started run would put the transition value below 1.
    EXPECT_EQ(rig.machine.transitionValue(), 1.0);
}

TEST(PressMachineTest, BecomingDisabledEndsThePress)
{
    for (PressLook look : {PressLook::ink, PressLook::tint}) {
        Rig rig(look);
        rig.machine.pointerDown(0, {}, true, true);
        rig.time.frame();
        rig.time.advance(200);
        ASSERT_NEAR(rig.machine.pressValue(), 1.0, 1e-9);
        rig.machine.setEnabled(false);
        EXPECT_TRUE(rig.states.contains(WidgetState::disabled));
        if (look == PressLook::tint) {
            EXPECT_EQ(rig.machine.pressValue(), 0.0); // jumps
        } else {
            // Ink keeps its 200 ms fade-out even when disabled: from 1.0, half of it is left after
            // 100 ms.
            rig.time.frame();
            rig.time.advance(100);
            EXPECT_NEAR(rig.machine.pressValue(), 0.5, 0.02); // fades
        }
        rig.time.advance(300);
        EXPECT_EQ(rig.machine.pressValue(), 0.0);
        // A disabled surface takes no press and no activation.
        EXPECT_FALSE(rig.machine.pointerDown(1, {}, true, true));
        rig.machine.activate();
        // Covers both ways to a callback: the press cut short by disabling and the activation
        // refused afterwards.
        EXPECT_EQ(rig.pressed, 0);
    }
}

TEST(PressMachineTest, DragPastTheSlopRejectsAndCancels)
{
    Rig rig(PressLook::tint);
    rig.machine.pointerDown(0, {10, 10}, true, true);
    EXPECT_EQ(rig.machine.pressValue(), 1.0);
    // 15 from the point of the press, so the press holds. The next move is 30 away and ends it.
    rig.machine.pointerMove(0, {10, 25}); // within 18
    EXPECT_EQ(rig.machine.pressValue(), 1.0);
    rig.machine.pointerMove(0, {10, 40});
    // Read without stepping the clock: a cancelled tint drops at once instead of using the 250 ms
    // release fade.
    EXPECT_EQ(rig.machine.pressValue(), 0.0);
    rig.machine.pointerUp(0, {10, 40});
    EXPECT_EQ(rig.pressed, 0);
}

TEST(PressMachineTest, OnlyOnePointerAndThePrimaryButton)
{
    Rig rig(PressLook::ink);
    EXPECT_FALSE(rig.machine.pointerDown(0, {}, true, false)); // secondary button
    EXPECT_TRUE(rig.machine.pointerDown(0, {}, true, true));
    EXPECT_FALSE(rig.machine.pointerDown(1, {}, true, true));
    // Releasing frees the machine at once. No time passes before the next press, so it must be
    // accepted while the ink of the first may still be fading.
    rig.machine.pointerUp(0, {});
    EXPECT_TRUE(rig.machine.pointerDown(1, {}, true, true));
}

TEST(PressMachineTest, ActivationFlashesAndCallsOnce)
{
    struct Case {
        PressLook look;
        double afterFrame; // value right after activation
    };
    // There is no pointer to hold the press, so ink and tint start at full strength, without a
    // fade-in, and then fade out. The 300 ms below are longer than both fades, 200 and 250 ms.
    for (const Case& c : {Case{PressLook::ink, 1.0}, Case{PressLook::tint, 1.0}, Case{PressLook::none, 0.0}}) {
        Rig rig(c.look);
        rig.machine.activate();
        EXPECT_EQ(rig.pressed, 1);
        rig.time.frame();
        EXPECT_NEAR(rig.machine.pressValue(), c.afterFrame, 1e-9);
        rig.time.advance(300);
        EXPECT_EQ(rig.machine.pressValue(), 0.0);
        EXPECT_FALSE(rig.states.contains(WidgetState::pressed));
    }
}

TEST(PressMachineTest, AnimationsOffMakeEveryTimingInstant)
{
    // The duration hook turns every length into zero. Each check below follows a single frame with
    // no advance, so one tick must be enough to finish a run.
    PressMachine machine(PressMachine::Environment{[](Duration) { return Duration::zero(); }, [] { return false; },
                                                   [] { return false; }, {}});
    FakeTime time;
    machine.setLook(PressLook::ink);
    machine.moveLook({Color::fromArgb32(0xFFFFFFFF), std::nullopt, {}});
    machine.pointerDown(0, {}, true, true);
    time.frame();
    EXPECT_EQ(machine.pressValue(), 1.0);
    machine.pointerUp(0, {});
    time.frame();
    EXPECT_EQ(machine.pressValue(), 0.0);
    machine.moveLook({Color::fromArgb32(0xFF000000), std::nullopt, {}});
    time.frame();
    EXPECT_EQ(machine.shownLook().fill, Color::fromArgb32(0xFF000000));
}

TEST(PressSparklesTest, UniformsFollowThePressPointAndTheCurves)
{
    const QSizeF size(100, 60);
    const Color c = Color::fromArgb32(0x1A336699);
    // No origin: centred throughout.
    auto centred = sparkleUniforms(size, {}, c, 0.3, 5, std::nullopt);
    ASSERT_TRUE(centred);
    EXPECT_DOUBLE_EQ((*centred)[8], 50);
    EXPECT_DOUBLE_EQ((*centred)[9], 30);
    // From a corner the centre reaches the middle once q = 0.5, and stays.
    double tHalf = 0;
    // Finds the first time at which the radius scale reaches one half, in small steps so that the
    // overshoot stays tiny. If none were found, tHalf would stay 0, where the centre still lies on
    // the corner, and the next checks would fail.
    for (double t = 0; t <= 1; t += 0.0005)
        if (SparkleCurves::radiusScale(t) >= 0.5) {
            tHalf = t;
            break;
        }
    auto fromCorner = sparkleUniforms(size, {}, c, tHalf, 5, QPointF(0, 0));
    EXPECT_NEAR((*fromCorner)[8], 50, 0.1);
    EXPECT_NEAR((*fromCorner)[9], 30, 0.1);
    auto early = sparkleUniforms(size, {}, c, 0.0, 5, QPointF(0, 0));
    EXPECT_DOUBLE_EQ((*early)[8], 0);
    // At the end both alphas are 0 and the radius scale is 1.
    auto end = sparkleUniforms(size, {}, c, 1.0, 5, std::nullopt);
    EXPECT_EQ((*end)[4], 0.0);
    EXPECT_EQ((*end)[5], 0.0);
    EXPECT_EQ((*end)[7], 1.0);
    // The largest radius is half the diagonal times 2.3: for 100 by 60 the diagonal is about
    // 116.6, which gives about 134.1.
    EXPECT_NEAR((*end)[10], std::sqrt(100.0 * 100 + 60 * 60) / 2 * 2.3, 1e-9);
    // Without a width there is nothing to draw, so no uniforms come back at all.
    EXPECT_FALSE(sparkleUniforms({0, 10}, {}, c, 0.5, 1, std::nullopt));
}

TEST(PressSparklesTest, ClearOnEmptyDoesNotNotifyAndPaintBeforeLoadDrawsNothing)
{
    FakeTime time;
    PressSparkles sparkles;
    int notes = 0;
    QObject::connect(&sparkles, &PressSparkles::changed, [&] { ++notes; });
    sparkles.clear();
    EXPECT_EQ(notes, 0);
    sparkles.start(std::nullopt, [](Duration d) { return d; });
    EXPECT_EQ(sparkles.count(), 1);
    QImage img(10, 10, QImage::Format_ARGB32);
    QPainter p(&img);
    sparkles.paint(p, QRectF(0, 0, 10, 10), {}, Color::fromArgb32(0xFF000000));
    EXPECT_TRUE(sparkles.lastUniforms().empty()); // no program on this renderer
    // Long enough for the sparkle to finish; a finished one removes itself from the list.
    time.advance(700);
    EXPECT_TRUE(sparkles.isEmpty());
    // A zero duration completes before it is ever painted.
    sparkles.start(std::nullopt, [](Duration) { return Duration::zero(); });
    EXPECT_TRUE(sparkles.isEmpty());
}

} // namespace
} // namespace vantor_ui
