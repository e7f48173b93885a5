// Global hot keys from the settings to their actions (under Xvfb, pressed through XTEST) and
// the window shortcuts.
#include "support/setup_requirement.h"
#include "manager/integration/hot_key_manager.h"

#include "manager/integration/system_action.h"
#include "integration_test_support.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "platform/velkar/velkar_test_init.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThread>


#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace kolven;
using namespace kolven::manager::integration;
using models::HotAction;
using models::KeyboardModifier;
using runtime::blockOn;

namespace {

// Follows global hot keys from the settings provider through HotKeyManager into the velkar
// library, with XTEST pressing the keys on a private Xvfb and a dispatch callback recording the
// actions that arrive. Window shortcuts are tested apart, by Qt key events sent to a shown
// manager. DISPLAY has to name the Xvfb before the hot keys are created, and settled() has to
// finish before a chord is pressed. Key codes here are X codes, the kernel's code plus 8, so V is
// 47 + 8 = 55.
constexpr std::uint8_t kHotKeyControl = 29 + 8;
constexpr std::uint8_t kHotKeyAlt = 56 + 8;
constexpr std::uint8_t kHotKeyV = 47 + 8;
constexpr std::uint8_t kHotKeyP = 25 + 8;
constexpr std::uint8_t kHotKeyM = 50 + 8;

// Presses the keys in order and releases them in reverse through XTEST.
void pressHotKeyChord(std::initializer_list<std::uint8_t> keys)
{
    // A connection of its own to the server that DISPLAY names, apart from the one the hot keys
    // use.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    ASSERT_FALSE(xcb_connection_has_error(c));
    for (std::uint8_t k : keys)
        xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Fake input has no reply and may still sit in the output buffer. Waiting for the reply to a
    // harmless request flushes the buffer and shows that the server has handled the presses before
    // the connection closes. The reply is allocated with malloc, so it is freed here.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Real time: the presses cross the X server.
bool waitForHotKeys(const std::function<bool()>& done, int rounds = 300)
{
    // The default of 300 rounds of 10 ms gives about three seconds.
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

// An Xvfb on a display it picks itself; DISPLAY points at it while alive.
class HotKeyXvfb {
public:
    bool start()
    {
        if (!QFileInfo(QStringLiteral("/usr/bin/Xvfb")).exists())
            return false;
        // With -displayfd 1 the server picks a free display and writes its number to standard
        // output once it accepts clients, so reading the number also serves as the wait for
        // readiness.
        m_server.start(QStringLiteral("/usr/bin/Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted())
            return false;
        QByteArray number;
        while (!number.endsWith('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return false;
        m_saved = qgetenv("DISPLAY");
        // A printed 99 becomes the display name :99.
        qputenv("DISPLAY", ":" + number.trimmed());
        return true;
    }
    ~HotKeyXvfb()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        qputenv("DISPLAY", m_saved);
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

private:
    QProcess m_server;
    QByteArray m_saved;
};

models::HotKeyAction hotBinding(HotAction action, std::optional<qint64> key, models::OrderedSet<KeyboardModifier> modifiers)
{
    models::HotKeyAction b;
    b.action = action;
    b.key = key;
    b.modifiers = std::move(modifiers);
    return b;
}

} // namespace

TEST(HotKeyManagerTest, BindingsReachTheLibraryOnlyWithAKeyAndModifiers)
{
    // The key passes through unchanged, and the modifiers keep the order they were given in, shift
    // before control.
    const auto spec = toHotKeySpec(hotBinding(HotAction::delayTest, 0x70007, {KeyboardModifier::shift, KeyboardModifier::control}));
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->id, 8u);
    EXPECT_EQ(spec->key, 0x70007u);
    EXPECT_EQ(spec->modifiers, (std::vector<velkar::HotKeyModifier>{velkar::HotKeyModifier::shift, velkar::HotKeyModifier::control}));
    // Either half missing is enough for no spec: first a key without modifiers, then a modifier
    // without a key.
    EXPECT_FALSE(toHotKeySpec(hotBinding(HotAction::view, 0x70019, {})).has_value());
    EXPECT_FALSE(toHotKeySpec(hotBinding(HotAction::view, std::nullopt, {KeyboardModifier::alt})).has_value());
}

TEST(HotKeyManagerTest, XtestPressesUnderXvfbReachTheirActions)
{
    // Declared first and so destroyed last: the hot keys and the manager below still have their X
    // server while they are torn down.
    HotKeyXvfb xvfb;
    if (!xvfb.start())
        KOLVEN_SKIP_WITHOUT_SETUP("no X server could be started");
    velkar::test_support::ensureVelkarInit();
    auto keys = velkar::HotKeys::createDetached();
    reactive::ProviderContainer container;
    const reactive::Subscription keepBindings =
        container.listen(providers::hotKeyActionsProvider, [](const std::vector<models::HotKeyAction>&) { });
    const reactive::Subscription keepFailures =
        container.listen(providers::hotKeyFailuresProvider, [](const std::map<HotAction, QString>&) { });
    const models::OrderedSet<KeyboardModifier> ctrlAlt{KeyboardModifier::control, KeyboardModifier::alt};
    // Of these five bindings, view and mode end up grabbed.
    container.read(providers::hotKeyActionsProvider.notifier())
        ->setState({hotBinding(HotAction::view, 0x70019, ctrlAlt), hotBinding(HotAction::mode, 0x70010, ctrlAlt),
                    hotBinding(HotAction::proxy, 0x70013, ctrlAlt), // unified proxy control: never registered
                    hotBinding(HotAction::tun, 0x70019, {}), // no modifier: never registered
                    hotBinding(HotAction::exit, 0x70003, ctrlAlt)}); // no such key: refused

    std::vector<HotAction> seen;
    HotKeyManager manager(container, new QWidget, nullptr, keys.get());
    manager.setDispatch([&seen](HotAction a) { seen.push_back(a); });
    // Registration is asynchronous; a chord pressed before it is done could reach a server with no
    // grab in place.
    blockOn(manager.settled());
    const auto failures = container.read(providers::hotKeyFailuresProvider);
    // Only the binding the library refused counts as a failure; the proxy and tun bindings, which
    // are skipped, leave no entry.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.begin()->first, HotAction::exit);

    // Four chords for two expected actions: P belongs to the skipped proxy binding, and the bare V
    // lacks the modifiers. M comes last, so once its action has arrived, anything the two silent
    // chords could have caused would have been seen before it.
    pressHotKeyChord({kHotKeyControl, kHotKeyAlt, kHotKeyV});
    pressHotKeyChord({kHotKeyControl, kHotKeyAlt, kHotKeyP});
    pressHotKeyChord({kHotKeyV});
    pressHotKeyChord({kHotKeyControl, kHotKeyAlt, kHotKeyM});
    EXPECT_TRUE(waitForHotKeys([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<HotAction>{HotAction::view, HotAction::mode}));

    // While a new combination is recorded nothing is grabbed and the failures stay.
    container.read(providers::hotKeyRecordingProvider.notifier())->setState(true);
    blockOn(manager.settled());
    // Cleared so that the view action recorded earlier cannot be taken for a new one.
    seen.clear();
    pressHotKeyChord({kHotKeyControl, kHotKeyAlt, kHotKeyV});
    // In the expected case nothing arrives and all 50 rounds run, about half a second, so the
    // result of the wait is not used.
    waitForHotKeys([&] { return !seen.empty(); }, 50);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(container.read(providers::hotKeyFailuresProvider).size(), 1u);

    // The bindings are not set again: ending the recording has to be enough to bring the earlier
    // ones back.
    container.read(providers::hotKeyRecordingProvider.notifier())->setState(false);
    blockOn(manager.settled());
    pressHotKeyChord({kHotKeyControl, kHotKeyAlt, kHotKeyV});
    EXPECT_TRUE(waitForHotKeys([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<HotAction>{HotAction::view});
    // Hands the library an empty set while the X server is still running, as the Xvfb ends only
    // when the test's scope does.
    blockOn(keys->setHotKeys({}));
}

TEST(HotKeyManagerTest, CtrlWHidesTheWindowWithoutExitingEvenWhenCloseMeansExit)
{
    // In place before the manager exists, so that a hide or an exit lands in the recorder instead
    // of ending the test process.
    test_support::SystemServicesScope services;
    reactive::ProviderContainer container;
    const reactive::Subscription keepSettings =
        container.listen(providers::appSettingProvider, [](const models::AppSettingProps&) { });
    // With minimizeOnExit off, closing the window means exit, which gives the missing exit below
    // its meaning.
    container.read(providers::appSettingProvider.notifier())->update([](models::AppSettingProps p) {
        p.minimizeOnExit = false;
        return p;
    });
    auto* field = new QLineEdit;
    HotKeyManager manager(container, field);
    manager.show();
    QApplication::setActiveWindow(&manager);
    field->setFocus();
    // The key goes to a focused field, and focus depends on the window being active, so activation
    // is waited for first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&manager));
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    // Lets the event loop run for 20 ms, so that deferred work is done before the checks.
    QTest::qWait(20);
    // Exactly one hide, with forExit false: the window was hidden for its own sake and not as a
    // step of an exit.
    EXPECT_EQ(services.hides, std::vector<bool>{false});
    EXPECT_TRUE(services.exitCodes.empty());
    EXPECT_EQ(container.read(systemActionProvider.notifier())->exitCoordinator(), nullptr);

    // Escape goes back, key repeats included.
    int backs = 0;
    manager.setEscapeBack([&backs] { ++backs; });
    // The text field has the focus, so Escape has to reach the manager's handling from there.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

TEST(HotKeyManagerTest, EscapeClosesTheRootNavigatorsTopRouteAndLeavesTheFirstPage)
{
    test_support::SystemServicesScope services;
    reactive::ProviderContainer container;
    auto* navigator = new vantor_ui::Navigator;
    // No escape callback is set in this test, so Escape takes its default way to the root
    // navigator, which is why one is registered below.
    HotKeyManager manager(container, navigator);
    manager.resize(400, 600);
    navigator->addRoute(new vantor_ui::RootPageRoute(new QWidget));
    vantor_ui::setRootNavigator(navigator);
    manager.show();
    QApplication::setActiveWindow(&manager);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&manager));
    auto* field = new QLineEdit;
    (void)navigator->pushRoute(new vantor_ui::RootPageRoute(field));
    ASSERT_EQ(navigator->routes().size(), 2u);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(navigator->routes().size(), 1u) << "the pushed page steps back";
    // Sent to the manager itself, because the field belonged to the page that has just stepped
    // back.
    QTest::keyClick(&manager, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(navigator->routes().size(), 1u) << "the first page stays";
    // Cleared while the navigator still exists, so that the global pointer does not outlast it.
    vantor_ui::setRootNavigator(nullptr);
}
