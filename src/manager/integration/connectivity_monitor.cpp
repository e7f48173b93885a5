/*
 * Reads the active NetworkManager connections over the system bus, reduces their types to a list
 * of kinds and signals that list when it changes. The bus signals are only triggers:
 * networkChanged() starts refresh(), which reads everything anew and compares the result with
 * m_last. The blocking calls run in a worker and touch no member of the monitor. Two flags,
 * m_refreshing and m_again, keep it to one read at a time without losing a change.
 */
#include "manager/integration/connectivity_monitor.h"
#include "models/enum_names.h"

#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace kolven::manager::integration {

namespace {

const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
constexpr unsigned kActivated = 2;

// One property over a blocking call; for worker threads only.
QVariant nmConnectivityProperty(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kNmService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    // Waits up to 3000 ms for each property. Reading two activated connections takes five such
    // calls: one for the list, then state and type for each.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    // An error, a timeout or an empty reply gives an invalid QVariant, which callers detect with
    // isValid() or as an empty string.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The types of the activated connections; none when NetworkManager cannot be asked.
std::optional<QStringList> readActiveConnectionTypes()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QVariant active = nmConnectivityProperty(bus, kNmPath, kNmInterface, QStringLiteral("ActiveConnections"));
    if (!active.isValid())
        return std::nullopt;
    QList<QDBusObjectPath> paths;
    // QtDBus hands over an array inside a variant as a QDBusArgument still to be unpacked; a value
    // that is already a list is taken as it is.
    if (active.canConvert<QDBusArgument>())
        active.value<QDBusArgument>() >> paths;
    else
        paths = active.value<QList<QDBusObjectPath>>();
    QStringList types;
    for (const QDBusObjectPath& p : paths) {
        const QVariant state = nmConnectivityProperty(bus, p.path(), kActiveInterface, QStringLiteral("State"));
        // Only a state that was read and is not kActivated rules a connection out; an unreadable
        // state does not.
        if (state.isValid() && state.toUInt() != kActivated)
            continue;
        const QString type = nmConnectivityProperty(bus, p.path(), kActiveInterface, QStringLiteral("Type")).toString();
        // A connection that vanished after the list was read has no type any more and is left out.
        if (!type.isEmpty())
            types << type;
    }
    return types;
}

} // namespace

QString connectivityKindName(ConnectivityKind kind)
{
    // The names stand in the order of the enum, so a new kind needs its name at the same position
    // and a larger count.
    static constexpr models::EnumNames<ConnectivityKind, 7> names {
        {"none", "wifi", "ethernet", "mobile", "vpn", "bluetooth", "other"}};
    return models::enumText("ConnectivityResult", names, kind);
}

// Compares exactly, including case. A type not named here, even an empty one, becomes other.
ConnectivityKind connectivityKindOfNmType(const QString& type)
{
    if (type == QLatin1String("802-11-wireless"))
        return ConnectivityKind::wifi;
    if (type == QLatin1String("802-3-ethernet") || type == QLatin1String("pppoe"))
        return ConnectivityKind::ethernet;
    if (type == QLatin1String("vpn") || type == QLatin1String("wireguard") || type == QLatin1String("tun"))
        return ConnectivityKind::vpn;
    if (type == QLatin1String("gsm") || type == QLatin1String("cdma"))
        return ConnectivityKind::mobile;
    if (type == QLatin1String("bluetooth"))
        return ConnectivityKind::bluetooth;
    return ConnectivityKind::other;
}

std::vector<ConnectivityKind> connectivityKindsOf(const QStringList& activeTypes)
{
    // Bridges and loopback links say nothing about the network the machine is on.
    static const QStringList ignored{QStringLiteral("loopback"), QStringLiteral("bridge"), QStringLiteral("dummy")};
    // Indexed by the enum value, so the size must cover all kinds. The types vpn, 802-11-wireless
    // and tun set two slots, and the result is [wifi, vpn].
    bool seen[7] = {};
    for (const QString& t : activeTypes) {
        if (!ignored.contains(t))
            seen[static_cast<int>(connectivityKindOfNmType(t))] = true;
    }
    std::vector<ConnectivityKind> kinds;
    // The fixed order lets refresh() compare two lists directly, whatever order NetworkManager
    // gave the connections in.
    for (ConnectivityKind k : {ConnectivityKind::wifi, ConnectivityKind::ethernet, ConnectivityKind::mobile, ConnectivityKind::vpn,
                               ConnectivityKind::bluetooth, ConnectivityKind::other}) {
        if (seen[static_cast<int>(k)])
            kinds.push_back(k);
    }
    // Reached with ignored types too: loopback and bridge alone give [none], so the result is
    // never empty.
    if (kinds.empty())
        kinds.push_back(ConnectivityKind::none);
    return kinds;
}

ConnectivityMonitor::ConnectivityMonitor(QObject* parent)
    : QObject(parent)
{
}

ConnectivityMonitor::~ConnectivityMonitor() = default;

ConnectivityMonitor& ConnectivityMonitor::instance()
{
    // Never deleted, so the reference stays valid until the process ends.
    static ConnectivityMonitor* monitor = new ConnectivityMonitor();
    return *monitor;
}

QCoro::Task<std::vector<ConnectivityKind>> ConnectivityMonitor::checkConnectivity()
{
    const std::optional<QStringList> types = co_await runtime::runInWorker([] { return readActiveConnectionTypes(); });
    // An unreachable NetworkManager and an empty connection list both end up as [none].
    co_return connectivityKindsOf(types.value_or(QStringList{}));
}

void ConnectivityMonitor::start()
{
    // A second call adds no further subscriptions and starts no read.
    if (m_started)
        return;
    m_started = true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // The slot takes no arguments, so what a signal carries is dropped and the state is read
        // afresh. One change may raise several of these signals; networkChanged() folds them
        // together.
        bus.connect(kNmService, kNmPath, kNmInterface, QStringLiteral("PropertiesChanged"), this, SLOT(networkChanged()));
        bus.connect(kNmService, kNmPath, kNmInterface, QStringLiteral("StateChanged"), this, SLOT(networkChanged()));
        bus.connect(kNmService, kNmPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                    this, SLOT(networkChanged()));
    } else {
        runtime::logWarning(QStringLiteral("connectivity unavailable: no system bus"));
    }
    // Runs without a bus as well; the read then finds nothing and [none] is reported.
    networkChanged();
}

void ConnectivityMonitor::networkChanged()
{
    // A burst of signals costs one read at a time; a change during a read reads again.
    if (m_refreshing) {
        m_again = true;
        return;
    }
    (void)refresh();
}

QCoro::Task<void> ConnectivityMonitor::refresh()
{
    // Set before the first suspension, so a signal arriving from then on cannot start a second
    // refresh().
    m_refreshing = true;
    do {
        // Cleared before the read, not after it, so a signal during the read survives to the loop
        // test. Three signals during one read cost one more read.
        m_again = false;
        std::vector<ConnectivityKind> kinds = co_await m_scope.guard(checkConnectivity());
        if (!m_reported || kinds != m_last) {
            m_reported = true;
            // Stored before the signal goes out, so a slot that calls last() already sees the new
            // list.
            m_last = kinds;
            emit changed(m_last);
        }
    } while (m_again);
    // Nothing suspends between the last loop test and this line, so no signal can fall in between
    // and be lost.
    m_refreshing = false;
}

} // namespace kolven::manager::integration
