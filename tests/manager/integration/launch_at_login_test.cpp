// Launch at login: the library's client over "launch_at_startup" and the host's XDG autostart entry.
#include "support/setup_requirement.h"
#include "manager/integration/auto_launch.h"

#include "launch_at_startup_plugin.h"
#include "platform/engine/channel_registry.h"
#include "platform/runtime/task.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::manager::integration;
using runtime::blockOn;

namespace {

// XDG_CONFIG_HOME points into a temporary directory while alive.
class AutostartHome {
public:
    // The old value is read in the initialiser, before the body replaces it.
    AutostartHome()
        : m_saved(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    // A variable that was unset comes back as an empty one, which the XDG base directory rules
    // treat the same way.
    ~AutostartHome() { qputenv("XDG_CONFIG_HOME", m_saved); }
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

// desktop-file-validate's verdict on a file: empty when it passes.
std::optional<QString> desktopFileProblems(const QString& path)
{
    // No value means the tool is missing, which callers must keep apart from the empty text of a
    // pass.
    if (!QFileInfo(QStringLiteral("/usr/bin/desktop-file-validate")).exists())
        return std::nullopt;
    QProcess validate;
    validate.start(QStringLiteral("/usr/bin/desktop-file-validate"), {path});
    validate.waitForFinished(20000);
    return validate.exitCode() == 0 ? QString() : QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
}

} // namespace

TEST(LaunchAtLoginTest, TheAutostartEntryIsValidForAwkwardProgramPaths)
{
    AutostartHome home;
    // The second path has a space, a dollar sign, double quotes and a percent sign, characters
    // that need quoting or escaping in the Exec line of a desktop entry.
    for (const char* program : {"/opt/kolven/KOLVEN", "/home/a user/Apps/KOLVEN $HOME \"q\" 100%/KOLVEN"}) {
        const host::LaunchAtStartup launch(QString::fromUtf8(program));
        ASSERT_TRUE(launch.setEnabled(true));
        EXPECT_EQ(launch.entryPath(), home.path() + QStringLiteral("/autostart/kolven.desktop"));
        EXPECT_TRUE(launch.isEnabled());
        const auto problems = desktopFileProblems(launch.entryPath());
        if (!problems)
            KOLVEN_SKIP_WITHOUT_SETUP("desktop-file-validate is not installed");
        EXPECT_TRUE(problems->isEmpty()) << problems->toStdString();
    }
    // The space calls for double quotes, and inside them $ is written as \$. The escaping of
    // desktop file strings then doubles the backslash, so K$ ends up as K\\$ in the file.
    EXPECT_EQ(host::LaunchAtStartup::execArgument(QStringLiteral("/home/a user/K$")),
              QStringLiteral("\"/home/a user/K\\\\$\""));
}

TEST(LaunchAtLoginTest, TheClientChangesTheSystemOnlyWhenItDiffers)
{
    AutostartHome home;
    engine::ChannelRegistry registry;
    engine::ChannelRegistry* previous = engine::ChannelRegistry::setInstance(&registry);
    // The host's handler behind one that counts the changes it receives.
    int sets = 0;
    // The host's real handler sits in a second registry that the client never sees; the client's
    // registry has only the counting handler, which passes message and reply on.
    engine::ChannelRegistry hostSide;
    host::registerLaunchAtStartup(hostSide);
    registry.setHandler(QStringLiteral("launch_at_startup"), [&](const QByteArray& message, engine::BinaryReply reply) {
        // The method name is searched for in the raw message bytes, so queries of the current
        // state pass through uncounted.
        if (message.contains("launchAtStartupSetEnabled"))
            ++sets;
        hostSide.send(QStringLiteral("launch_at_startup"), message, std::move(reply));
    });

    EXPECT_FALSE(blockOn(AutoLaunch::instance().isEnable()));
    // Asks for off while it is already off, so no change request may go out.
    blockOn(AutoLaunch::instance().updateStatus(false));
    EXPECT_EQ(sets, 0);
    EXPECT_TRUE(blockOn(AutoLaunch::instance().enable()));
    EXPECT_EQ(sets, 1);
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/autostart/kolven.desktop")));
    EXPECT_TRUE(blockOn(AutoLaunch::instance().isEnable()));
    EXPECT_TRUE(blockOn(AutoLaunch::instance().enable())); // already on: nothing sent
    EXPECT_EQ(sets, 1);
    // On before and off now, so this differs and is sent: the count goes from 1 to 2 and the entry
    // file disappears.
    EXPECT_TRUE(blockOn(AutoLaunch::instance().disable()));
    EXPECT_EQ(sets, 2);
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/autostart/kolven.desktop")));
    // Both registries are locals, so the previous instance returns before they are destroyed.
    engine::ChannelRegistry::setInstance(previous);
}
