// Connectivity and the Wi-Fi name through NetworkManager, mocked by python-dbusmock on a private
// bus that stands in for the system bus.
#include "support/setup_requirement.h"
#include "manager/integration/connectivity_manager.h"
#include "manager/integration/connectivity_monitor.h"
#include "manager/integration/wifi_ssid_manager.h"

#include "platform/engine/channel_registry.h"
#include "platform/runtime/task.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "wifi_ssid_plugin.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::manager::integration;
using runtime::blockOn;

namespace {

// Runs the connectivity classes against a mocked NetworkManager: a private dbus-daemon is started,
// DBUS_SYSTEM_BUS_ADDRESS is pointed at it, and the tests add devices and connections to the mock
// through gdbus calls. The resulting changes travel over D-Bus to the monitor and on to the
// manager's callback, so the tests pump the Qt event loop until the expected state shows or time
// runs out. The first test needs none of this and checks only the mapping from connection types to
// kinds.
bool waitForNetwork(const std::function<bool()>& done, int tenths = 100)
{
    // Each tenth is ten rounds of 10 ms, so the default of 100 allows 1000 rounds: about ten
    // seconds of sleep plus the time spent in events.
    for (int i = 0; i < tenths * 10 && !done(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    // Asked once more, so a change delivered in the last round still counts.
    return done();
}

// A dbus-daemon of our own, set as the system bus of this process, and NetworkManager's
// dbusmock template on it.
class MockNetworkManager {
public:
    ~MockNetworkManager()
    {
        // The mock goes first because it is a client of the bus; each process gets up to three
        // seconds to end.
        for (QProcess* p : {&m_mock, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(3000);
            }
        }
    }

    // Empty when it started; otherwise why not.
    QString start()
    {
        if (!QFileInfo(QStringLiteral("/usr/bin/dbus-daemon")).exists())
            return QStringLiteral("dbus-daemon is not installed");
        // waitForFinished also returns false when the program cannot be started, so a missing
        // python3 gives the same reason as a missing module.
        QProcess check;
        check.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        if (!check.waitForFinished(20000) || check.exitCode() != 0)
            return QStringLiteral("python3-dbusmock is not installed");
        // With --nofork the daemon stays our direct child, which the destructor can terminate;
        // --print-address=1 sends the address to standard output, where the loop below reads it.
        m_bus.start(QStringLiteral("/usr/bin/dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted())
            return QStringLiteral("dbus-daemon did not start");
        QByteArray address;
        // The address may arrive in pieces, so reading goes on until the newline. Ten seconds of
        // silence or the end of the daemon stops the loop with whatever has come so far.
        while (!address.endsWith('\n') && m_bus.waitForReadyRead(10000))
            address += m_bus.readAllStandardOutput();
        if (address.trimmed().isEmpty())
            return QStringLiteral("dbus-daemon printed no address");
        // Has to come before this process first asks for the system bus, because Qt connects at
        // that moment and keeps the connection.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.trimmed());
        // Copied after the qputenv above, so that the mock and every gdbus call inherit the
        // private address and take --system to mean this bus.
        m_env = QProcessEnvironment::systemEnvironment();
        m_mock.setProcessEnvironment(m_env);
        m_mock.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                      QStringLiteral("networkmanager")});
        if (!m_mock.waitForStarted())
            return QStringLiteral("dbusmock did not start");
        // A started process has not yet claimed its bus name, so the mock counts as ready only
        // once the name is registered. The interface pointer is null while there is no connection,
        // hence the check before its use.
        const bool up = waitForNetwork([] {
            QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
            return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager")).value();
        });
        return up ? QString() : QStringLiteral("the mocked NetworkManager never appeared");
    }

    // One call through gdbus (arguments in GVariant text); the object path it answered.
    QString call(const QString& path, const QString& method, const QStringList& args)
    {
        // Every call is a process of its own and blocks until gdbus ends, so the mock has answered
        // by the time this returns.
        QProcess gdbus;
        gdbus.setProcessEnvironment(m_env);
        gdbus.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--system"), QStringLiteral("--dest"),
                                                         QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("--object-path"),
                                                         path, QStringLiteral("--method"), method}
                                                 + args);
        gdbus.waitForFinished(20000);
        const QString out = QString::fromUtf8(gdbus.readAllStandardOutput());
        EXPECT_EQ(gdbus.exitCode(), 0) << method.toStdString() << ": " << gdbus.readAllStandardError().toStdString();
        // Takes the first quoted text that starts with a slash, without its quotes: ('/a/b',)
        // gives /a/b. An answer without a path gives an empty string.
        return QRegularExpression(QStringLiteral("'(/[^']*)'")).match(out).captured(1);
    }
    // The template's helper methods belong to dbusmock's own interface on the manager object, so
    // callers pass just the short method name.
    QString mock(const QString& method, const QStringList& args)
    {
        return call(QStringLiteral("/org/freedesktop/NetworkManager"), QStringLiteral("org.freedesktop.DBus.Mock.") + method, args);
    }

private:
    QProcess m_bus;
    QProcess m_mock;
    // Filled by start() once the private address is set, so call() and mock() may be used only
    // after it.
    QProcessEnvironment m_env;
};

// Makes a GVariant string literal, wlan0 becoming 'wlan0'. Nothing is escaped, so the text must
// contain no quote or backslash.
QString gv(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

TEST(ConnectivityTest, KindsFromActiveConnectionTypes)
{
    using K = ConnectivityKind;
    // No active connection is reported as the single kind none, not as an empty list.
    EXPECT_EQ(connectivityKindsOf({}), std::vector<K>{K::none});
    // The result has an order of its own: vpn comes first in the input, yet wifi leads. The
    // loopback entry adds no kind.
    EXPECT_EQ(connectivityKindsOf({QStringLiteral("vpn"), QStringLiteral("802-11-wireless"), QStringLiteral("loopback")}),
              (std::vector<K>{K::wifi, K::vpn}));
    EXPECT_EQ(connectivityKindsOf({QStringLiteral("802-3-ethernet"), QStringLiteral("wireguard"), QStringLiteral("gsm")}),
              (std::vector<K>{K::ethernet, K::mobile, K::vpn}));
}

TEST(ConnectivityTest, NetworkManagerReportsWifiItsSsidAndAVpnComingUp)
{
    MockNetworkManager nm;
    const QString why = nm.start();
    if (!why.isEmpty())
        KOLVEN_SKIP_WITHOUT_SETUP(why.toStdString());

    const QString device = nm.mock(QStringLiteral("AddWiFiDevice"), {gv(QStringLiteral("mock_wifi0")), gv(QStringLiteral("wlan0")), QStringLiteral("100")});
    // The é takes two bytes in UTF-8, so the name comparisons below also show that the SSID is
    // decoded as UTF-8 and not byte by byte.
    const QString ap = nm.mock(QStringLiteral("AddAccessPoint"),
                               {gv(device), gv(QStringLiteral("Mock_AP1")), gv(QStringLiteral("Café Kolven")),
                                gv(QStringLiteral("00:23:F8:7E:12:BB")), QStringLiteral("uint32 2"), QStringLiteral("uint32 2425"),
                                QStringLiteral("uint32 5400"), QStringLiteral("byte 82"), QStringLiteral("uint32 0")});
    const QString connection = nm.mock(QStringLiteral("AddWiFiConnection"),
                                       {gv(device), gv(QStringLiteral("Mock_Con1")), gv(QStringLiteral("Café Kolven")), gv(QStringLiteral("wpa-psk"))});
    // Joins the paths answered by the three calls above, which therefore have to come first. The
    // devices argument is an array, hence the brackets around the single path.
    nm.mock(QStringLiteral("AddActiveConnection"),
            {QStringLiteral("['") + device + QStringLiteral("']"), gv(connection), gv(ap), gv(QStringLiteral("Mock_Active1")), QStringLiteral("uint32 2")});

    // The host's Wi-Fi name plug-in answers the library's client over the channel.
    engine::ChannelRegistry registry;
    // The registry is a local of this test, so the previous instance is kept and put back at the
    // end.
    engine::ChannelRegistry* previous = engine::ChannelRegistry::setInstance(&registry);
    host::registerWifiSsidPlugin(registry);
    EXPECT_EQ(blockOn(wifiSsidManager().getSsid()), QStringLiteral("Café Kolven"));
    EXPECT_EQ(blockOn(wifiSsidManager().checkPermission()), WifiSsidPermission::granted);
    EXPECT_EQ(blockOn(wifiSsidManager().requestPermission()), WifiSsidPermission::granted);

    reactive::ProviderContainer container;
    const reactive::Subscription keepExcluded = container.listen(providers::excludeSSIDsProvider, [](const QStringList&) { });
    const reactive::Subscription keepSsid = container.listen(providers::currentSSIDProvider, [](const std::optional<QString>&) { });
    // The excluded name is that of the connected network itself, and currentSSIDProvider is still
    // expected to carry it below.
    container.read(providers::excludeSSIDsProvider.notifier())->setState({QStringLiteral("Café Kolven")});

    // Declared ahead of the manager, whose callback appends to it by reference, so that it
    // outlives the manager.
    std::vector<std::vector<ConnectivityKind>> reported;
    ConnectivityMonitor monitor;
    ConnectivityManager manager(container, [&reported](const std::vector<ConnectivityKind>& k) { reported.push_back(k); }, monitor);
    // An ASSERT, because front() on an empty vector would be undefined behaviour.
    ASSERT_TRUE(waitForNetwork([&] { return !reported.empty(); }));
    EXPECT_EQ(reported.front(), std::vector<ConnectivityKind>{ConnectivityKind::wifi});
    // Waited for separately, as a report of the kinds does not promise that the SSID has been read
    // by then.
    EXPECT_TRUE(waitForNetwork([&] { return container.read(providers::currentSSIDProvider).has_value(); }));
    EXPECT_EQ(container.read(providers::currentSSIDProvider), QStringLiteral("Café Kolven"));

    // A VPN connection coming up is a change event with the VPN kind.
    const QString vpn = nm.call(QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                                QStringLiteral("org.freedesktop.NetworkManager.Settings.AddConnection"),
                                {QStringLiteral("{'connection': {'id': <'office'>, 'type': <'vpn'>, 'uuid': <'7d6e2f7a-2f4c-4f57-9b0c-35c1e8a6c0d1'>}}")});
    // This connection has neither device nor access point: @as [] is an empty string array, whose
    // type GVariant text has to spell out, and / is the D-Bus path used for no object.
    nm.mock(QStringLiteral("AddActiveConnection"), {QStringLiteral("@as []"), gv(vpn), gv(QStringLiteral("/")), gv(QStringLiteral("Mock_Vpn")), QStringLiteral("uint32 2")});
    // At least two, since further reports may come in between; the last one is compared.
    ASSERT_TRUE(waitForNetwork([&] { return reported.size() >= 2; }));
    EXPECT_EQ(reported.back(), (std::vector<ConnectivityKind>{ConnectivityKind::wifi, ConnectivityKind::vpn}));

    // Leaving Wi-Fi clears the name at once.
    manager.handleResults({ConnectivityKind::ethernet});
    // There is no wait here: handleResults is called directly, and the name has to be gone when it
    // returns.
    EXPECT_FALSE(container.read(providers::currentSSIDProvider).has_value());
    engine::ChannelRegistry::setInstance(previous);
}

// Without a system bus (no NetworkManager to ask) the monitor still reports once at its start,
// so the duties read the machine's address from its interfaces instead of leaving it unknown.
// It runs after the test above: a process keeps the first system bus it reached.
TEST(ConnectivityTest, WithoutASystemBusTheStartIsStillReported)
{
    // Nothing exists at this path, so a first connection attempt fails. It has no effect on a
    // connection made earlier, which the next check looks for.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kolven-no-system-bus");
    if (QDBusConnection::systemBus().isConnected())
        GTEST_SKIP() << "this process reached a system bus before the test";
    reactive::ProviderContainer container;
    std::vector<std::vector<ConnectivityKind>> reported;
    ConnectivityMonitor monitor;
    ConnectivityManager manager(container, [&reported](const std::vector<ConnectivityKind>& k) { reported.push_back(k); }, monitor);
    // 50 tenths, so about five seconds.
    ASSERT_TRUE(waitForNetwork([&] { return !reported.empty(); }, 50));
    // The whole list is compared: exactly one report, holding the single kind none.
    EXPECT_EQ(reported, (std::vector<std::vector<ConnectivityKind>>{{ConnectivityKind::none}}));
}
