// The settings save, the theme copies, the Wi-Fi suspension and the full setup, on the fake
// clock against a core answered by hand.
#include "action_test_support.h"

#include "platform/prefs/preferences.h"
#include "providers/core_config_state.h"
#include "providers/delay_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "providers/store_action.h"
#include "providers/updating_action.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using core::CoreMethod;
using runtime::Millis;

namespace {

// Reads the excluded networks back from the stored document, blocking until it is loaded. A
// missing document or key gives no value, which keeps "nothing saved" apart from a saved empty
// list.
std::optional<QStringList> savedExcludedSsids()
{
    const auto doc = runtime::blockOn(prefs::Preferences::instance().getConfigMap());
    if (!doc || !doc->contains("excludeSSIDs"))
        return std::nullopt;
    QStringList out;
    for (const auto& v : (*doc)["excludeSSIDs"])
        out.push_back(QString::fromStdString(v.get<std::string>()));
    return out;
}

} // namespace

// Two save calls at 0 and 400 ms must lead to a single wait counted from the second. At 950 ms the
// first wait would be over but the second, 550 ms old, is not; at 1050 ms it is.
TEST(StoreAction, SavesTheDocumentAsItIsWhenTheQuietPeriodEnds)
{
    ActionHarness h;
    prefs::Preferences::setDataDirectory(h.home.path());
    auto store = h.c->read(storeActionProvider.notifier());
    auto ssids = h.c->read(excludeSSIDsProvider.notifier());
    // The time makes the names unique to this run, so a document left by an earlier one cannot
    // match.
    const QString marker = QStringLiteral("store-%1").arg(QDateTime::currentMSecsSinceEpoch());

    ssids->setState({marker + QStringLiteral("-a")});
    store->savePreferencesDebounce();
    h.advance(Millis(400));
    store->savePreferencesDebounce();
    // The list changes after the last save call and no further call follows. Expecting "-b" in the
    // document shows that the state is read when the wait ends, not when the save is asked for.
    ssids->setState({marker + QStringLiteral("-b")});
    h.advance(Millis(550));
    EXPECT_NE(savedExcludedSsids(), QStringList{marker + QStringLiteral("-a")}) << "a new call restarts the wait";
    EXPECT_NE(savedExcludedSsids(), QStringList{marker + QStringLiteral("-b")});
    h.advance(Millis(100));
    // The save may finish some time after the clock has moved, so its result is polled for.
    ASSERT_TRUE(h.pumpUntil([&] { return savedExcludedSsids() == QStringList{marker + QStringLiteral("-b")}; }));
}

TEST(ThemeAction, CopiesBrightnessAndViewSizeAfterTheFrame)
{
    ActionHarness h;
    ThemeAction::setBrightnessSource([] { return kolven::util::Brightness::light; });
    auto theme = h.c->read(themeActionProvider.notifier());
    const auto before = h.c->read(systemBrightnessProvider);
    theme->updateBrightness();
    theme->updateViewSize(QSizeF(640, 480));
    // Both updates only ask for a copy at the next frame; until one is produced, the providers
    // keep their old values.
    EXPECT_EQ(h.c->read(systemBrightnessProvider), before);
    EXPECT_NE(h.c->read(viewSizeProvider), QSizeF(640, 480));
    h.clock.produceFrame();
    EXPECT_EQ(h.c->read(systemBrightnessProvider), kolven::util::Brightness::light);
    EXPECT_EQ(h.c->read(viewSizeProvider), QSizeF(640, 480));
    // The starting brightness may already have been light, so a second pass with another source
    // shows that the value really follows it.
    ThemeAction::setBrightnessSource([] { return kolven::util::Brightness::dark; });
    theme->updateBrightness();
    h.clock.produceFrame();
    EXPECT_EQ(h.c->read(systemBrightnessProvider), kolven::util::Brightness::dark);
}

TEST(SetupSuspend, AnExcludedWifiClosesTheListenersOfARunningProxyAndReopensThemLater)
{
    ActionHarness h({fileProfile(1, QStringLiteral("Sub"))}, 1);
    auto setup = h.c->read(setupActionProvider.notifier());
    // The call waits for an answer that this test gives itself, so it is spawned; blocking on it
    // here would never end.
    auto start = spawn(setup->setRunning(true));
    ASSERT_TRUE(h.pumpUntil([&] { return !h.core->waiting(CoreMethod::listenerStart).empty(); }));
    h.core->answer(CoreMethod::listenerStart);
    ASSERT_TRUE(h.pumpUntil([&] { return start->done; }));

    h.c->read(excludeSSIDsProvider.notifier())->setState({QStringLiteral("Cafe")});
    // The current network now matches an excluded one, which is what turns suspendProvider true.
    h.c->read(currentSSIDProvider.notifier())->setState(QStringLiteral("Cafe"));
    ASSERT_TRUE(h.c->read(suspendProvider));
    setup->syncSuspend();
    // The second call falls within the wait of the first, and the two must end in one
    // listenerStop.
    setup->syncSuspend();
    h.advance(Millis(2000));
    ASSERT_TRUE(h.pumpUntil([&] { return !h.core->waiting(CoreMethod::listenerStop).empty(); }));
    h.core->answer(CoreMethod::listenerStop);
    // Pumping once more before counting gives a second, unwanted switch the chance to show.
    h.pump();
    EXPECT_EQ(h.core->count(CoreMethod::listenerStop), 1) << "a burst of changes is one switch";
    EXPECT_TRUE(h.c->read(isStartProvider)) << "suspended is still running";

    h.c->read(currentSSIDProvider.notifier())->setState(QStringLiteral("Home"));
    setup->syncSuspend();
    h.advance(Millis(2000));
    // The count includes the start at the top of the test, so the reopening is the second
    // listenerStart.
    ASSERT_TRUE(h.pumpUntil([&] { return h.core->count(CoreMethod::listenerStart) == 2; }));
    h.core->answer(CoreMethod::listenerStart);
    h.pump();

    // A stopped proxy is left alone.
    auto stop = spawn(setup->setRunning(false));
    ASSERT_TRUE(h.pumpUntil([&] { return !h.core->waiting(CoreMethod::listenerStop).empty(); }));
    h.core->answer(CoreMethod::listenerStop);
    ASSERT_TRUE(h.pumpUntil([&] { return stop->done; }));
    // Only the listeners count: an apply already on its way (its worker answers late under load)
    // may still reach the core, and has nothing to do with the change below.
    const int calls = int(h.core->calls.size());
    // This is the same change that closed the listeners above. Only the stopped proxy differs, so
    // silence from the core is due to that.
    h.c->read(currentSSIDProvider.notifier())->setState(QStringLiteral("Cafe"));
    setup->syncSuspend();
    h.advance(Millis(2000));
    QStringList switches;
    // The scan begins at the number of calls made before the change, which leaves out the starts
    // and stops already answered.
    for (std::size_t i = std::size_t(calls); i < h.core->calls.size(); ++i)
        if (const auto m = h.core->calls[i]->method; m == CoreMethod::listenerStart || m == CoreMethod::listenerStop)
            switches << core::toString(m);
    EXPECT_TRUE(switches.isEmpty()) << switches.join(QStringLiteral(", ")).toStdString();
}

TEST(SetupFullSetup, ClearsTheDelaysAndAppliesWithForce)
{
    ActionHarness h({fileProfile(1, QStringLiteral("Sub"))}, 1);
    // A standing reply serves every profileBase request, so both setups see the same one-proxy
    // configuration with digest "d1". configSetup has no such reply and is answered by hand, which
    // lets the first succeed and the second fail.
    h.core->standing[CoreMethod::profileBase] = [](const Json&) {
        return Json{{"config", Json{{"proxies", Json::array({Json{{"name", "a"}, {"type", "ss"}}})}}},
                    {"digest", "d1"},
                    {"match-rules", Json::array()},
                    {"proxies", 1},
                    {"proxy-groups", 0},
                    {"rules", 0}};
    };
    auto setup = h.c->read(setupActionProvider.notifier());
    auto first = spawn(setup->fullSetup());
    ASSERT_TRUE(h.pumpUntil([&] { return !h.core->waiting(CoreMethod::configSetup).empty(); }));
    h.core->answer(CoreMethod::configSetup);
    ASSERT_TRUE(h.pumpUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, true);

    models::DelayMap delays;
    // One measured delay for the proxy gives the second setup something to clear.
    delays[QStringLiteral("http://t")][QStringLiteral("a")] = 120;
    h.c->read(delayDataSourceProvider.notifier())->setState(delays);
    // The same configuration goes out again: a full setup is always forced.
    auto second = spawn(setup->fullSetup());
    // Read before the core has answered: the delays are cleared at the start of the setup,
    // whatever its outcome.
    EXPECT_TRUE(h.c->read(delayDataSourceProvider).empty());
    ASSERT_TRUE(h.pumpUntil([&] { return !h.core->waiting(CoreMethod::configSetup).empty(); }));
    h.core->fail(CoreMethod::configSetup, QStringLiteral("config_rejected"), QStringLiteral("bad"));
    ASSERT_TRUE(h.pumpUntil([&] { return second->done; }));
    EXPECT_FALSE(second->error) << "a failed full setup is reported as false, not thrown";
    EXPECT_EQ(second->value, false);
    // Two requests for identical content show that the second was not skipped as unchanged.
    EXPECT_EQ(h.core->count(CoreMethod::configSetup), 2);
}
