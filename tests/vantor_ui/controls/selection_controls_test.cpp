/*
 * Checks the switch, checkbox, segmented control and slider through their public calls and through
 * synthetic mouse and key events, with a fake clock that moves animations by exact milliseconds. A
 * control reports a wanted value through its callback, and the test plays the owner: it may ignore
 * the request or hand the value back through setValue or setSelected, and the settled state
 * follows that answer. In the tests that animate, the clock is built before the window and its
 * controls. The geometry and snapping functions are checked on their own with plain numbers.
 */
#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/controls/segmented_control.h"
#include "vantor_ui/controls/slider.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/runtime/motion_policy.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;
using testing::FakeTime;

// Returns after the event has been handled, since sendEvent is synchronous, so checks can follow
// at once. The point is in w's coordinates and may lie outside it. A move names no changed button
// but keeps the left one held, and a release names the left button but holds none, as Qt describes
// a drag.
void mouse(QWidget* w, QEvent::Type type, QPointF at)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(SwitchTest, ThumbGeometryAlongItsTravel)
{
    // The track runs from x 4 to 56. The thumb's centre stops half a track height, 16, from either
    // end: 4 + 16 = 20 when off and 56 - 16 = 40 when on, a travel of 20 px.
    const QRectF track(4, 8, 52, 32);
    EXPECT_EQ(switchThumbRect(0, 0, 0, track, false).size(), QSizeF(24, 24));
    EXPECT_EQ(switchThumbRect(0, 0, 0, track, false).center(), QPointF(20, 24));
    EXPECT_EQ(switchThumbRect(0.5, 0.5, 0, track, false).size(), QSizeF(34, 22));
    EXPECT_EQ(switchThumbRect(1, 1, 1, track, false).size(), QSizeF(40, 40));
    EXPECT_EQ(switchThumbRect(1, 1, 0, track, false).center().x(), 40);
    // Right to left the off position is at the right.
    EXPECT_EQ(switchThumbRect(0, 0, 0, track, true).center().x(), 40);
}

TEST(SwitchTest, TapAsksTheOwnerAndMovesOnlyWithItsAnswer)
{
    FakeTime time;
    ControlsWindow w;
    std::vector<bool> asked;
    // The callback records the request and does not call setValue, so the switch has no new value
    // to move to until the test supplies one further down.
    auto* sw = new Switch(false, [&](bool v) { asked.push_back(v); }, &w.root);
    sw->resize(60, 48);
    mouse(sw, QEvent::MouseButtonPress, {30, 24});
    mouse(sw, QEvent::MouseButtonRelease, {30, 24});
    EXPECT_EQ(asked, std::vector<bool>{true});
    time.advance(170);
    EXPECT_EQ(sw->pressValue(), 1.0); // the tap swells the thumb
    time.advance(300);
    EXPECT_EQ(sw->toggleValue(), 0.0); // the owner refused: nothing moved
    // The swell lifts 200 ms after the tap.
    EXPECT_EQ(sw->pressValue(), 0.0);

    sw->setValue(true);
    time.advance(100);
    EXPECT_GT(sw->pressValue(), 0.0); // crossing over swells briefly
    time.advance(400);
    EXPECT_EQ(sw->toggleValue(), 1.0);
    EXPECT_EQ(sw->pressValue(), 0.0);
}

TEST(SwitchTest, DragFollowsThePointerAndSettlesByTheOwner)
{
    FakeTime time;
    ControlsWindow w;
    bool value = false;
    int calls = 0;
    Switch* sw = nullptr;
    // The callback captures sw by reference and reads it when a release runs it, after the
    // constructor has returned and the pointer is set.
    sw = new Switch(false, [&](bool v) { ++calls; value = v; sw->setValue(v); }, &w.root);
    sw->resize(60, 48);
    // 10 px toward on and back: the thumb returns, no call.
    mouse(sw, QEvent::MouseButtonPress, {20, 24});
    mouse(sw, QEvent::MouseMove, {30, 24});
    EXPECT_TRUE(sw->dragging());
    // With 20 px of travel, 10 px from the press is 0.5, and 5 px is 0.25. That is short of the
    // middle, so the release keeps the old value.
    EXPECT_NEAR(sw->toggleValue(), 0.5, 1e-9);
    mouse(sw, QEvent::MouseMove, {25, 24});
    EXPECT_NEAR(sw->toggleValue(), 0.25, 1e-9);
    mouse(sw, QEvent::MouseButtonRelease, {25, 24});
    time.advance(400);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(sw->toggleValue(), 0.0);
    // Past the middle: the owner is asked and the thumb goes where the answer leaves it.
    mouse(sw, QEvent::MouseButtonPress, {20, 24});
    mouse(sw, QEvent::MouseMove, {26, 24});
    mouse(sw, QEvent::MouseMove, {34, 24});
    // Distance counts from the press at 20, not from the first move at 26: 14 of 20 px gives 0.7.
    EXPECT_NEAR(sw->toggleValue(), 0.7, 1e-9);
    mouse(sw, QEvent::MouseButtonRelease, {34, 24});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(value);
    time.advance(400);
    EXPECT_EQ(sw->toggleValue(), 1.0);
}

TEST(SwitchTest, DisabledIgnoresInputAndAnimationsOffJump)
{
    FakeTime time;
    ControlsWindow w;
    // An empty callback disables the switch: a press does not swell the thumb and keyboard focus
    // is refused.
    auto* off = new Switch(false, {}, &w.root);
    off->resize(60, 48);
    mouse(off, QEvent::MouseButtonPress, {30, 24});
    mouse(off, QEvent::MouseButtonRelease, {30, 24});
    EXPECT_EQ(off->pressValue(), 0.0);
    EXPECT_EQ(off->focusPolicy(), Qt::NoFocus);

    // The policy is shared by the whole process, so it must be switched back on at the end or
    // later tests would see animations jump. EXPECT carries on after a failure and so still
    // reaches that reset.
    MotionPolicy::instance().setAnimationsEnabled(false);
    auto* sw = new Switch(false, [](bool) {}, &w.root);
    sw->setValue(true);
    time.frame();
    time.advance(10);
    EXPECT_EQ(sw->toggleValue(), 1.0);
    MotionPolicy::instance().setAnimationsEnabled(true);
}

TEST(CheckboxTest, TickDrawsInAndReversesFromWhereItIs)
{
    FakeTime time;
    ControlsWindow w;
    auto* box = new Checkbox(false, [](bool) {}, false, &w.root);
    box->setValue(true);
    time.advance(70);
    // Kept for the check after the reversal: a tick that jumped to full before running back could
    // still stand above this value 30 ms later.
    const double mid = box->progress();
    EXPECT_GT(mid, 0.3);
    EXPECT_LT(mid, 1.0);
    box->setValue(false);
    time.advance(30);
    EXPECT_LT(box->progress(), mid);
    time.advance(200);
    EXPECT_EQ(box->progress(), 0.0);
    // Half the tick at progress 0.5.
    EXPECT_NEAR(checkTickPath(18, 0.5).length(), checkTickPath(18, 1).length() / 2, 1e-6);
}

TEST(SegmentedControlTest, IndicatorGlidesAndTheSelectedSegmentDoesNothing)
{
    FakeTime time;
    ControlsWindow w;
    // Alignments spread evenly from -1 to 1. A single segment has no spread and sits at 0.
    EXPECT_EQ(segmentAlignment(0, 3), -1);
    EXPECT_EQ(segmentAlignment(1, 3), 0);
    EXPECT_EQ(segmentAlignment(2, 3), 1);
    EXPECT_EQ(segmentAlignment(0, 1), 0);

    std::vector<QString> picked;
    // A local with a parent: declared after w, it is destroyed first and leaves w.root's children
    // before that parent deletes them.
    SegmentedControl<QString> control({{"light", "Light"}, {"dark", "Dark"}, {"system", "System"}}, QStringLiteral("light"),
                                      [&](const QString& v) { picked.push_back(v); }, &w.root);
    control.resize(300, 44);
    EXPECT_EQ(control.indicatorAlignment(), -1);
    control.segment(0)->machine().activate();
    control.segment(2)->machine().activate();
    time.advance(10);
    EXPECT_EQ(picked, std::vector<QString>{QStringLiteral("system")});
    control.setSelected(QStringLiteral("system"));
    time.advance(120);
    EXPECT_GT(control.indicatorAlignment(), -1);
    EXPECT_LT(control.indicatorAlignment(), 1);
    time.advance(200);
    EXPECT_EQ(control.indicatorAlignment(), 1);
    // A value that matches no segment clears the selection, and the indicator gets an empty
    // rectangle instead of staying at its last place.
    control.setSelected(QStringLiteral("other"));
    EXPECT_EQ(control.selectedIndex(), -1);
    EXPECT_TRUE(control.indicatorRect().isEmpty());
}

TEST(SegmentedControlTest, LabelsTakeTheSchemeOfTheirPlaceWhenBuiltBeforeIt)
{
    FakeTime time;
    ControlsWindow w(Brightness::dark);
    w.root.show();
    // Built before it has a parent, as pages build their rows, then placed in a dark window.
    auto* control = new SegmentedControl<int>({{0, "System"}, {1, "Light"}, {2, "Dark"}}, 1, [](const int&) {});
    control->setParent(&w.root);
    control->resize(300, 44);
    control->show();
    time.advance(300);
    // The expected colours come from the window's theme, so labels that kept colours from their
    // time without a parent would fail.
    const ColorScheme dark = Theme::of(&w.root)->colorScheme();
    const auto colorOfSegment = [&](int i) { return control->segment(i)->findChild<TextLabel*>()->effectiveStyle().color; };
    EXPECT_EQ(colorOfSegment(0), dark.onSurfaceVariant);
    EXPECT_EQ(colorOfSegment(1), dark.onPrimary);
    EXPECT_EQ(colorOfSegment(2), dark.onSurfaceVariant);
}

TEST(SliderTest, SnappingTable)
{
    struct Case {
        double n;
        std::optional<int> divisions;
        double min, max;
        double expect;
    };
    // The position n is clamped to 0..1, snapped, then scaled. In the first row 0.4 × 6 = 2.4
    // rounds to 2, and 0.8 + 2/6 × 0.6 = 1.0. Not-a-number gives min.
    const Case cases[] = {
        {0.4, 6, 0.8, 1.4, 1.0},  // round(0.4 × 6) / 6 = 1/3
        {-0.5, 6, 0.8, 1.4, 0.8}, // beyond the start: min
        {1.7, 6, 0.8, 1.4, 1.4},  // beyond the end: max
        {0.37, std::nullopt, 0, 10, 3.7},
        {0.5, 0, 0, 1, 0.5},      // zero divisions: continuous
        {std::nan(""), 4, 0, 1, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SliderMath::snapped(c.n, c.divisions, c.min, c.max), c.expect, 1e-9) << c.n;
    EXPECT_EQ(SliderMath::normalized(5, 3, 3), 0.0);
    EXPECT_EQ(SliderMath::normalizedAt(50, 4, 2, false), 0.0); // no room: never a division by zero
    // An inset of 2 at both ends of 104 leaves 100 px, from x 2 to x 102; right to left the same x
    // counts from the other end.
    EXPECT_EQ(SliderMath::normalizedAt(2, 104, 2, false), 0.0);
    EXPECT_EQ(SliderMath::normalizedAt(102, 104, 2, false), 1.0);
    EXPECT_EQ(SliderMath::normalizedAt(102, 104, 2, true), 0.0);
}

TEST(SliderTest, GappedTrackSkipsDotsBesideTheHandle)
{
    // 104 wide, 4 divisions: dots at 2, 27, 52, 77, 102; a handle at 0.5 hides the middle one.
    const auto g = GappedSliderShape::geometryOf(QSizeF(104, 44), 4, false, 0, 0.5);
    EXPECT_EQ(g.handleX, 52);
    EXPECT_EQ(g.leftEnd, 52 - 2 - 6);
    EXPECT_EQ(g.dots, (std::vector<double>{2, 27, 77, 102}));
    const auto held = GappedSliderShape::geometryOf(QSizeF(104, 44), 4, false, 1, 0.5);
    EXPECT_EQ(held.handleWidth, 2);
    const auto rtl = GappedSliderShape::geometryOf(QSizeF(104, 44), 4, true, 0, 0.25);
    // Mirrored: 102 - 0.25 × 100 = 77.
    EXPECT_EQ(rtl.handleX, 77);
}

TEST(SliderTest, InteractionReportsEndOnceAndKeysStep)
{
    FakeTime time;
    ControlsWindow w;
    std::vector<double> changed, ended;
    Slider* slider = nullptr;
    slider = new Slider({.value = 1.0,
                         .onChanged = [&](double v) { changed.push_back(v); slider->setValue(v); },
                         .onChangeEnd = [&](double v) { ended.push_back(v); },
                         .min = 0.8,
                         .max = 1.4,
                         .divisions = 6},
                        &w.root);
    // The handle runs over 100 px from x 2. The value 1.0 lies a third of the way from 0.8 to 1.4,
    // so the tap lands exactly on it.
    slider->resize(104, 44);
    // A tap on the current value: no change, but the end is reported.
    mouse(slider, QEvent::MouseButtonPress, {2 + 100 * (1.0 / 3.0), 22});
    mouse(slider, QEvent::MouseButtonRelease, {2 + 100 * (1.0 / 3.0), 22});
    EXPECT_TRUE(changed.empty());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NEAR(ended[0], 1.0, 1e-9);
    // A drag past the end sends max; one end per interaction.
    mouse(slider, QEvent::MouseButtonPress, {60, 22});
    mouse(slider, QEvent::MouseMove, {500, 22});
    mouse(slider, QEvent::MouseButtonRelease, {500, 22});
    // This second release has no press before it and must not report another end.
    mouse(slider, QEvent::MouseButtonRelease, {500, 22});
    EXPECT_NEAR(changed.back(), 1.4, 1e-9);
    EXPECT_EQ(ended.size(), 2u);
    // Arrow keys move by one division and report both callbacks.
    changed.clear();
    ended.clear();
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(slider, &left);
    ASSERT_EQ(changed.size(), 1u);
    // One division is (1.4 - 0.8) / 6 = 0.1, taken from the 1.4 that onChanged stored during the
    // drag.
    EXPECT_NEAR(changed[0], 1.3, 1e-9);
    EXPECT_EQ(ended.size(), 1u);
}

} // namespace
} // namespace vantor_ui
