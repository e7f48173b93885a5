/*
 * Keeps one extra resolver among the DNS servers of the default macOS network service and later
 * puts the earlier list back. sync() and shutdown() change flags at once and, like resync(), queue
 * a converge(), which reads those flags when its turn comes and either patches or releases.
 * MacosDnsCommands turns tool output into values, with none standing for a failure. The list to
 * restore is held in m_record and in the store; it is stored before the system changes, so a later
 * process can still undo the patch.
 */
#include "manager/integration/system_dns.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace kolven::manager::integration {

namespace {

class PreferencesDnsRecordStore final : public SystemDnsRecordStore {
public:
    QCoro::Task<std::optional<SystemDnsRecord>> read() override { return m_store.read(); }
    QCoro::Task<void> write(SystemDnsRecord record) override { return m_store.write(std::move(record)); }
    QCoro::Task<void> clear() override { return m_store.clear(); }

private:
    prefs::PreferencesSystemDnsStore m_store;
};

std::unique_ptr<SystemDnsCoordinator>& systemDnsSlot()
{
#ifdef Q_OS_MACOS
    static std::unique_ptr<SystemDnsCoordinator> coordinator =
        std::make_unique<SystemDnsCoordinator>(MacosDnsCommands(), preferencesSystemDnsStore());
#else
    static std::unique_ptr<SystemDnsCoordinator> coordinator;
#endif
    return coordinator;
}

bool allIpLiterals(const QStringList& servers)
{
    return std::all_of(servers.begin(), servers.end(), isIpLiteral);
}

} // namespace

bool isIpLiteral(const QString& text)
{
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    QHostAddress address;
    return address.setAddress(text);
}

std::shared_ptr<SystemDnsRecordStore> preferencesSystemDnsStore()
{
    return std::make_shared<PreferencesDnsRecordStore>();
}

// A throwing runner and a non-zero exit code both become none after logging the cause. errorLevel
// only picks the log level: the reads pass false, the write passes true.
QCoro::Task<std::optional<QString>> MacosDnsCommands::runTool(QString program, QStringList arguments, bool errorLevel) const
{
    const QString label = program + QLatin1Char(' ') + arguments.value(0);
    const auto log = [errorLevel](const QString& line) { errorLevel ? runtime::logError(line) : runtime::logWarning(line); };
    core::System::ToolResult result;
    try {
        result = co_await m_runner(program, arguments);
    } catch (...) {
        log(label + QStringLiteral(" failed: ") + runtime::errorText(std::current_exception()));
        co_return std::nullopt;
    }
    if (result.exitCode != 0) {
        log(label + QStringLiteral(" exited with ") + QString::number(result.exitCode) + QStringLiteral(": ")
            + result.standardError.trimmed());
        co_return std::nullopt;
    }
    co_return result.standardOutput;
}

// networksetup takes service names while the route shows only a device, so the device of the
// default route, say en0, is looked up in the service order to get a name such as Wi-Fi.
QCoro::Task<std::optional<QString>> MacosDnsCommands::resolveDefaultService() const
{
    const std::optional<QString> route = co_await runTool(QStringLiteral("route"),
                                                          {QStringLiteral("-n"), QStringLiteral("get"), QStringLiteral("default")}, false);
    if (!route)
        co_return std::nullopt;
    const std::optional<QString> interfaceName = parseDefaultInterface(*route);
    if (!interfaceName)
        co_return std::nullopt;
    const std::optional<QString> order = co_await runTool(QStringLiteral("networksetup"),
                                                          {QStringLiteral("-listnetworkserviceorder")}, false);
    if (!order)
        co_return std::nullopt;
    co_return parseServiceName(*order, *interfaceName);
}

// An empty list and none differ: empty means the service has no manual servers, none means its
// state is unknown and must not be recorded.
QCoro::Task<std::optional<QStringList>> MacosDnsCommands::readDnsServers(QString service) const
{
    const std::optional<QString> out = co_await runTool(QStringLiteral("networksetup"),
                                                        {QStringLiteral("-getdnsservers"), service}, false);
    if (!out)
        co_return std::nullopt;
    QStringList servers = parseDnsServers(*out);
    // Anything but addresses (a tool message in another form) is never recorded.
    if (!allIpLiterals(servers)) {
        runtime::logWarning(QStringLiteral("networksetup -getdnsservers answered something that is not a list of addresses for ")
                         + service);
        co_return std::nullopt;
    }
    co_return servers;
}

QCoro::Task<bool> MacosDnsCommands::writeDnsServers(QString service, QStringList servers) const
{
    if (!allIpLiterals(servers)) {
        runtime::logError(QStringLiteral("networksetup -setdnsservers refused, not an IP address among: ") + servers.join(QStringLiteral(", ")));
        co_return false;
    }
    QStringList arguments{QStringLiteral("-setdnsservers"), service};
    // networksetup takes the word Empty to clear the manual servers; this is how a service that
    // had none is restored.
    if (servers.isEmpty())
        arguments << QStringLiteral("Empty");
    else
        arguments << servers;
    co_return (co_await runTool(QStringLiteral("networksetup"), arguments, true)).has_value();
}

// A blank output splits into one empty string, not into an empty list, so readDnsServers() rejects
// it as a non-address instead of taking it for "no servers".
QStringList MacosDnsCommands::parseDnsServers(const QString& output)
{
    const QString trimmed = output.trimmed();
    if (trimmed.startsWith(QLatin1String("There aren't any DNS Servers set on")))
        return {};
    return trimmed.split(QLatin1Char('\n'));
}

// Takes the first line holding "interface:"; "  interface: en0" is trimmed, splits into two pieces
// and gives en0. Without such a line the empty text makes one piece, hence none.
std::optional<QString> MacosDnsCommands::parseDefaultInterface(const QString& output)
{
    QString line;
    for (const QString& l : output.split(QLatin1Char('\n'))) {
        if (l.contains(QLatin1String("interface:"))) {
            line = l;
            break;
        }
    }
    const QStringList pieces = line.trimmed().split(QLatin1Char(' '));
    if (pieces.size() != 2)
        return std::nullopt;
    return pieces[1];
}

// Blocks are separated by a blank line. One with "(1) Wi-Fi" above "(Hardware Port: Wi-Fi, Device:
// en0)" gives Wi-Fi for en0. Only the first block naming the device is examined, and if its header
// carries no number, as in "(*) Wi-Fi", the result is none.
std::optional<QString> MacosDnsCommands::parseServiceName(const QString& output, const QString& interfaceName)
{
    static const QRegularExpression numbered(QStringLiteral("^\\(\\d+\\).*"));
    static const QRegularExpression named(QStringLiteral("^\\(\\d+\\)\\s+(.+)$"));
    const QString device = QStringLiteral("Device: ") + interfaceName;
    for (const QString& block : output.split(QStringLiteral("\n\n"))) {
        if (!block.contains(device))
            continue;
        for (const QString& line : block.split(QLatin1Char('\n'))) {
            if (!numbered.match(line).hasMatch())
                continue;
            const QRegularExpressionMatch m = named.match(line.trimmed());
            if (!m.hasMatch())
                return std::nullopt;
            const QString name = m.captured(1).trimmed();
            if (name.isEmpty())
                return std::nullopt;
            return name;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

SystemDnsCoordinator::SystemDnsCoordinator(MacosDnsCommands commands, std::shared_ptr<SystemDnsRecordStore> store)
    : m_commands(std::move(commands))
    , m_store(std::move(store))
{
}

SystemDnsCoordinator* SystemDnsCoordinator::instance()
{
    return systemDnsSlot().get();
}

std::unique_ptr<SystemDnsCoordinator> SystemDnsCoordinator::setInstance(std::unique_ptr<SystemDnsCoordinator> coordinator)
{
    std::unique_ptr<SystemDnsCoordinator> previous = std::move(systemDnsSlot());
    systemDnsSlot() = std::move(coordinator);
    return previous;
}

// m_desired changes right away, not in the queue, so a converge() still waiting acts on the newest
// wish. Once closed, the wish is ignored and the caller gets an empty queued task to wait on.
QCoro::Task<void> SystemDnsCoordinator::sync(bool desired)
{
    if (m_closed)
        return m_queue.run([]() -> QCoro::Task<void> { co_return; });
    m_desired = desired;
    return queueConverge();
}

QCoro::Task<void> SystemDnsCoordinator::resync()
{
    if (m_closed)
        return m_queue.run([]() -> QCoro::Task<void> { co_return; });
    return queueConverge();
}

// Closing first keeps a later sync() from setting m_desired again; the queued converge() finds it
// false and releases. A second call queues another release, which retries if a record is still
// held.
QCoro::Task<void> SystemDnsCoordinator::shutdown()
{
    m_closed = true;
    m_desired = false;
    return queueConverge();
}

QCoro::Task<void> SystemDnsCoordinator::queueConverge()
{
    return m_queue.run([this]() -> QCoro::Task<void> {
        try {
            co_await converge();
        } catch (...) {
            runtime::logError(QStringLiteral("System DNS update failed: ") + runtime::errorText(std::current_exception()));
        }
    });
}

QCoro::Task<void> SystemDnsCoordinator::converge()
{
    // Done once per coordinator, but if the store throws, m_adopted stays false and the next
    // converge() reads again. A record found here stands for a patch that an earlier run did not
    // undo.
    if (!m_adopted) {
        std::optional<SystemDnsRecord> stored = co_await m_store->read();
        // writeDnsServers() would refuse such a list each time, so release() could not get rid of
        // the record.
        if (stored && !allIpLiterals(stored->servers)) {
            runtime::logWarning(QStringLiteral("Dropped the saved system DNS record, it holds something that is not an IP address"));
            stored.reset();
            co_await m_store->clear();
        }
        m_record = stored;
        m_adopted = true;
    }
    if (m_desired)
        co_await applyPatch();
    else
        co_await release();
}

// With servers A and B, the record keeps A, B and the system gets A, B plus kAppendedServer. With
// no manual servers the record is empty, the system gets kAppendedServer alone, and release()
// later clears the list.
QCoro::Task<void> SystemDnsCoordinator::applyPatch()
{
    const std::optional<QString> service = co_await m_commands.resolveDefaultService();
    if (!service) {
        runtime::logWarning(QStringLiteral("Skipped the system DNS update, no default network service"));
        co_return;
    }
    if (m_record) {
        if (m_record->service == *service) {
            co_await reapply(*service);
            co_return;
        }
        co_await release();
        // release() keeps m_record when the restore failed. There is room for one record only, so
        // patching the new service now would lose the servers of the old one.
        if (m_record) {
            runtime::logWarning(QStringLiteral("Skipped the system DNS update, ") + m_record->service + QStringLiteral(" still holds it"));
            co_return;
        }
    }
    const std::optional<QStringList> servers = co_await m_commands.readDnsServers(*service);
    if (!servers) {
        runtime::logWarning(QStringLiteral("Skipped the system DNS update, unable to read ") + *service);
        co_return;
    }
    const SystemDnsRecord record{*service, *servers};
    co_await m_store->write(record);
    const QString appended = QString::fromLatin1(kAppendedServer);
    // The server was there already, so the system is not written; the record includes it and
    // release() leaves it in place.
    if (servers->contains(appended)) {
        m_record = record;
        co_return;
    }
    if (co_await m_commands.writeDnsServers(*service, *servers + QStringList{appended})) {
        m_record = record;
    } else {
        m_record.reset();
        co_await m_store->clear();
    }
}

QCoro::Task<void> SystemDnsCoordinator::reapply(QString service)
{
    const std::optional<QStringList> servers = co_await m_commands.readDnsServers(service);
    if (!servers) {
        runtime::logWarning(QStringLiteral("Skipped the system DNS resync, unable to read ") + service);
        co_return;
    }
    const QString appended = QString::fromLatin1(kAppendedServer);
    // Still patched: the old record stays, because recording this list would count the appended
    // server among those to restore.
    if (servers->contains(appended))
        co_return;
    // The list was replaced since the patch, so the current one, not the older record, is what
    // release() has to bring back.
    const SystemDnsRecord record{service, *servers};
    co_await m_store->write(record);
    if (co_await m_commands.writeDnsServers(service, *servers + QStringList{appended})) {
        m_record = record;
    } else {
        m_record.reset();
        co_await m_store->clear();
    }
}

QCoro::Task<void> SystemDnsCoordinator::release()
{
    if (!m_record)
        co_return;
    const SystemDnsRecord record = *m_record;
    // Memory and store are cleared only after a successful write; on failure both keep the record,
    // so the next release() tries again.
    if (co_await m_commands.writeDnsServers(record.service, record.servers)) {
        m_record.reset();
        co_await m_store->clear();
    } else {
        runtime::logWarning(QStringLiteral("Failed to restore the system DNS of ") + record.service);
    }
}

} // namespace kolven::manager::integration
