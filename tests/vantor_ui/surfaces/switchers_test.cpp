/*
 * Runs the animated switchers and the null status switcher on a fake clock and compares what is on
 * screen at chosen moments. Each test creates the clock first, then a visible stage, then a
 * switcher on it. A change of child leaves the old content as a fading picture beside the new live
 * widget until the run ends, and the tests read these entries back by opacity, scale and position.
 * The null status tests add a layer above this: flags choose a slot, and the slot decides which
 * child the inner switcher shows.
 */
#include "fake_time.h"

#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/null_status_switcher.h"
#include "vantor_ui/surfaces/switchers.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::FakeTime;

// Returned without a parent, to be handed to a switcher. The fixed size makes the expected
// positions exact.
QWidget* slotBox(int w = 40, int h = 20)
{
    auto* b = new QWidget();
    b->setFixedSize(w, h);
    return b;
}

struct SwitchStage {
    // The scopes are installed before any switcher exists, the localisations among them because a
    // built-in null status takes its label from there. The root is shown here already, so widgets
    // added later must be shown one by one.
    SwitchStage()
    {
        Theme::install(&root, ThemeData::create());
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        UiLocalizations::install(&root, std::make_shared<UiLocalizations>());
        root.resize(300, 200);
        root.show();
    }
    QWidget root;
};

TEST(FadeThroughTest, CurvesOfTheRun)
{
    // Outgoing: fades out along legacy accelerate within the first 30 %, then stays out.
    EXPECT_EQ(FadeThrough::fadeOutOpacity(0.0), 1.0);
    // 0.3 is the turning point: the outgoing content has reached 0 just as the incoming one may
    // start, so the two never overlap.
    EXPECT_EQ(FadeThrough::fadeOutOpacity(0.3), 0.0);
    EXPECT_EQ(FadeThrough::fadeOutOpacity(0.8), 0.0);
    // Incoming: invisible at 92 % until 30 %, then in and up along legacy decelerate.
    EXPECT_EQ(FadeThrough::fadeInOpacity(0.2), 0.0);
    EXPECT_EQ(FadeThrough::scaleIn(0.2), 0.92);
    // At 0.65 the incoming part is half done, (0.65 - 0.3) / 0.7 = 0.5, and a decelerating curve
    // is past its middle by then.
    EXPECT_GT(FadeThrough::fadeInOpacity(0.65), 0.5);
    EXPECT_EQ(FadeThrough::fadeInOpacity(1.0), 1.0);
    EXPECT_EQ(FadeThrough::scaleIn(1.0), 1.0);
}

// Entries on screen over time: "opacity@scale" oldest first; "*" marks the live child.
std::string entriesOf(const SwitcherBase& s)
{
    std::string out;
    for (int i = 0; i < s.entryCount(); ++i) {
        const SwitchVisual v = s.visualAt(i);
        char buf[48];
        // Two decimals keep the table readable and hide tiny differences from the curves. A
        // picture gets no star, so a star also proves that the entry is still a live widget.
        std::snprintf(buf, sizeof buf, "%s%.2f@%.2f", s.isSnapshot(i) ? "" : "*", v.opacity, v.scale);
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

TEST(SwitcherTest, ScenariosOnTheFakeClock)
{
    struct Step {
        // Counted from the start of the scenario, not from the step before, so steps must be
        // listed in rising order. Two steps may share a time.
        int atMs;
        int switchTo; // key to switch to, or -1 to only look
        const char* expect;
    };
    struct Scenario {
        const char* name;
        // A function and not a widget, because each scenario needs a switcher on a stage of its
        // own.
        std::function<SwitcherBase*(QWidget*)> make;
        std::vector<Step> steps;
    };
    // Two changes in a row, traced: the third child starts at 100 ms. At that moment the second is
    // at 100 / 300 = 0.33 of its run, just past the wait of 0.3, so its opacity is 0.17 and its
    // scale 0.92 + 0.08 * 0.17 = 0.93. At 300 ms the third has run 200 of 300 ms and is at 0.86.
    // In the fade-scale case the overshoot moves both entries by the same 0.03: 0.40 down to 0.37
    // and 1.00 up to 1.03.
    const Scenario scenarios[] = {
        {"fade-through: the first child at once, then out fast and in slowly",
         [](QWidget* p) { return new FadeThroughBox(p); },
         {{0, 0, "*1.00@1.00"},
          {0, 1, "1.00@1.00 *0.00@0.92"},
          {45, -1, "0.68@1.00 *0.00@0.92"},
          {90, -1, "0.00@1.00 *0.00@0.92"},
          {300, -1, "*1.00@1.00"}}},
        {"fade-through: two changes within 300 ms leave three entries",
         [](QWidget* p) { return new FadeThroughBox(p); },
         {{0, 0, "*1.00@1.00"},
          {0, 1, "1.00@1.00 *0.00@0.92"},
          // the second barely showed and starts leaving
          {100, 2, "0.00@1.00 0.17@0.93 *0.00@0.92"},
          // the first is gone at 300; the second is out, still leaving; the third comes in
          {300, -1, "0.00@1.00 *0.86@0.99"},
          {400, -1, "*1.00@1.00"}}},
        {"fade: a cross-fade over 300 ms",
         [](QWidget* p) { return new FadeBox(p); },
         {{0, 0, "*1.00@1.00"}, {0, 1, "1.00@1.00 *0.00@1.00"}, {300, -1, "*1.00@1.00"}}},
        {"fade-scale: from 40 % with an overshoot below it at the start",
         [](QWidget* p) { return new FadeScaleBox(p); },
         {{0, 0, "*1.00@1.00"}, {0, 1, "1.00@1.00 *0.00@0.40"}, {40, -1, "1.00@1.03 *0.00@0.37"}, {300, -1, "*1.00@1.00"}}},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        // A new clock and stage for each scenario, so no animation or time carries over. The clock
        // is declared first and therefore outlives the widgets.
        FakeTime time;
        SwitchStage stage;
        SwitcherBase* s = sc.make(&stage.root);
        s->setGeometry(0, 0, 200, 100);
        s->show();
        int now = 0;
        for (const Step& step : sc.steps) {
            // Turns the absolute time into a difference; for two steps at the same time this
            // advances by 0.
            time.advance(step.atMs - now);
            now = step.atMs;
            if (step.switchTo >= 0) {
                s->setChild(slotBox(), step.switchTo);
                // The frame gives the new run its start time, so the following steps measure from
                // the switch.
                time.frame();
            }
            EXPECT_EQ(entriesOf(*s), step.expect) << "at " << step.atMs << " ms";
        }
    }
}

TEST(SwitcherTest, SameKeyUpdatesInPlaceAndAlignmentDefaults)
{
    FakeTime time;
    SwitchStage stage;
    FadeThroughBox through(&stage.root);
    through.setGeometry(0, 0, 200, 100);
    through.show();
    through.setChild(slotBox(), 7);
    QWidget* replacement = slotBox(60, 30);
    through.setChild(replacement, 7);
    // The same key means the same content with a new widget: it is exchanged on the spot, with no
    // second entry and no animation.
    EXPECT_EQ(through.entryCount(), 1);
    EXPECT_EQ(through.currentChild(), replacement);
    // Centre-left by default; the fade box centres.
    EXPECT_EQ(replacement->parentWidget()->geometry(), QRect(0, 35, 60, 30));
    FadeBox fade(&stage.root);
    fade.setGeometry(0, 0, 200, 100);
    fade.show();
    QWidget* centred = slotBox(60, 30);
    fade.setChild(centred, 1);
    // The child sits in a wrapper of its own size, and the wrapper is what gets placed: (200 - 60)
    // / 2 = 70 across and (100 - 30) / 2 = 35 down. The fade-through box above uses the same 35
    // but stays at x = 0.
    EXPECT_EQ(centred->parentWidget()->geometry(), QRect(70, 35, 60, 30));
}

TEST(SwitcherTest, AnimationsOffSwitchAtOnceAndFocusFollowsTheNewContent)
{
    FakeTime time;
    SwitchStage stage;
    {
        // Turns animations off until the closing brace. The fade box below lies outside the block,
        // because it needs a running fade to have a leaving entry.
        ScopedMotionPolicy off(false);
        FadeThroughBox through(&stage.root);
        through.setGeometry(0, 0, 200, 100);
        through.show();
        through.setChild(slotBox(), 0);
        through.setChild(slotBox(), 1);
        time.frame();
        // A single frame with no time passed is enough for the old entry to be gone and the new
        // one to be at full opacity.
        EXPECT_EQ(entriesOf(through), "*1.00@1.00");
    }
    FadeBox fade(&stage.root);
    fade.setGeometry(0, 0, 200, 100);
    fade.show();
    auto* first = new QLineEdit();
    fade.setChild(first, 0);
    // Focus is only given inside an active window, and the handover below means nothing unless the
    // first field really had it.
    QApplication::setActiveWindow(&stage.root);
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    auto* second = new QLineEdit();
    fade.setChild(second, 1);
    // The leaving content is a picture only: input and focus belong to the new one.
    EXPECT_TRUE(second->hasFocus());
    // Entry 0 is the oldest, so this is the field that is leaving.
    EXPECT_TRUE(fade.isSnapshot(0));
}

TEST(SwitcherTest, FadeBoxHandsItsAnimationToIndicatorsInside)
{
    FakeTime time;
    SwitchStage stage;
    FadeBox fade(&stage.root);
    fade.setGeometry(0, 0, 200, 100);
    fade.show();
    fade.setChild(slotBox(), 0);
    auto* indicator = new ActivityIndicator(std::nullopt, std::nullopt, true);
    fade.setChild(indicator, 1);
    time.frame();
    // Looked up from the indicator upwards, which works only once the box has taken the indicator
    // in.
    Animation* presence = ActivityPresence::maybeOf(indicator);
    ASSERT_NE(presence, nullptr);
    EXPECT_LT(presence->value(), 0.1);
    time.advance(300);
    // The value the indicator sees is that of the fade itself: near 0 after the first frame and
    // exactly 1 when the 300 ms are over.
    EXPECT_EQ(presence->value(), 1.0);
}

// The null status switcher's slots over time.
TEST(NullStatusSwitcherTest, Scenarios)
{
    using State = NullStatusSwitcher::State;
    struct Step {
        int atMs;
        std::optional<State> set;
        const char* slot; // "blank" when nothing is shown
    };
    struct Scenario {
        const char* name;
        // Going by the cases below, the three flags stand for loading, empty and filtered, in this
        // order. Empty and filtered together give the no-results slot, empty alone the empty one.
        State start;
        bool withLoadingView;
        std::vector<Step> steps;
    };
    // An unset slot is the blank state, so it must be tested before the name is asked for.
    auto name = [](const NullStatusSwitcher& s) {
        return s.slot() ? nullStatusSlotName(*s.slot()).toStdString() : std::string("blank");
    };
    // The 400 ms wait is checked on both sides, at 399 and at 400. Content that arrives at 200 ms
    // must also cancel the wait, which is why that case looks again at 600.
    const Scenario scenarios[] = {
        {"loaded at creation: content at once", {false, false, false}, true, {{0, {}, "_NullStatusSlot.content"}}},
        {"loading without a loading view: blank until loaded",
         {true, false, false},
         false,
         {{0, {}, "blank"}, {1000, {}, "blank"}, {1200, State{false, false, false}, "_NullStatusSlot.content"}}},
        {"loading with a loading view: blank for 400 ms, then the view",
         {true, false, false},
         true,
         {{399, {}, "blank"},
          {400, {}, "_NullStatusSlot.loading"},
          {900, State{false, true, false}, "_NullStatusSlot.empty"},
          // loaded is final: loading again keeps the state shown
          {1000, State{true, true, false}, "_NullStatusSlot.empty"}}},
        {"loaded before 400 ms: the loading view never shows",
         {true, false, false},
         true,
         {{200, State{false, false, false}, "_NullStatusSlot.content"}, {600, {}, "_NullStatusSlot.content"}}},
        {"filtered to nothing, then the filter cleared",
         {false, true, true},
         true,
         {{0, {}, "_NullStatusSlot.noResults"}, {100, State{false, true, false}, "_NullStatusSlot.empty"}}},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        FakeTime time;
        SwitchStage stage;
        // Left empty when the scenario has no loading view; the switcher then stays blank however
        // long loading takes.
        NullStatusSwitcher::Factory loadingView;
        if (sc.withLoadingView)
            loadingView = [] { return new ActivityIndicator(std::nullopt, std::nullopt, true); };
        NullStatusSwitcher s(sc.start, loadingView, [] { return new NullStatus(searchIllustration(), QStringLiteral("Nothing")); },
                             slotBox(), true, &stage.root);
        s.setGeometry(0, 0, 300, 200);
        s.show();
        int now = 0;
        for (const Step& step : sc.steps) {
            time.advance(step.atMs - now);
            now = step.atMs;
            if (step.set)
                s.setState(*step.set);
            // Read straight after setState, without a frame: the slot changes at once and only the
            // picture on screen follows over time.
            EXPECT_EQ(name(s), step.slot) << "at " << step.atMs << " ms";
        }
    }
}

TEST(NullStatusSwitcherTest, SlotChangesCrossFadeAndKeepTheContent)
{
    FakeTime time;
    SwitchStage stage;
    QWidget* content = slotBox();
    NullStatusSwitcher s({false, true, true}, {}, [] { return new NullStatus(searchIllustration(), QStringLiteral("Empty")); },
                         content, true, &stage.root);
    s.setGeometry(0, 0, 300, 200);
    s.show();
    // The no-results state carries the localised label.
    auto* noResults = qobject_cast<NullStatus*>(s.switcher()->currentChild());
    // The cast gives null if the child is of another type, so this also proves that the built-in
    // view is shown and not the content.
    ASSERT_NE(noResults, nullptr);
    s.setState({false, false, false});
    time.frame();
    EXPECT_EQ(s.switcher()->entryCount(), 2);
    time.advance(75);
    const SwitchVisual leaving = s.switcher()->visualAt(0), entering = s.switcher()->visualAt(1);
    // Only bounds are checked. The incoming child is already visible at 75 ms, earlier than the 90
    // ms wait of a 300 ms fade-through, so the timings of the FadeThroughBox table do not apply
    // here.
    EXPECT_LT(leaving.opacity, 1.0);
    EXPECT_GT(entering.opacity, 0.0);
    EXPECT_GE(entering.scale, 0.92);
    time.advance(300);
    EXPECT_EQ(s.switcher()->entryCount(), 1);
    EXPECT_EQ(s.switcher()->currentChild(), content);
    // Back to empty and to content again: the same content widget returns.
    s.setState({false, true, false});
    // Longer than the whole change, so the content has fully left the screen before it is asked
    // for again.
    time.advance(400);
    s.setState({false, false, false});
    time.advance(400);
    // The content is created once by the caller and must survive being switched out. Deleting it
    // with its entry would leave this pointer dangling.
    EXPECT_EQ(s.switcher()->currentChild(), content);
}

} // namespace
} // namespace vantor_ui
