/*
 * Checks that a settings document is written to disk by a delayed save that each new change pushes
 * back. Two section notifiers feed a provider that combines them; the saver watches that provider,
 * turns its value into JSON and stores it through the preferences. Every test shares one fixture
 * with a fake clock and a temporary directory, so delays are stepped by hand and the store starts
 * out empty.
 */
#include "providers/settings_saver.h"
#include "providers/settings_section.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kolven::providers;
using kolven::prefs::Json;
using kolven::prefs::Preferences;
using kolven::reactive::Lifetime;
using kolven::reactive::NotifierProvider;
using kolven::reactive::Provider;
using kolven::reactive::ProviderContainer;
using kolven::reactive::Ref;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

namespace {

struct Window {
    int width = 0;
    int height = 0;
    bool operator==(const Window&) const = default;
};
struct Document {
    Window window;
    QString profile;
    bool operator==(const Document&) const = default;
};

struct WindowSection final : SettingsSection<Window> { };
struct ProfileSection final : SettingsSection<QString> { };

const NotifierProvider<WindowSection> windowSection{"windowSection", Lifetime::keepAlive};
const NotifierProvider<ProfileSection> profileSection{"profileSection"};
// Watching both sections makes a change in either one rebuild the document, which is what the
// saver reacts to.
const Provider<Document> document{"document", [](Ref& ref) {
    return Document{ref.watch(windowSection), ref.watch(profileSection)};
}};

Json toJson(const Document& d)
{
    return Json{{"windowGeometry", {{"width", d.window.width}, {"height", d.window.height}}},
                {"currentProfileId", d.profile.toStdString()}};
}

// Members are destroyed in reverse order, so the saver goes before the container and preferences
// it was given, and the clock goes last.
struct Saving : ::testing::Test {
    FakeScheduler clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("shared_preferences.json")};
    ProviderContainer c;
    std::unique_ptr<SettingsSaver> saver = SettingsSaver::watching(c, document, toJson, prefs);

    std::optional<Json> stored() { return kolven::runtime::blockOn(prefs.getConfigMap()); }
};

} // namespace

TEST_F(Saving, SavesUnderConfigSixHundredMillisecondsAfterTheLastChange)
{
    c.read(profileSection.notifier())->setValue("1");
    clock.advance(Millis(400));
    c.read(windowSection.notifier())->setValue({800, 600});
    // The second change at 400 ms restarts the wait, so the save is due at 400 + 600 = 1000 ms;
    // this step stops at 999.
    clock.advance(Millis(599));
    EXPECT_EQ(stored(), std::nullopt);
    clock.advance(Millis(1));
    EXPECT_EQ(stored(), toJson({{800, 600}, "1"}));
    EXPECT_FALSE(saver->isPending());
}

TEST_F(Saving, EqualSectionPublishesNothingAndSavesNothing)
{
    c.read(windowSection.notifier())->update([](Window w) { return w; });
    c.read(profileSection.notifier())->setValue("");
    EXPECT_FALSE(saver->isPending());
    clock.advance(Millis(1000));
    EXPECT_FALSE(QFile::exists(prefs.storePath()));
}

TEST_F(Saving, ExitSavesAtOnceWithTheGeometryCapturedThen)
{
    c.read(profileSection.notifier())->setValue("2");
    clock.advance(Millis(100));
    c.read(windowSection.notifier())->setValue({1024, 768}); // captured by the exit action
    EXPECT_TRUE(kolven::runtime::blockOn(saver->saveNow()));
    EXPECT_EQ(stored(), toJson({{1024, 768}, "2"}));
    EXPECT_FALSE(saver->isPending());
}

TEST_F(Saving, TheSaverKeepsAutoDisposedSectionsAlive)
{
    c.read(profileSection.notifier())->setValue("3");
    clock.advance(Millis(5000));
    // The section is not keepAlive and the test itself never listens to it, so the value survives
    // only through the saver's watch.
    EXPECT_EQ(c.read(profileSection), "3");
}
