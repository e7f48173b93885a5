#include "host_plugins.h"

#include "config_key_store.h"
#include "dynamic_color_plugin.h"
#include "launch_at_startup_plugin.h"
#include "tray_plugin.h"
#include "wifi_ssid_plugin.h"
#include "window_plugin.h"

#include "platform/engine/channel_registry.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

namespace kolven::host {

namespace {

// The platform Qt will pick, where it is certain; empty where it is not.
QByteArray surePlatform(const ProcessStart& start)
{
    const auto name = [](const QByteArray& entry) { return entry.split(';').first().split(':').first().trimmed(); };
    for (qsizetype i = 0; i + 1 < start.arguments.size(); ++i)
        if (start.arguments[i] == QLatin1String("-platform") || start.arguments[i] == QLatin1String("--platform"))
            return name(start.arguments[i + 1].toLocal8Bit());
    if (!start.platform.isEmpty())
        return name(start.platform);
    // A desktop build's default is xcb, or Wayland where the session or a Wayland display says so.
    if (start.sessionType == "x11" || (start.sessionType != "wayland" && start.waylandDisplay.isEmpty() && !start.display.isEmpty()))
        return QByteArray("xcb");
    return {};
}

} // namespace

bool supportWebMayRunInProcess(const ProcessStart& start)
{
    if (start.supportWeb == "in-process")
        return true;
    if (!QFileInfo(start.executableDir + QStringLiteral("/kolven-support-web")).isExecutable()
        || !QFileInfo::exists(start.executableDir + QStringLiteral("/kolven_support_web.so")))
        return true;
    return start.supportWeb != "helper" && surePlatform(start) != "xcb";
}

void prepareProcess(int argc, char** argv)
{
    // The support chat's web engine shares its GL contexts with the window's. The shared
    // context is made with the application object and loads the GL driver (some 45 MB on a
    // software renderer), so only where the engine may load into this process: on X11 it runs
    // in its helper, which draws without GL.
    ProcessStart start;
    for (int i = 0; i < argc; ++i)
        start.arguments << QString::fromLocal8Bit(argv[i]);
    start.platform = qgetenv("QT_QPA_PLATFORM");
    start.sessionType = qgetenv("XDG_SESSION_TYPE");
    start.supportWeb = qgetenv("KOLVEN_SUPPORT_WEB");
    start.display = qgetenv("DISPLAY");
    start.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    start.executableDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    if (supportWebMayRunInProcess(start))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's own sandbox cannot start as root; a user's process keeps it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void registerHostPlugins()
{
    engine::ChannelRegistry& registry = engine::ChannelRegistry::instance();
    // The main window's own launch-at-login channel comes first.
    registerLaunchAtStartup(registry);
    // The host's fixed order of plug-ins: accent colour, status-bar item, Wi-Fi name, window;
    // deep links, file panels and the other platform ones are the library's here.
    registerDynamicColorPlugin(registry);
    TrayPlugin::registerOn(registry);
    registerWifiSsidPlugin(registry);
    WindowPlugin::registerOn(registry);
    // The configuration-key channel comes after every plug-in.
    ConfigKey::registerOn(registry);
}

} // namespace kolven::host
