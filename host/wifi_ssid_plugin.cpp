/*
 * Finds the name of the current Wi-Fi network by asking NetworkManager over the D-Bus system bus,
 * and answers it on a channel. A getSsid call moves to a one-thread pool, where the blocking bus
 * calls run, and the outcome is posted back to the application object's thread, which completes
 * the result. The lookup follows object paths from the active connections to a wireless one's
 * access point and then to that point's Ssid bytes. A failed property read gives an empty value,
 * which the walk treats as nothing found at that step.
 */
#include "wifi_ssid_plugin.h"

#include "platform/engine/method_channel.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThreadPool>

namespace kolven::host {

namespace {

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");

// An error reply, a timeout and a reply without arguments all come back as an invalid QVariant, so
// callers read an empty string, path or list from it and need no error path of their own.
QVariant wifiSsidProperty(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kNetworkManager, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    // Holds the calling thread for up to 3000 ms per property, and one lookup reads several
    // properties in turn.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its answer in a D-Bus variant, so the property is taken out of the QDBusVariant
    // first.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> wifiSsidPaths(const QVariant& v)
{
    QList<QDBusObjectPath> paths;
    // An array inside a variant arrives still marshalled and has to be streamed out of the
    // QDBusArgument. Otherwise the value is read as a ready list, which is empty for an invalid
    // QVariant.
    if (v.canConvert<QDBusArgument>())
        v.value<QDBusArgument>() >> paths;
    else
        paths = v.value<QList<QDBusObjectPath>>();
    return paths;
}

QThreadPool& ssidQueue()
{
    // Allocated once and not deleted: a QThreadPool's destructor waits for its running work, so a
    // static pool object could hold up the exit for a pending bus call.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

bool wifiSsidReachable()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kNetworkManager).value();
}

std::optional<QString> readActiveWifiSsid()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QString activeInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
    const QString apInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
    const auto active = wifiSsidPaths(wifiSsidProperty(bus, QStringLiteral("/org/freedesktop/NetworkManager"), kNetworkManager,
                                                       QStringLiteral("ActiveConnections")));
    for (const QDBusObjectPath& connection : active) {
        if (wifiSsidProperty(bus, connection.path(), activeInterface, QStringLiteral("Type")).toString()
            != QLatin1String("802-11-wireless"))
            continue;
        QString ap = wifiSsidProperty(bus, connection.path(), activeInterface, QStringLiteral("SpecificObject"))
                         .value<QDBusObjectPath>()
                         .path();
        // D-Bus writes "no object" as "/", so that counts as missing, just like the empty path a
        // failed read gives.
        if (ap.isEmpty() || ap == QLatin1String("/")) {
            // Older daemons name the access point only on the device.
            for (const QDBusObjectPath& device : wifiSsidPaths(wifiSsidProperty(bus, connection.path(), activeInterface, QStringLiteral("Devices")))) {
                ap = wifiSsidProperty(bus, device.path(), QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"),
                                      QStringLiteral("ActiveAccessPoint"))
                         .value<QDBusObjectPath>()
                         .path();
                if (!ap.isEmpty() && ap != QLatin1String("/"))
                    break;
            }
        }
        if (ap.isEmpty() || ap == QLatin1String("/"))
            continue;
        const QByteArray ssid = wifiSsidProperty(bus, ap, apInterface, QStringLiteral("Ssid")).toByteArray();
        // An SSID is raw bytes, read here as UTF-8. An empty one moves the search on to the next
        // active connection.
        if (!ssid.isEmpty())
            return QString::fromUtf8(ssid);
    }
    return std::nullopt;
}

void registerWifiSsidPlugin(engine::ChannelRegistry& registry)
{
    engine::MethodChannel channel(QStringLiteral("wifi_ssid"), &registry);
    channel.setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method == QLatin1String("getSsid")) {
            ssidQueue().start([result] {
                const bool reachable = wifiSsidReachable();
                const std::optional<QString> ssid = reachable ? readActiveWifiSsid() : std::nullopt;
                // The result is completed in the application object's thread, not in the pool's.
                // Reachable without a name is a success holding a null value.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [result, reachable, ssid] {
                        if (!reachable)
                            result.error(QStringLiteral("unavailable"), QStringLiteral("NetworkManager is not on a system bus"));
                        else
                            result.success(ssid ? engine::Value(*ssid) : engine::Value());
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
        if (call.method == QLatin1String("checkPermission") || call.method == QLatin1String("requestPermission")) {
            result.success(engine::Value(static_cast<std::int64_t>(0)));
            return;
        }
        result.notImplemented();
    });
}

} // namespace kolven::host
