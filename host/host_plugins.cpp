#include "host_plugins.h"

#include "config_key_store.h"
#include "dynamic_color_plugin.h"
#include "launch_at_startup_plugin.h"
#include "tray_plugin.h"
#include "wifi_ssid_plugin.h"
#include "window_plugin.h"

#include "platform/engine/channel_registry.h"
#include "platform/secure/crypto_lifetime.h"

#include <QCoreApplication>

#include <unistd.h>

namespace kolven::host {

void prepareProcess()
{
    // Before anything uses the crypto library: the network and worker threads end after the
    // application and still need its shared state.
    secure::keepCryptoUntilProcessEnd();
    // The support chat's web engine shares its GL contexts with the window's.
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
