// The "tray" channel's library end: the menu codec, change detection and the operation queue.
#include "desktop_test_support.h"

#include "manager/desktop/tray.h"

#include "platform/engine/fake_host.h"

#include <gtest/gtest.h>

namespace kolven::manager::desktop {
namespace {

using engine::MethodOutcome;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using testing::driveVoid;

// Checks how a menu description becomes numbered items and text, and how Tray decides when the
// host must be called. keysOf lists a map's keys in stored order, so the cases compare their
// sequence as well as their presence. The same example menu is rebuilt with a replaceable first
// callback, which gives descriptions that look equal to the host but run different code. In the
// fixture a Tray talks to a scripted host that records its calls, and pending steps move on as the
// cases turn the fake scheduler.
QStringList keysOf(const Value& map)
{
    QStringList keys;
    for (const auto& [k, v] : map.toMap())
        keys << k.toString();
    return keys;
}

// The cases rely on this layout by position: menu[0] is Show, menu[2] the submenu and
// menu[2].items[1] the unchecked Osaka, whose empty detail is there to test the missing key.
TraySpec exampleTray(std::function<void()> onFirst = [] { })
{
    TraySpec tray;
    tray.icon.asset = QStringLiteral("assets/images/tray/unix/status_1.png");
    tray.toolTip = QStringLiteral("KOLVEN");
    tray.menu = {
        TrayMenuItem::action(QStringLiteral("Show"), std::move(onFirst), QStringLiteral("⌃⌥S")),
        TrayMenuItem::separator(),
        TrayMenuItem::submenu(QStringLiteral("Proxy"),
                              {TrayMenuItem::checkbox(QStringLiteral("Tokyo"), true, nullptr, QStringLiteral("123")),
                               TrayMenuItem::checkbox(QStringLiteral("Osaka"), false, nullptr, QString())}),
        TrayMenuItem::action(QStringLiteral("Exit"), [] { }),
    };
    return tray;
}

TEST(TrayCodec, IdsRunInPreOrderFrom1024AndKeysKeepTheirOrder)
{
    const EncodedTray encoded = TrayCodec::encode(exampleTray());
    ASSERT_EQ(encoded.menu.size(), 4u);
    std::vector<std::int64_t> ids;
    for (const auto& [id, item] : encoded.items)
        ids.push_back(id);
    // A parent is numbered before its children: Show 1024, the separator 1025, the Proxy submenu
    // 1026, Tokyo 1027, Osaka 1028, and Exit after them 1029.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1024, 1025, 1026, 1027, 1028, 1029}));
    EXPECT_EQ(encoded.items.at(1027)->label, QStringLiteral("Tokyo"));
    EXPECT_EQ(encoded.items.at(1029)->label, QStringLiteral("Exit"));

    const Value& show = encoded.menu[0];
    EXPECT_EQ(keysOf(show), (QStringList{"id", "type", "label", "detail", "enabled"}));
    EXPECT_EQ(keysOf(encoded.menu[1]), (QStringList{"id", "type"}));
    EXPECT_EQ(*encoded.menu[1].find(QStringLiteral("type")), Value("separator"));
    const Value& submenu = encoded.menu[2];
    EXPECT_EQ(keysOf(submenu), (QStringList{"id", "type", "label", "enabled", "items"}));
    const ValueList& children = submenu.find(QStringLiteral("items"))->toList();
    EXPECT_EQ(keysOf(children[0]), (QStringList{"id", "type", "label", "detail", "enabled", "checked"}));
    EXPECT_EQ(keysOf(children[1]), (QStringList{"id", "type", "label", "enabled", "checked"})) << "an empty detail has no key";
    EXPECT_EQ(*children[0].find(QStringLiteral("id")), Value(1027));

    EXPECT_EQ(TrayCodec::encode(exampleTray()).json, encoded.json) << "equal descriptions, equal texts";
    TraySpec other = exampleTray();
    // Flipping one check mark inside the submenu must change the text, or a new selection there
    // would pass for an unchanged menu.
    other.menu[2].items[1].checked = true;
    EXPECT_NE(TrayCodec::encode(other).json, encoded.json);
}

TEST(TrayCodec, AssetVariantsPutTheScaleBeforeTheFileName)
{
    const QString key = QStringLiteral("assets/images/tray/macos/status_1.png");
    // Scale 1.0 gives the key back as it is, with no 1.0x folder.
    EXPECT_EQ(trayAssetVariant(key, 1.0), key);
    EXPECT_EQ(trayAssetVariant(key, 2.0), QStringLiteral("assets/images/tray/macos/2.0x/status_1.png"));
    EXPECT_EQ(trayAssetVariant(QStringLiteral("icon.png"), 3.0), QStringLiteral("3.0x/icon.png"));
}

class TrayClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answer is read from the field at call time, so a case can switch from refusal to
        // success midway.
        host.onMethod(channel, QStringLiteral("show"), [this](const Value&) { return MethodOutcome::success(showAnswer); });
        host.onMethod(channel, QStringLiteral("setTitle"), Value(true));
        host.onMethod(channel, QStringLiteral("openMenu"), Value(true));
        tray.setAssetLoader([](const QString& key) -> std::optional<QByteArray> {
            if (key.contains(QLatin1String("3.0x")) || key.contains(QLatin1String("4.0x")))
                return std::nullopt;
            return key.toUtf8();
        });
    }
    int count(const char* method) const { return host.callCount(channel, QString::fromLatin1(method)); }
    // Searches from the newest call backwards and falls back to a static null value, so the
    // returned reference has something to point to even if the method was never called. Otherwise
    // it points into the host's record, so read it before making further calls.
    const Value& lastArguments(const char* method) const
    {
        for (auto it = host.calls().rbegin(); it != host.calls().rend(); ++it) {
            if (it->call.method == QLatin1String(method))
                return it->call.arguments;
        }
        static const Value none;
        return none;
    }

    runtime::FakeScheduler scheduler;
    engine::FakeHost host;
    // Declared after the scheduler and the host, so it is built when both exist and destroyed
    // before them.
    Tray tray;
    Value showAnswer = true;
    const QString channel = QStringLiteral("tray");
};

TEST_F(TrayClientTest, AnUnchangedMenuSendsNothingAndSelectionsReachTheNewCallbacks)
{
    int first = 0;
    int second = 0;
    ASSERT_FALSE(driveVoid(scheduler, tray.show(exampleTray([&first] { ++first; }))).error);
    EXPECT_EQ(count("show"), 1);
    const Value& args = lastArguments("show");
    EXPECT_EQ(keysOf(args), (QStringList{"id", "icon", "toolTip", "title", "menu"}));
    EXPECT_EQ(keysOf(*args.find(QStringLiteral("icon"))), (QStringList{"isTemplate", "size", "position", "reps"}));
    EXPECT_EQ(args.find(QStringLiteral("icon"))->find(QStringLiteral("reps"))->toList().size(), 2u)
        << "only the 1.0 and 2.0 variants exist";

    // The text for the host is the same but the callback is new. The client has to adopt the new
    // callback even though it sends nothing, or the selection below would still reach the first
    // one.
    ASSERT_FALSE(driveVoid(scheduler, tray.show(exampleTray([&second] { ++second; }))).error);
    EXPECT_EQ(count("show"), 1) << "a rebuilt but identical menu sends nothing";

    int selected = 0;
    QObject::connect(&tray, &Tray::menuItemSelected, [&selected] { ++selected; });
    // Of these four events just this one counts: 1024 is Show, 1026 can't be chosen, 4096 lies
    // past the last id 1029, and the last event carries its id as text. So second and selected
    // both end at 1.
    host.sendEvent(channel, QStringLiteral("onMenuItemSelected"), ValueMap{{"id", 1024}});
    host.sendEvent(channel, QStringLiteral("onMenuItemSelected"), ValueMap{{"id", 1026}}); // a submenu
    host.sendEvent(channel, QStringLiteral("onMenuItemSelected"), ValueMap{{"id", 4096}});
    host.sendEvent(channel, QStringLiteral("onMenuItemSelected"), ValueMap{{"id", "1024"}});
    scheduler.flush();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(selected, 1);

    TraySpec changed = exampleTray();
    changed.menu[0].label = QStringLiteral("Open");
    ASSERT_FALSE(driveVoid(scheduler, tray.show(changed)).error);
    EXPECT_EQ(count("show"), 2);
}

TEST_F(TrayClientTest, ARefusedShowForcesTheNextOne)
{
    // A false answer is not an error for the caller; it leaves the tray without a visible item.
    showAnswer = false;
    ASSERT_FALSE(driveVoid(scheduler, tray.show(exampleTray())).error);
    EXPECT_FALSE(tray.isVisible());
    ASSERT_FALSE(driveVoid(scheduler, tray.openMenu()).error);
    EXPECT_EQ(count("openMenu"), 0) << "no status item yet";
    showAnswer = true;
    // This description equals the refused one and is still sent, while the repeat after the
    // accepted one is not: one refused call and one accepted call make 2.
    ASSERT_FALSE(driveVoid(scheduler, tray.show(exampleTray())).error);
    ASSERT_FALSE(driveVoid(scheduler, tray.show(exampleTray())).error);
    EXPECT_EQ(count("show"), 2);
    EXPECT_TRUE(tray.isVisible());
}

TEST_F(TrayClientTest, TitlesWaitForTheItemAndBurstsSendOnlyTheNewest)
{
    // With no item to put it on, the title is kept and nothing is sent; the next show carries it.
    ASSERT_FALSE(driveVoid(scheduler, tray.setTitle(QStringLiteral("1 KB/s\n2 KB/s"))).error);
    EXPECT_EQ(count("setTitle"), 0);
    ASSERT_FALSE(driveVoid(scheduler, tray.show(exampleTray())).error);
    EXPECT_EQ(*lastArguments("show").find(QStringLiteral("title")), Value("1 KB/s\n2 KB/s"));

    // Two titles asked for while a show is still out: the first step applies the newest.
    std::optional<engine::MethodResult> heldShow;
    // Keeps the result object of show, so the case decides when the host has answered; other
    // methods are answered at once.
    host.setHandler(channel, [&heldShow](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method == QLatin1String("show"))
            heldShow = result;
        else
            result.success(true);
    });
    TraySpec changed = exampleTray();
    // Without a real change the show would be dropped as identical and there would be nothing to
    // hold back.
    changed.toolTip = QStringLiteral("KOLVEN (Safe mode)");
    auto show = tray.show(changed);
    auto a = tray.setTitle(QStringLiteral("3 KB/s"));
    auto b = tray.setTitle(QStringLiteral("4 KB/s"));
    for (int i = 0; i < 10; ++i)
        scheduler.flush();
    ASSERT_TRUE(heldShow);
    heldShow->success(true);
    for (int i = 0; i < 10; ++i)
        scheduler.flush();
    // The step queued for "3 KB/s" already sends "4 KB/s", so the step for the second title finds
    // nothing new to send.
    EXPECT_EQ(count("setTitle"), 1);
    EXPECT_EQ(lastArguments("setTitle"), Value(ValueMap{{"title", "4 KB/s"}}));
}

TEST_F(TrayClientTest, OperationsRunOneAtATimeInCallOrder)
{
    std::optional<engine::MethodResult> heldShow;
    host.setHandler(channel, [&heldShow](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method == QLatin1String("show"))
            heldShow = result;
        else
            result.success(true);
    });
    auto show = tray.show(exampleTray());
    // Asked for before any item exists, yet it is sent in the end, because visibility is judged
    // when its turn comes and the show has succeeded by then.
    auto open = tray.openMenu();
    for (int i = 0; i < 10; ++i)
        scheduler.flush();
    ASSERT_TRUE(heldShow);
    EXPECT_EQ(host.calls().size(), 1u) << "the click waits for the show being answered";
    heldShow->success(true);
    for (int i = 0; i < 10; ++i)
        scheduler.flush();
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[1].call.method, QStringLiteral("openMenu"));
}

TEST_F(TrayClientTest, AFailedOperationFailsOnlyItsCaller)
{
    host.onMethod(channel, QStringLiteral("show"), [](const Value&) { return MethodOutcome::failure(QStringLiteral("boom")); });
    EXPECT_TRUE(driveVoid(scheduler, tray.show(exampleTray())).error);
    // The same description goes out again after the failure, which shows that the error neither
    // blocks the queue nor counts as a menu already shown.
    host.onMethod(channel, QStringLiteral("show"), Value(true));
    EXPECT_FALSE(driveVoid(scheduler, tray.show(exampleTray())).error);
    EXPECT_TRUE(tray.isVisible());
}

} // namespace
} // namespace kolven::manager::desktop
