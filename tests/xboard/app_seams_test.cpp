// The running application's panel client: its preferences in the application's preference file
// and a started client from a container on a temporary home.
#include "panel_support.h"

#include "xboard/app_seams.h"
#include "xboard/xboard_providers.h"

#include "platform/prefs/preferences.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::PanelWorld;

// Writes through one Preferences object and reads through a second one on the same path, so the
// checks after the inner block pass only if the values reached the file.
TEST(XBoardApplicationSeams, PreferencesGoToTheApplicationsPreferenceFile)
{
    QTemporaryDir home;
    const QString path = QDir(home.path()).filePath("shared_preferences.json");
    {
        prefs::Preferences preferences(path);
        StoredXBoardPreferences view(preferences);
        EXPECT_EQ(view.getString("xboard.server"), std::nullopt);
        EXPECT_TRUE(view.setString("xboard.server", "https://panel.example"));
        EXPECT_TRUE(view.setString("xboard.notices.read.v1.ab", "[\"id:1\"]"));
        EXPECT_TRUE(view.remove("xboard.notices.read.v1.ab"));
        // Removing a key that is absent counts as success, so a caller need not look for it first.
        EXPECT_TRUE(view.remove("never.written"));
    }
    prefs::Preferences reopened(path);
    StoredXBoardPreferences view(reopened);
    EXPECT_EQ(view.getString("xboard.server"), QString("https://panel.example"));
    EXPECT_EQ(view.keys(), QStringList{"xboard.server"});

    // An unwritable store answers that a write did not take.
    QFile::remove(path);
    // A directory takes the file's name, so the store can neither read nor replace it, whatever
    // rights the tests run with. The file has to go first, because mkdir fails on a name in use.
    ASSERT_TRUE(QDir(home.path()).mkdir("shared_preferences.json"));
    prefs::Preferences broken(path);
    StoredXBoardPreferences none(broken);
    EXPECT_FALSE(none.setString("xboard.server", "x"));
    // The refused write must not linger in memory either: the key still reads as absent.
    EXPECT_EQ(none.getString("xboard.server"), std::nullopt);
}

TEST(XBoardApplicationSeams, AContainerOnATemporaryHomeStartsThePanelClient)
{
    PanelWorld w;
    w.servePanel();
    QTemporaryDir home;
    // The inputs keep a raw pointer to this object. It is declared before both containers and, as
    // locals are destroyed in reverse order, outlives them.
    prefs::Preferences preferences(QDir(home.path()).filePath("shared_preferences.json"));
    const QString asset = QString::fromStdString(
        Json{{"RemoteHosts", Json::array({w.panel.origin().toStdString()})},
            {"extensions", {{"trustedCaPem", testing::TestAuthority::get().caPem.toStdString()}}}}
            .dump());
    XBoardApplicationInputs inputs;
    inputs.preferences = &preferences;
    const QString dir = home.path();
    // The captured path lives in the lambda object, not in the coroutine's frame, so the stored
    // function has to stay alive until its task has finished.
    inputs.dataDirectory = [dir]() -> QCoro::Task<QString> { co_return dir; };
    inputs.readAsset = [asset]() -> QCoro::Task<QString> { co_return asset; };
    inputs.version = QStringLiteral("1.2.3");
    reactive::ProviderContainer c({xboardSeamsProvider.overrideWith([inputs](reactive::Ref& ref) {
        return applicationXBoardSeams(ref.container(), inputs);
    })});

    const auto controller = blockOn(c.read(xboardControllerProvider.future()));
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->config().isConfigured());
    // No application start-up runs here, so the flag is set by hand and the clock flushed before
    // initializing() is expected to be false.
    c.read(providers::initProvider.notifier())->setState(true);
    w.clock.flush();
    EXPECT_FALSE(controller->initializing());
    const auto services = blockOn(c.read(xboardServicesProvider.future()));
    ASSERT_TRUE(services);
    EXPECT_FALSE(controller->disposed());

    // Without a shipped document the client starts unconfigured instead of failing.
    reactive::ProviderContainer bare({xboardSeamsProvider.overrideWith([&preferences, dir](reactive::Ref& ref) {
        // Preferences and directory are the ones the first client uses, so nothing kept there may
        // make this one count as configured; the asset is an empty JSON object.
        XBoardApplicationInputs plain;
        plain.preferences = &preferences;
        plain.dataDirectory = [dir]() -> QCoro::Task<QString> { co_return dir; };
        plain.readAsset = []() -> QCoro::Task<QString> { co_return QStringLiteral("{}"); };
        return applicationXBoardSeams(ref.container(), plain);
    })});
    const auto unconfigured = blockOn(bare.read(xboardControllerProvider.future()));
    ASSERT_TRUE(unconfigured);
    EXPECT_FALSE(unconfigured->config().isConfigured());
}

} // namespace
} // namespace kolven::xboard
