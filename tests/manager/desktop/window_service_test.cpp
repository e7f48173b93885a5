// The window service over a scripted host: first set-up, the queued show and hide with the
// taskbar settle, geometry capture and the blur effect.
#include "desktop_test_support.h"
#include "support/case_names.h"

#include "manager/desktop/window.h"

#include "platform/engine/fake_host.h"

#include <gtest/gtest.h>

namespace kolven::manager::desktop {
namespace {

using engine::MethodOutcome;
using engine::Value;
using engine::ValueMap;
using testing::drive;
using testing::driveVoid;

// The first display is larger than the default in both directions, so the default 848 x 640 comes
// back. The second is smaller in both, 800 below 848 and 600 below 640, so the window takes the
// whole display.
TEST(FittedWindowSize, TakesTheSmallerOfTheDisplayAndTheDefault)
{
    EXPECT_EQ(fittedWindowSize(QSizeF(1440, 900)), QSizeF(848, 640));
    EXPECT_EQ(fittedWindowSize(QSizeF(800, 600)), QSizeF(800, 600));
}

// Records the operations of the visibility controller; each answers on a later turn.
struct VisibilityFixture : ::testing::Test {
    runtime::FakeScheduler scheduler;
    std::vector<QString> log;
    bool visible = false;
    // The callbacks capture this and touch log and visible, so the controller is declared last: it
    // is built after the members it uses and destroyed before them.
    WindowVisibilityController controller{{
        [this]() -> QCoro::Task<void> {
            log.push_back(QStringLiteral("show"));
            visible = true;
            co_return;
        },
        [this]() -> QCoro::Task<void> {
            log.push_back(QStringLiteral("hide"));
            visible = false;
            co_return;
        },
        [this]() -> QCoro::Task<bool> { co_return visible; },
        [this](bool skip) -> QCoro::Task<void> {
            log.push_back(skip ? QStringLiteral("skip") : QStringLiteral("unskip"));
            co_return;
        },
    }};
};

// The clock starts at the first show. The hide at 200 ms runs at once but leaves the entry alone;
// 800 ms later, at 1000 ms, the pending removal runs and logs "skip".
TEST_F(VisibilityFixture, TheTaskbarEntryStaysForASecondAfterAShow)
{
    ASSERT_FALSE(driveVoid(scheduler, controller.show()).error);
    scheduler.advance(runtime::Millis(200));
    ASSERT_FALSE(driveVoid(scheduler, controller.hide()).error);
    EXPECT_EQ(log, (std::vector<QString>{"show", "unskip", "hide"}));
    scheduler.advance(runtime::Millis(800));
    EXPECT_EQ(log.back(), QStringLiteral("skip")) << "removed once the second after the show is over";

    // Show, hide and show run here with no clock advance between them. The hide leaves a removal
    // pending, and the second show must cancel its effect: 2000 ms later there is still no "skip",
    // or a visible window would have lost its taskbar entry.
    log.clear();
    ASSERT_FALSE(driveVoid(scheduler, controller.show()).error);
    ASSERT_FALSE(driveVoid(scheduler, controller.hide()).error);
    ASSERT_FALSE(driveVoid(scheduler, controller.show()).error);
    scheduler.advance(runtime::Millis(2000));
    EXPECT_EQ(log, (std::vector<QString>{"show", "unskip", "hide", "show", "unskip"})) << "a show in between keeps it";

    log.clear();
    // More than a second has passed since the last show, so the removal follows the hide directly
    // and no advance is needed.
    ASSERT_FALSE(driveVoid(scheduler, controller.hide()).error);
    EXPECT_EQ(log, (std::vector<QString>{"hide", "skip"}));
}

// Both calls are made before the scheduler gets a turn. The toggle has to read the visibility
// after the show has finished; a reading taken earlier could find the window still hidden and show
// it a second time. The log ends at "hide" because the clock is not advanced by the second that
// the taskbar removal waits for.
TEST_F(VisibilityFixture, ToggleWaitsForTheRunningShowThenHides)
{
    auto show = controller.show();
    auto toggle = controller.toggle();
    for (int i = 0; i < 5; ++i)
        scheduler.flush();
    EXPECT_EQ(log, (std::vector<QString>{"show", "unskip", "hide"}));
}

class WindowServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DesktopWindow::instance() is shared by the tests of the process, while the scheduler and
        // host are new for each one, so the binding is renewed before any method is scripted.
        DesktopWindow::instance().rebind();
        for (const char* m : {"ensureInitialized", "setTitleBarStyle", "setBounds", "setMinimumSize", "setPreventClose", "setEffect"})
            host.onMethod(channel, QString::fromLatin1(m), Value());
        // Answered through a callback, so a test can change maximized after set-up and the next
        // query sees it. The two states below are fixed.
        host.onMethod(channel, QStringLiteral("isMaximized"), [this](const Value&) { return MethodOutcome::success(maximized); });
        host.onMethod(channel, QStringLiteral("isFullScreen"), Value(false));
        host.onMethod(channel, QStringLiteral("isMinimized"), Value(false));
        host.onMethod(channel, QStringLiteral("getBounds"), Value(ValueMap{{"x", 10.0}, {"y", 20.0}, {"width", 900.0}, {"height", 700.0}}));
        // Only the effect "none" is reported as supported. The lookup is dereferenced directly, so
        // each query has to carry an "effect" argument.
        host.onMethod(channel, QStringLiteral("isEffectSupported"), [](const Value& a) {
            return MethodOutcome::success(a.find(QStringLiteral("effect"))->toString() == QLatin1String("none"));
        });
    }
    // Returns the method names in call order since the host was created. A test that calls init
    // twice has to cut off the first part itself.
    [[nodiscard]] std::vector<QString> methods() const
    {
        std::vector<QString> out;
        for (const auto& c : host.calls())
            out.push_back(c.call.method);
        return out;
    }

    runtime::FakeScheduler scheduler;
    engine::FakeHost host;
    const QString channel = QStringLiteral("window");
    bool maximized = false;
};

// For the 900 x 600 window used below, the positions fully inside the first screen are x 0 to 380
// and y 30 to 200. On the second screen they are x 1280 to 2300 and y 0 to 480. The expected
// values of the moved cases are the nearest points in these ranges.
struct TwoScreens final : ScreenGeometry {
    // A 1280x800 display with a 30 px panel on top, and a second one to its right.
    Display primaryDisplay() const override { return {QSizeF(1280, 800), QPointF(0, 30), QSizeF(1280, 770)}; }
    std::vector<Display> allDisplays() const override
    {
        return {primaryDisplay(), {QSizeF(1920, 1080), QPointF(1280, 0), QSizeF(1920, 1080)}};
    }
    QPointF cursorScreenPoint() const override { return {}; }
};

// An empty left and top stand for a window that was never placed. An empty expected means that
// there is no position to restore and the caller has to choose one.
struct RestoreCase {
    const char* name;
    std::optional<double> left, top;
    std::optional<QPointF> expected;
    friend void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }
};

// The screen with the larger overlap wins. At x 700 the window reaches 1600, with 580 px on the
// first screen and 320 on the second, so it moves to 1280 - 900 = 380. At x 1100 only 180 px are
// on the first, so it moves to 1280. At 3100, 1000 a corner of 100 x 80 px is enough to keep it,
// at 3200 - 900 = 2300 and 1080 - 600 = 480. At x 3500 nothing overlaps, since the second screen
// ends at 3200.
const RestoreCase kRestoreCases[] = {
    {"never placed", std::nullopt, std::nullopt, std::nullopt},
    {"on the first screen", 100, 60, QPointF(100, 60)},
    {"on the second screen", 1500, 200, QPointF(1500, 200)},
    // Hanging off a screen: moved just inside the one it mostly covers.
    {"under the top panel", 100, 0, QPointF(100, 30)},
    {"half off the left edge", -450, 100, QPointF(0, 100)},
    {"half off the bottom", 200, 500, QPointF(200, 200)},
    {"mostly on the first of both", 700, 100, QPointF(380, 100)},
    {"mostly on the second of both", 1100, 100, QPointF(1280, 100)},
    {"a corner left on the second after its resolution dropped", 3100, 1000, QPointF(2300, 480)},
    {"on a screen that is gone", 3500, 100, std::nullopt},
    {"far above every screen", 100, -5000, std::nullopt},
};

class RestoredWindowPositionOf : public ::testing::TestWithParam<RestoreCase> { };

TEST_P(RestoredWindowPositionOf, AWindowReopensWhereItWasFullyOnAScreen)
{
    const TwoScreens screens;
    const QSizeF size(900, 600);
    const RestoreCase& c = GetParam();
    models::WindowProps props;
    props.width = size.width();
    props.height = size.height();
    props.left = c.left;
    props.top = c.top;
    EXPECT_EQ(restoredWindowPosition(props, size, screens), c.expected);
}

INSTANTIATE_TEST_SUITE_P(RestoredWindowPosition, RestoredWindowPositionOf, ::testing::ValuesIn(kRestoreCases),
                         kolven::case_tables::CaseName());

TEST_F(WindowServiceTest, InitSetsUpTheWindowInOrderWithTheSavedSizeAndPosition)
{
    TwoScreens screens;
    // setInstance hands back the instance it replaces, which is kept so the end of the test can
    // reinstall it; screens is a local and must not stay registered after it is gone.
    ScreenGeometry* saved = ScreenGeometry::setInstance(&screens);
    models::WindowProps props;
    props.width = 1000;
    props.height = 700;
    props.left = 40;
    props.top = 50;
    ASSERT_FALSE(driveVoid(scheduler, Window::instance().init(11, props)).error);
    // The saved rectangle ends at 1040, 750, inside the usable area of the first screen, so one
    // setBounds carries position and size together, unchanged.
    EXPECT_EQ(methods(), (std::vector<QString>{"ensureInitialized", "setTitleBarStyle", "setBounds", "setMinimumSize", "setPreventClose"}));
    EXPECT_EQ(host.calls()[2].call.arguments,
              Value(ValueMap{{"x", 40.0}, {"y", 50.0}, {"width", 1000.0}, {"height", 700.0}}));
    EXPECT_EQ(host.calls()[4].call.arguments, Value(ValueMap{{"value", true}}));

    // A first start (no position) is centred on the screen, below its panel.
    const std::size_t before = host.calls().size();
    props.left.reset();
    props.top.reset();
    ASSERT_FALSE(driveVoid(scheduler, Window::instance().init(11, props)).error);
    const std::vector<QString> all = methods();
    // Without a position the size is set first, then the bounds are read back, and a second
    // setBounds carries only x and y.
    EXPECT_EQ(std::vector<QString>(all.begin() + long(before), all.end()),
              (std::vector<QString>{"ensureInitialized", "setTitleBarStyle", "setBounds", "getBounds", "setBounds",
                                    "setMinimumSize", "setPreventClose"}));
    // Centring uses the size the host reports, 900 x 700, and not the requested 1000 x 700: x is
    // (1280 - 900) / 2 = 190, and y is 30 + (770 - 700) / 2 = 65.
    EXPECT_EQ(host.calls()[before + 4].call.arguments, Value(ValueMap{{"x", 190.0}, {"y", 65.0}}));
    ScreenGeometry::setInstance(saved);
}

TEST_F(WindowServiceTest, CaptureTakesTheSizeAndPositionAndSkipsAMaximisedWindow)
{
    // The position differs from the one getBounds reports, so the checks can tell a fresh reading
    // from a stored value. The scale has no counterpart in the bounds and must come through from
    // stored.
    models::WindowProps stored;
    stored.top = 5;
    stored.left = 6;
    stored.scale = 2;
    const auto captured = drive(scheduler, Window::instance().captureNormalGeometry(stored));
    // Two layers are checked: the outer value says that the task finished with a result, the inner
    // one that there was a geometry to capture.
    ASSERT_TRUE(captured.value && *captured.value);
    EXPECT_EQ((*captured.value)->width, 900);
    EXPECT_EQ((*captured.value)->height, 700);
    EXPECT_EQ((*captured.value)->left, 10) << "the position is kept so the window reopens where it was";
    EXPECT_EQ((*captured.value)->top, 20);
    EXPECT_EQ((*captured.value)->scale, 2);
    maximized = true;
    // The task still succeeds, but its inner value is empty, so the caller keeps the stored size
    // instead of the maximised one.
    EXPECT_FALSE(*drive(scheduler, Window::instance().captureNormalGeometry(stored)).value);
}

// An unsupported effect is not an error: setBlur answers false, and the last call to the host
// names "none" with a null tint while still passing the brightness.
TEST_F(WindowServiceTest, AWindowWithoutEffectsGetsNoBlur)
{
    const auto blur = drive(scheduler, Window::instance().setBlur(vantor_ui::Brightness::dark, true));
    ASSERT_FALSE(blur.error);
    EXPECT_FALSE(*blur.value);
    EXPECT_EQ(host.calls().back().call.arguments, Value(ValueMap{{"effect", "none"}, {"tint", nullptr}, {"brightness", "dark"}}));
}

} // namespace
} // namespace kolven::manager::desktop
