// The window and the status-bar menu on a real X display: the test starts Xvfb and runs its
// own child case there, with the host's plug-ins answering the library's channels.
#include "support/setup_requirement.h"
#include "support/test_paths.h"

#include "manager/desktop/app_tray.h"
#include "manager/desktop/desktop_actions.h"
#include "manager/desktop/desktop_state.h"
#include "manager/desktop/tray.h"
#include "manager/desktop/window.h"
#include "manager/desktop/window_manager.h"
#include "tray_plugin.h"
#include "window_plugin.h"

#include "l10n/app_localizations.h"
#include "providers/settings_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kolven::manager::desktop {
namespace {

// Proves on a real X server that closing the window hides it and that the tray menu's Show brings
// it back. The work is split over two processes running the same test binary: the second case
// starts Xvfb, reads the display number and launches the binary again with a filter that selects
// the first case, which drives real widgets. Two environment variables link them: one tells each
// case which process it is in, the other carries the path of the picture that the child draws and
// the parent checks.
constexpr const char* kChildVariable = "KOLVEN_DESKTOP_XVFB_CHILD";
constexpr const char* kShotVariable = "KOLVEN_DESKTOP_TRAY_SHOT";

// The close setting as the system action applies it: hide while "Minimize on exit" is on.
struct MinimizeOnExitActions final : DesktopActions {
    reactive::ProviderContainer* container = nullptr;
    int exits = 0;
    QCoro::Task<void> handleClose() override
    {
        // The setting is read at the moment of the close, so a change made after this object was
        // built still counts.
        if (container->read(providers::appSettingProvider).minimizeOnExit)
            co_await Window::instance().hide();
        else
            ++exits;
    }
};

template<typename T>
bool waitTask(QCoro::Task<T> task)
{
    bool done = false;
    bool failed = false;
    // The coroutine takes everything as parameters because those are copied into its frame, while
    // captures would die with this temporary lambda. An exception is turned into a flag, so
    // waitTask returns false both for a failed task and for one that takes over ten seconds.
    [](QCoro::Task<T> t, bool* done, bool* failed) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            *failed = true;
        }
        *done = true;
    }(std::move(task), &done, &failed);
    return QTest::qWaitFor([&done] { return done; }, 10000) && !failed;
}

models::Group profileGroup(const QString& name, QStringList proxies)
{
    models::Group g;
    g.name = name;
    for (const QString& p : proxies) {
        models::Proxy proxy;
        proxy.name = p;
        g.all.push_back(proxy);
    }
    return g;
}

TEST(DesktopUnderXvfbChild, CloseHidesWithMinimizeOnExitAndTheTrayShowBringsTheWindowBack)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs inside the Xvfb case below";
    l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
    engine::ChannelRegistry& registry = engine::ChannelRegistry::instance();
    host::TrayPlugin::registerOn(registry);
    host::WindowPlugin::registerOn(registry);
    DesktopWindow::instance().rebind();
    Tray::instance().rebind();
    Tray::instance().setAssetLoader([](const QString& key) -> std::optional<QByteArray> {
        QFile f(QStringLiteral(KOLVEN_SOURCE_DIR "/host/") + key);
        // A file that can't be opened gives no value, which the caller can tell apart from an
        // empty file.
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    });

    auto* view = new QWidget;
    view->setWindowTitle(QStringLiteral("KOLVEN"));
    publishEngineView(view);
    reactive::ProviderContainer container;
    // This is a copy, so the new flag takes effect only once it is handed back through the
    // notifier.
    auto settings = container.read(providers::appSettingProvider);
    settings.minimizeOnExit = true;
    container.read(providers::appSettingProvider.notifier())->setValue(settings);
    MinimizeOnExitActions actions;
    actions.container = &container;

    ASSERT_TRUE(waitTask(Window::instance().init(0, {})));
    // The test never sizes the widget itself, so this size has to come from the init call.
    EXPECT_EQ(view->size(), QSize(848, 640));
    WindowManager manager(container, actions);
    ASSERT_TRUE(waitTask(Window::instance().show()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    // The window manager's close, as the desktop's close button sends it.
    view->windowHandle()->close();
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 5000)) << "Minimize on exit hides the window";
    EXPECT_EQ(actions.exits, 0);
    // The provider is polled separately, because the widget can be hidden before the library has
    // heard of it.
    ASSERT_TRUE(QTest::qWaitFor([&container] { return !container.read(desktopWindowVisibleProvider); }, 5000));

    models::TrayState state;
    state.isStart = true;
    // One proxy name holds an ampersand, which Qt reads as a mnemonic mark in action texts, and
    // the second group lists the first group as a member.
    state.groups = std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{profileGroup(QStringLiteral("Proxy"), {QStringLiteral("Tokyo 01"), QStringLiteral("Osaka & Kobe"), QStringLiteral("Singapore")}),
                    profileGroup(QStringLiteral("Streaming"), {QStringLiteral("Proxy"), QStringLiteral("DIRECT")}),
                    profileGroup(QStringLiteral("Fallback"), {QStringLiteral("Tokyo 01"), QStringLiteral("Singapore")})});
    state.selectedNames[QStringLiteral("Proxy")] = QStringLiteral("Osaka & Kobe");
    ASSERT_TRUE(waitTask(Tray::instance().show(AppTray::describe(state, {{QStringLiteral("Proxy"), {{QStringLiteral("Osaka & Kobe"), 86}}}}, actions))));
    host::TrayMenu* menu = host::TrayPlugin::instance()->menu();
    ASSERT_TRUE(menu);
    QAction* show = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text().startsWith(QLatin1String("Show")))
            show = a;
    }
    ASSERT_TRUE(show);

    const QString shot = qEnvironmentVariable(kShotVariable);
    if (!shot.isEmpty()) {
        menu->popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        // Index 9 ties this step to the menu's layout: the tenth action must own a submenu, so
        // entries added or removed before it shift the number.
        QMenu* sub = menu->actions().at(9)->menu();
        ASSERT_TRUE(sub);
        menu->setActiveAction(menu->actions().at(9));
        QTest::qWait(200);
        menu->grab().save(shot);
        // The submenu may not have opened within the fixed wait, so its picture is optional;
        // tray-menu.png becomes tray-menu-submenu.png.
        if (sub->isVisible())
            sub->grab().save(QString(shot).replace(QLatin1String(".png"), QLatin1String("-submenu.png")));
        menu->hide();
    }

    show->trigger();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000)) << "the menu's Show brings the window back";
    ASSERT_TRUE(QTest::qWaitFor([&container] { return container.read(desktopWindowVisibleProvider); }, 5000));
    delete view;
}

TEST(DesktopUnderXvfb, CloseHidesWithMinimizeOnExitAndTheTrayShowBringsTheWindowBack)
{
    // The child's filter already leaves this case out; the guard stops the process from starting
    // itself again if that filter is widened.
    if (!qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "the child runs only its own case";
    if (!QFileInfo(QStringLiteral("/usr/bin/Xvfb")).exists())
        KOLVEN_SKIP_WITHOUT_SETUP("needs Xvfb");
    QTemporaryDir tmp;
    QProcess xvfb;
    // With -displayfd 1 the server picks a free display itself and writes its number and a newline
    // to standard output, so parallel runs don't collide on a fixed number.
    xvfb.start(QStringLiteral("/usr/bin/Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1280x800x24")});
    ASSERT_TRUE(xvfb.waitForStarted());
    QByteArray number;
    // The number may arrive in pieces, such as "1" and then "2" with the newline, so reading goes
    // on to the line end or until ten seconds pass in silence.
    while (!number.endsWith('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty());

    const QString shot = qEnvironmentVariableIsEmpty("KOLVEN_DESKTOP_SHOT_DIR")
        ? tmp.filePath(QStringLiteral("tray-menu.png"))
        : qEnvironmentVariable("KOLVEN_DESKTOP_SHOT_DIR") + QStringLiteral("/tray-menu.png");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QString::fromLatin1(kShotVariable), shot);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DesktopUnderXvfbChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // Exit code 0 is not enough, since a run whose case was skipped or not matched by the filter
    // also ends with 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    // QFileInfo reports size 0 for a missing file, so this catches an absent picture as well as an
    // empty one.
    EXPECT_TRUE(QFileInfo(shot).size() > 0) << "the tray menu was drawn";
    xvfb.terminate();
    xvfb.waitForFinished(3000);
}

} // namespace
} // namespace kolven::manager::desktop
