// The "window" channel end to end: the library's client against the host's plug-in on one
// registry, with a widget standing for the application's view.
#include "desktop_test_support.h"

#include "manager/desktop/desktop_window.h"
#include "window_plugin.h"

#include "platform/engine/fake_host.h"
#include "platform/engine/method_channel.h"
#include "support/case_names.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kolven::manager::desktop {
namespace {

using engine::Value;
using engine::ValueMap;
using testing::drive;
using testing::driveVoid;

// Tests the window channel from both ends: the client and raw calls against the real plug-in on a
// private registry, then the client alone against a scripted host, and finally the centring
// arithmetic on made-up displays. This listener writes down an event name per callback, so the
// cases can compare order and repetition as plain lists; it is also a QObject, so one object
// serves for both arguments of listen. Calls run on a fake scheduler, which lets the cases step
// through delays by the millisecond. The plug-in has no window until a widget exists and
// ensureInitialized has run.
struct RecordingListener final : QObject, WindowListener {
    std::vector<QString> events;
    void onWindowClose() override { events.push_back(QStringLiteral("close")); }
    void onWindowFocus() override { events.push_back(QStringLiteral("focus")); }
    void onWindowBlur() override { events.push_back(QStringLiteral("blur")); }
    void onWindowShow() override { events.push_back(QStringLiteral("show")); }
    void onWindowHide() override { events.push_back(QStringLiteral("hide")); }
    void onWindowMaximize() override { events.push_back(QStringLiteral("maximize")); }
    void onWindowUnmaximize() override { events.push_back(QStringLiteral("unmaximize")); }
    void onWindowMinimize() override { events.push_back(QStringLiteral("minimize")); }
    void onWindowRestore() override { events.push_back(QStringLiteral("restore")); }
    void onWindowGeometryChanged() override { events.push_back(QStringLiteral("geometry-changed")); }
    void onWindowEnterFullScreen() override { events.push_back(QStringLiteral("enter-full-screen")); }
    void onWindowLeaveFullScreen() override { events.push_back(QStringLiteral("leave-full-screen")); }
    void onWindowShouldTerminate() override { events.push_back(QStringLiteral("should-terminate")); }
    void onWindowActivate() override { events.push_back(QStringLiteral("activate")); }
    // Activation follows the platform's focus, which the offscreen desktop hands out freely.
    [[nodiscard]] std::vector<QString> withoutFocus() const
    {
        std::vector<QString> out;
        for (const QString& e : events) {
            if (e != QLatin1String("focus") && e != QLatin1String("blur"))
                out.push_back(e);
        }
        return out;
    }
};

class WindowChannelContractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client and the raw MethodChannel are not handed a registry, so the private one has
        // to be the current instance before either of them is built.
        previous = engine::ChannelRegistry::setInstance(&registry);
        // The view is looked up through a callback because it doesn't exist yet; the callback
        // gives null until bind creates the widget.
        plugin = std::make_unique<host::WindowPlugin>(registry, [this] { return view.get(); });
        client = std::make_unique<DesktopWindow>();
        client->listen(&listener, &listener);
    }
    void TearDown() override
    {
        // The client goes first and then the plug-in, both while their registry is still the
        // current one; the earlier instance is put back last.
        client.reset();
        plugin.reset();
        engine::ChannelRegistry::setInstance(previous);
    }

    // A raw call, for argument shapes the client never sends.
    std::exception_ptr rawCall(const QString& method, Value args)
    {
        engine::MethodChannel channel(QStringLiteral("window"));
        // Channel, method and arguments are passed as parameters so that they live in the
        // coroutine's frame while the call waits for its answer. The result is the exception, or
        // null if the call succeeded.
        return driveVoid(scheduler, [](engine::MethodChannel c, QString m, Value a) -> QCoro::Task<void> {
                   (void)co_await c.invokeMethod(m, a);
               }(channel, method, std::move(args)))
            .error;
    }
    // Flattens an outcome for comparison: no error gives two empty strings, a ChannelException its
    // code and message, and any other exception the code "other", which is how an unknown method
    // shows up below.
    static std::pair<QString, QString> codeAndMessage(std::exception_ptr error)
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const engine::ChannelException& e) {
            return {e.code(), e.message()};
        } catch (...) {
            return {QStringLiteral("other"), {}};
        }
        return {};
    }
    void bind()
    {
        // The widget must exist before ensureInitialized, which otherwise fails with
        // not_initialized. Its size of 600 by 400 is what the geometry case expects to find
        // unchanged after its moves.
        view = std::make_unique<QWidget>();
        view->resize(600, 400);
        ASSERT_FALSE(driveVoid(scheduler, client->ensureInitialized()).error);
    }

    runtime::FakeScheduler scheduler;
    engine::ChannelRegistry registry;
    engine::ChannelRegistry* previous = nullptr;
    std::unique_ptr<QWidget> view;
    std::unique_ptr<host::WindowPlugin> plugin;
    std::unique_ptr<DesktopWindow> client;
    RecordingListener listener;
};

// One malformed call and the argument key that its error has to name.
struct BadArgsCase {
    const char* name;
    const char* method;
    ValueMap args;
    const char* key;
    // GoogleTest finds this overload by argument-dependent lookup and prints the row's name
    // instead of its raw bytes.
    friend void PrintTo(const BadArgsCase& c, std::ostream* os) { *os << c.name; }
};

// Where several keys are missing, the row names the one checked first: an empty setMinimumSize
// reports width, and height is reported once width is present. Number kinds matter too: brightness
// refuses the whole number 1, while setBounds takes a width of 10 and goes on to complain about
// the height.
std::vector<BadArgsCase> badArgsCases()
{
    return {
        {"show without inactive", "show", {}, "inactive"},
        {"show inactive a number", "show", {{"inactive", 1}}, "inactive"},
        {"setPreventClose without value", "setPreventClose", {}, "value"},
        {"setPreventClose value a text", "setPreventClose", {{"value", "yes"}}, "value"},
        {"setFullScreen value null", "setFullScreen", {{"value", nullptr}}, "value"},
        {"setBounds x a text", "setBounds", {{"x", "left"}}, "x"},
        {"setBounds y a flag", "setBounds", {{"x", 1.0}, {"y", true}}, "y"},
        {"setBounds width a map", "setBounds", {{"width", ValueMap{}}}, "width"},
        {"setBounds height a text", "setBounds", {{"width", 10}, {"height", "tall"}}, "height"},
        {"setMinimumSize without width", "setMinimumSize", {}, "width"},
        {"setMinimumSize without height", "setMinimumSize", {{"width", 380.0}}, "height"},
        {"setAlwaysOnTop without value", "setAlwaysOnTop", {}, "value"},
        {"setTitleBarStyle without style", "setTitleBarStyle", {}, "style"},
        {"setTitleBarStyle style a number", "setTitleBarStyle", {{"style", 1}}, "style"},
        {"setTitleBarStyle without windowButtonVisibility", "setTitleBarStyle", {{"style", "hidden"}}, "windowButtonVisibility"},
        {"setSkipTaskbar value a number", "setSkipTaskbar", {{"value", 0}}, "value"},
        {"setRoundedCorners without value", "setRoundedCorners", {}, "value"},
        {"isEffectSupported without effect", "isEffectSupported", {}, "effect"},
        {"isEffectSupported unknown effect", "isEffectSupported", {{"effect", "sparkle"}}, "effect"},
        {"setEffect without effect", "setEffect", {}, "effect"},
        {"setEffect unknown effect", "setEffect", {{"effect", "wobble"}}, "effect"},
        {"setEffect tint a text", "setEffect", {{"effect", "none"}, {"tint", "red"}}, "tint"},
        {"setEffect brightness a text", "setEffect", {{"effect", "none"}, {"brightness", "dim"}}, "brightness"},
        {"setEffect brightness a whole number", "setEffect", {{"effect", "none"}, {"brightness", 1}}, "brightness"},
    };
}

// Each shape is tried before the window is bound and after.
class WindowChannelBadArgs : public WindowChannelContractTest,
                             public ::testing::WithParamInterface<std::tuple<BadArgsCase, bool>> { };

TEST_P(WindowChannelBadArgs, ErrorNamesTheMethodAndKey)
{
    const auto& [c, bound] = GetParam();
    // The expected error is the same in both states, so arguments must be checked before the
    // binding; otherwise the unbound half would get not_initialized instead of bad_args.
    if (bound)
        bind();
    const auto [code, message] = codeAndMessage(rawCall(QString::fromLatin1(c.method), c.args));
    EXPECT_EQ(code, QStringLiteral("bad_args"));
    EXPECT_EQ(message, QStringLiteral("%1: %2").arg(QLatin1String(c.method), QLatin1String(c.key)));
}

// Combining the 24 rows with both flag values gives 48 tests.
INSTANTIATE_TEST_SUITE_P(WindowChannelContractTest, WindowChannelBadArgs,
                         ::testing::Combine(::testing::ValuesIn(badArgsCases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BadArgsCase, bool>>& info) {
                             // Each row occurs twice, and GoogleTest demands unique names, so the
                             // suffix tells the two apart.
                             return kolven::case_tables::caseName(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "_bound" : "_before_initialisation");
                         });

TEST_F(WindowChannelContractTest, EveryMethodButEnsureInitializedWaitsForAWindow)
{
    // The arguments here are all well formed, because a bad one would be reported before the
    // missing window.
    const std::vector<std::pair<const char*, ValueMap>> calls = {
        {"show", {{"inactive", false}}}, {"hide", {}}, {"focus", {}}, {"close", {}}, {"isVisible", {}},
        {"setPreventClose", {{"value", true}}}, {"isMaximized", {}}, {"maximize", {}}, {"unmaximize", {}},
        {"isMinimized", {}}, {"minimize", {}}, {"restore", {}}, {"isFullScreen", {}},
        {"setFullScreen", {{"value", false}}}, {"getBounds", {}}, {"setBounds", {}}, {"isPositionSupported", {}},
        {"setMinimumSize", {{"width", 380.0}, {"height", 400.0}}}, {"isAlwaysOnTop", {}},
        {"setAlwaysOnTop", {{"value", true}}}, {"setTitleBarStyle", {{"style", "hidden"}, {"windowButtonVisibility", true}}},
        {"setSkipTaskbar", {{"value", true}}}, {"setRoundedCorners", {{"value", true}}},
        {"isEffectSupported", {{"effect", "none"}}}, {"setEffect", {{"effect", "none"}}}, {"startDragging", {}},
    };
    // These 26 calls and ensureInitialized make 27. The number is written by hand, so a method
    // added to the channel needs a row here and a new total.
    ASSERT_EQ(calls.size() + 1, 27u);
    for (const auto& [method, args] : calls) {
        const auto [code, message] = codeAndMessage(rawCall(QString::fromLatin1(method), args));
        EXPECT_EQ(code, QStringLiteral("not_initialized")) << method;
        EXPECT_EQ(message, QStringLiteral("ensureInitialized has not run")) << method;
    }
    // Without a view there is nothing to bind either.
    const auto [code, message] = codeAndMessage(driveVoid(scheduler, client->ensureInitialized()).error);
    EXPECT_EQ(code, QStringLiteral("not_initialized"));
    // The code is the same as above, so the differing message is what separates a missing view
    // from a call made too early.
    EXPECT_NE(message, QStringLiteral("ensureInitialized has not run"));
    // An unknown method is reported as unknown even though no window is bound, not as
    // not_initialized.
    EXPECT_EQ(codeAndMessage(rawCall(QStringLiteral("setOpacity"), {})).first, QStringLiteral("other"));
}

TEST_F(WindowChannelContractTest, OnlyThePlainBackgroundIsSupportedHere)
{
    bind();
    for (const char* effect : {"transparent", "blur", "acrylic", "mica", "glass"}) {
        // Asking about an effect that this host lacks is a normal question answered with false;
        // setting it is what fails.
        const auto supported = drive(scheduler, [](QString e) -> QCoro::Task<Value> {
            co_return co_await engine::MethodChannel(QStringLiteral("window")).invokeMethod(QStringLiteral("isEffectSupported"), ValueMap{{"effect", e}});
        }(QString::fromLatin1(effect)));
        EXPECT_EQ(*supported.value, Value(false)) << effect;
        const auto [code, message] = codeAndMessage(rawCall(QStringLiteral("setEffect"), ValueMap{{"effect", effect}}));
        EXPECT_EQ(code, QStringLiteral("unsupported"));
        EXPECT_EQ(message, QStringLiteral("effect %1 is not supported").arg(QLatin1String(effect)));
    }
    EXPECT_TRUE(*drive(scheduler, client->isEffectSupported(WindowEffect::none)).value);
    // The brightness "dark" is accepted here, while the table above has "dim" refused for the same
    // effect.
    EXPECT_FALSE(driveVoid(scheduler, client->setEffect(WindowEffect::none, QStringLiteral("dark"))).error);
}

TEST_F(WindowChannelContractTest, ShowHideAndAPreventedCloseReportTheirEventsInOrder)
{
    bind();
    // With prevention on, close just reports its event and leaves the widget showing, so the later
    // hide still has something to hide.
    ASSERT_FALSE(driveVoid(scheduler, client->setPreventClose()).error);
    ASSERT_FALSE(driveVoid(scheduler, client->show()).error);
    ASSERT_FALSE(driveVoid(scheduler, client->show()).error); // already visible: no event
    EXPECT_TRUE(*drive(scheduler, client->isVisible()).value);
    ASSERT_FALSE(driveVoid(scheduler, client->close()).error);
    EXPECT_TRUE(view->isVisible()) << "closing is the library's decision";
    ASSERT_FALSE(driveVoid(scheduler, client->hide()).error);
    // The second hide changes nothing and reports nothing, so five calls leave three events in the
    // list.
    ASSERT_FALSE(driveVoid(scheduler, client->hide()).error);
    scheduler.flush();
    EXPECT_EQ(listener.withoutFocus(), (std::vector<QString>{QStringLiteral("show"), QStringLiteral("close"), QStringLiteral("hide")}));
    EXPECT_FALSE(*drive(scheduler, client->isVisible()).value);
}

TEST_F(WindowChannelContractTest, AllFourteenEventsArriveInTheOrderTheHostSentThem)
{
    bind();
    // The names enter at the plug-in's controller and pass through the channel and the client to
    // the listener. As the listener writes its own literals, a name routed to the wrong callback
    // shows up as a mismatch.
    for (WindowEvent e : kWindowEvents)
        plugin->controller().onEvent(wireNameOf(e));
    scheduler.flush();
    std::vector<QString> expected;
    for (WindowEvent e : kWindowEvents)
        expected.push_back(wireNameOf(e));
    // The unfiltered list can be compared here because the view is never shown, so focus and blur
    // come from the loop alone.
    EXPECT_EQ(listener.events, expected);
}

TEST_F(WindowChannelContractTest, GeometryChangedComes150MsAfterTheLastMove)
{
    bind();
    ASSERT_FALSE(driveVoid(scheduler, client->show()).error);
    // Drops what show itself reported, so that the list holds just the effects of the moves.
    listener.events.clear();
    for (int step = 0; step < 5; ++step) {
        // The moves come at 0, 100, 200, 300 and 400 ms, and each restarts the 150 ms wait before
        // it runs out. The loop ends at 500 ms, so the event is due at 550: still silent after 49
        // more, reported after 1 more.
        ASSERT_FALSE(driveVoid(scheduler, client->setBounds(QPointF(10 + step * 20, 30), std::nullopt)).error);
        scheduler.advance(runtime::Millis(100));
    }
    EXPECT_TRUE(listener.withoutFocus().empty()) << "a burst of moves reports nothing yet";
    scheduler.advance(runtime::Millis(49));
    EXPECT_TRUE(listener.withoutFocus().empty());
    scheduler.advance(runtime::Millis(1));
    EXPECT_EQ(listener.withoutFocus(), std::vector<QString>{QStringLiteral("geometry-changed")});
    // A further second brings no repeat: one burst gives one event.
    scheduler.advance(runtime::Millis(1000));
    EXPECT_EQ(listener.withoutFocus().size(), 1u);

    const QRectF bounds = *drive(scheduler, client->getBounds()).value;
    // The last step moved the window to x = 10 + 4 * 20 = 90, and without a size argument the
    // width and height stayed as bind set them.
    EXPECT_EQ(bounds.topLeft(), QPointF(90, 30));
    EXPECT_EQ(bounds.size(), QSizeF(600, 400));
}

TEST_F(WindowChannelContractTest, SetBoundsMovesAndResizesOnlyWithBothValuesOfAPair)
{
    bind();
    ASSERT_FALSE(driveVoid(scheduler, client->setBounds(QPointF(40, 50), QSizeF(700, 500))).error);
    EXPECT_EQ(view->geometry(), QRect(40, 50, 700, 500));
    // The client takes a position or a size as a unit, so half a pair needs a raw call. It
    // succeeds without an error, and neither the lone x nor the lone width is applied.
    ASSERT_FALSE(rawCall(QStringLiteral("setBounds"), ValueMap{{"x", 5.0}, {"width", 300.0}}));
    EXPECT_EQ(view->geometry(), QRect(40, 50, 700, 500));
    // Width goes as a whole number and height as a float, and both kinds are accepted.
    ASSERT_FALSE(rawCall(QStringLiteral("setMinimumSize"), ValueMap{{"width", 380}, {"height", 400.0}}));
    EXPECT_EQ(view->minimumSize(), QSize(380, 400));
}

// The client's own side, against a scripted host.
class WindowClientTest : public ::testing::Test {
protected:
    runtime::FakeScheduler scheduler;
    engine::FakeHost host;
    // Declared after the scripted host, so it is built when the host already exists and destroyed
    // before it.
    DesktopWindow client;
    RecordingListener listener;
    const QString channel = QStringLiteral("window");
};

TEST_F(WindowClientTest, SetBoundsSendsOnlyTheKeysItHas)
{
    // A null answer is enough for a command like this one, unlike for the queries in the next
    // case.
    host.onMethod(channel, QStringLiteral("setBounds"), Value());
    ASSERT_FALSE(driveVoid(scheduler, client.setBounds(std::nullopt, QSizeF(848, 640))).error);
    ASSERT_FALSE(driveVoid(scheduler, client.setBounds(QPointF(1, 2), std::nullopt)).error);
    // With neither position nor size the client still makes the call, with an empty map.
    ASSERT_FALSE(driveVoid(scheduler, client.setBounds(std::nullopt, std::nullopt)).error);
    ASSERT_EQ(host.calls().size(), 3u);
    EXPECT_EQ(host.calls()[0].call.arguments, Value(ValueMap{{"width", 848.0}, {"height", 640.0}}));
    EXPECT_EQ(host.calls()[1].call.arguments, Value(ValueMap{{"x", 1.0}, {"y", 2.0}}));
    EXPECT_EQ(host.calls()[2].call.arguments, Value(ValueMap{}));
}

TEST_F(WindowClientTest, ANullAnswerToAQueryIsABadResult)
{
    // The host reports success with a null value here, so the bad_result error is raised by the
    // client itself, which can't turn null into a yes or no.
    host.onMethod(channel, QStringLiteral("isVisible"), Value());
    host.onMethod(channel, QStringLiteral("getBounds"), Value(ValueMap{{"x", 0.0}, {"y", 0.0}, {"width", 10}}));
    try {
        std::rethrow_exception(drive(scheduler, client.isVisible()).error);
    } catch (const engine::ChannelException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("bad_result"));
        EXPECT_EQ(e.message(), QStringLiteral("isVisible answered null"));
    }
    EXPECT_TRUE(drive(scheduler, client.getBounds()).error) << "an integer height is not a float";
}

TEST_F(WindowClientTest, MalformedEventsAreIgnoredAndListenersChangeOnlyFromTheNextEvent)
{
    // Changes the set of listeners from inside a callback, while the client is still delivering
    // the same event to the others.
    struct Remover final : QObject, WindowListener {
        DesktopWindow* client = nullptr;
        RecordingListener* victim = nullptr;
        RecordingListener* late = nullptr;
        void onWindowFocus() override
        {
            client->disconnect(victim);
            client->listen(late, late);
        }
    };
    RecordingListener victim;
    RecordingListener late;
    Remover remover;
    remover.client = &client;
    remover.victim = &victim;
    remover.late = &late;
    // The order of these three matters: the remover has to be called before the victim, and the
    // last listener shows that delivery goes on after the change.
    client.listen(&remover, &remover);
    client.listen(&victim, &victim);
    client.listen(&listener, &listener);

    // An unknown name, a missing name and an argument that is no map are dropped without an
    // exception, while an unknown method is refused with one.
    client.handleMethodCall({QStringLiteral("onEvent"), ValueMap{{"name", "wobble"}}});
    client.handleMethodCall({QStringLiteral("onEvent"), ValueMap{}});
    client.handleMethodCall({QStringLiteral("onEvent"), Value("focus")});
    EXPECT_THROW(client.handleMethodCall({QStringLiteral("resize"), {}}), engine::ChannelNotImplemented);
    EXPECT_TRUE(listener.events.empty());

    host.sendEvent(channel, QStringLiteral("onEvent"), ValueMap{{"name", "focus"}});
    host.sendEvent(channel, QStringLiteral("onEvent"), ValueMap{{"name", "blur"}});
    scheduler.flush();
    // During focus the remover cuts off the victim before its turn, so the victim gets nothing at
    // all. The late listener joins in that same delivery but hears first of blur, while the last
    // listener receives both.
    EXPECT_TRUE(victim.events.empty());
    EXPECT_EQ(late.events, std::vector<QString>{QStringLiteral("blur")});
    EXPECT_EQ(listener.events, (std::vector<QString>{QStringLiteral("focus"), QStringLiteral("blur")}));
}

struct FakeScreens final : ScreenGeometry {
    Display primary;
    std::vector<Display> all;
    QPointF cursor;
    Display primaryDisplay() const override { return primary; }
    std::vector<Display> allDisplays() const override { return all; }
    QPointF cursorScreenPoint() const override { return cursor; }
};

TEST(WindowAlignment, CentresOnTheDisplayUnderThePointerElseOnThePrimary)
{
    FakeScreens screens;
    screens.primary = {QSizeF(1440, 900), QPointF(0, 25), QSizeF(1440, 875)};
    // The last value is left out on this display, so the full 1920 by 1080 has to serve as the
    // area to centre in.
    const Display second{QSizeF(1920, 1080), QPointF(1440, 0), std::nullopt};
    screens.all = {screens.primary, second};
    screens.cursor = QPointF(2000, 500);
    // The pointer at x = 2000 lies on the second display, which starts at 1440: (1920 - 800) / 2 =
    // 560 and (1080 - 600) / 2 = 240.
    EXPECT_EQ(calcWindowPosition(QSizeF(800, 600), screens), QPointF(1440 + 560, 240));
    screens.cursor = QPointF(3360, 500); // the right edge lies outside
    // The second display covers x from 1440 up to but not including 3360, so the primary is used.
    // Its smaller area counts, not the full height of 900: (1440 - 800) / 2 = 320 and 25 + (875 -
    // 600) / 2 = 162.5.
    EXPECT_EQ(calcWindowPosition(QSizeF(800, 600), screens), QPointF(320, 25 + 137.5));
}

} // namespace
} // namespace kolven::manager::desktop
