/*
 * Points the desktop's proxy settings at a local port through command-line tools and undoes it
 * again. A backend per desktop family supplies the commands and ProxyCommandRunner runs them.
 * SystemProxyQueue takes apply(), close() and repairAfterCrash() as queued steps that share
 * m_active (there may be something to undo) and m_record (what to put back). The record is stored
 * before the desktop changes. repairAfterCrash() belongs before the first apply() that turns the
 * proxy on, because that one replaces the stored record.
 */
#include "manager/integration/system_proxy.h"

#include "platform/prefs/preferences.h"
#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTcpSocket>

namespace kolven::manager::integration {

namespace {

QString proxyCommandLabel(const ProxyCommand& command)
{
    QString label = command.executable().section(QLatin1Char('/'), -1);
    if (!command.arguments().isEmpty())
        label += QLatin1Char(' ') + command.arguments().first();
    return label;
}

class PreferencesSystemProxyStore final : public SystemProxyRecordStore {
public:
    explicit PreferencesSystemProxyStore(prefs::Preferences& preferences)
        : m_prefs(preferences)
    {
    }
    QCoro::Task<std::optional<SystemProxyRecord>> read() override
    {
        const std::optional<prefs::Json> j = co_await m_prefs.getSystemProxyRecord();
        if (!j)
            co_return std::nullopt;
        co_return SystemProxyRecord::fromJson(*j);
    }
    QCoro::Task<void> write(SystemProxyRecord record) override
    {
        co_await m_prefs.saveSystemProxyRecord(record.toJson());
    }
    QCoro::Task<void> clear() override { co_await m_prefs.clearSystemProxyRecord(); }

private:
    prefs::Preferences& m_prefs;
};

// Decided once, on first use. With no backend for the desktop the slot is null, and so is what
// instance() returns until setInstance() puts a queue in.
std::unique_ptr<SystemProxyQueue>& systemProxyQueueSlot()
{
    static std::unique_ptr<SystemProxyQueue> queue = [] {
        std::shared_ptr<ProxyBackend> backend = desktopProxyBackend(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
        if (!backend)
            return std::unique_ptr<SystemProxyQueue>();
        return std::make_unique<SystemProxyQueue>(std::move(backend), preferencesSystemProxyStore());
    }();
    return queue;
}

} // namespace

// Runs the commands in order and stops at the first failure; those already run stay in effect. An
// empty list is a failure too, so a backend that found nothing to configure, such as macOS without
// a service list, does not report success.
QCoro::Task<bool> ProxyCommandRunner::run(std::vector<ProxyCommand> commands) const
{
    if (commands.empty())
        co_return false;
    for (const ProxyCommand& command : commands) {
        std::optional<QString> out = co_await output(command);
        if (!out)
            co_return false;
    }
    co_return true;
}

// A throwing runner and a non-zero exit code both end as none with a warning. The text of a
// success is not trimmed, so callers that compare or keep it do that.
QCoro::Task<std::optional<QString>> ProxyCommandRunner::output(ProxyCommand command) const
{
    const ProxyCommand c = std::move(command);
    core::System::ToolResult result;
    try {
        result = co_await m_runner(c.executable(), c.arguments());
    } catch (...) {
        runtime::logWarning(proxyCommandLabel(c) + QStringLiteral(" failed: ") + runtime::errorText(std::current_exception()));
        co_return std::nullopt;
    }
    if (result.exitCode != 0) {
        runtime::logWarning(proxyCommandLabel(c) + QStringLiteral(" exited with ") + QString::number(result.exitCode)
                         + QStringLiteral(": ") + result.standardError.trimmed());
        co_return std::nullopt;
    }
    co_return result.standardOutput;
}

nlohmann::ordered_json SystemProxyRecord::toJson() const
{
    nlohmann::ordered_json previousJson = nlohmann::ordered_json::array();
    for (const QString& p : previous)
        previousJson.push_back(p.toStdString());
    return {{"backend", backend.toStdString()}, {"port", port}, {"previous", previousJson}};
}

// One wrong part rejects the whole record, since a half-read one could restore the wrong settings.
// Only "previous" may be missing, which gives an empty list.
std::optional<SystemProxyRecord> SystemProxyRecord::fromJson(const nlohmann::ordered_json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto backend = j.find("backend");
    const auto port = j.find("port");
    if (backend == j.end() || !backend->is_string() || backend->get<std::string>().empty())
        return std::nullopt;
    if (port == j.end() || !port->is_number_integer())
        return std::nullopt;
    // Read as 64 bits and checked before narrowing: 4294967297 is refused here, while cut to 32
    // bits it would turn into port 1.
    const auto p = port->get<std::int64_t>();
    if (p < 1 || p > 65535)
        return std::nullopt;
    SystemProxyRecord record;
    record.backend = QString::fromStdString(backend->get<std::string>());
    record.port = static_cast<int>(p);
    const auto previous = j.find("previous");
    if (previous != j.end()) {
        if (!previous->is_array())
            return std::nullopt;
        for (const auto& item : *previous) {
            if (!item.is_string())
                return std::nullopt;
            record.previous << QString::fromStdString(item.get<std::string>());
        }
    }
    return record;
}

std::shared_ptr<SystemProxyRecordStore> preferencesSystemProxyStore(prefs::Preferences& preferences)
{
    return std::make_shared<PreferencesSystemProxyStore>(preferences);
}

std::shared_ptr<SystemProxyRecordStore> preferencesSystemProxyStore()
{
    return preferencesSystemProxyStore(prefs::Preferences::instance());
}

QCoro::Task<QStringList> MacosProxy::listServices() const
{
    const std::optional<QString> out = co_await m_runner.output(
        ProxyCommand(QString::fromLatin1(MacosProxyCommands::kNetworksetup), {QStringLiteral("-listallnetworkservices")}));
    if (!out)
        co_return QStringList{};
    co_return MacosProxyCommands::parseNetworkServices(*out);
}

// The commands of every listed service go into one run, so a failure at the first service leaves
// the following ones untouched.
QCoro::Task<bool> MacosProxy::startProxy(int port, QStringList bypass)
{
    if (port < 1 || port > 65535)
        co_return false;
    const QStringList domains = std::move(bypass);
    std::vector<ProxyCommand> commands;
    for (const QString& service : co_await listServices())
        for (ProxyCommand& c : MacosProxyCommands::buildStart(service, port, domains))
            commands.push_back(std::move(c));
    co_return co_await m_runner.run(std::move(commands));
}

QCoro::Task<bool> MacosProxy::stopProxy(QStringList)
{
    std::vector<ProxyCommand> commands;
    for (const QString& service : co_await listServices())
        for (ProxyCommand& c : MacosProxyCommands::buildStop(service))
            commands.push_back(std::move(c));
    co_return co_await m_runner.run(std::move(commands));
}

// The values follow the order of keys(), which stopProxy() relies on to match them by index. One
// unreadable key gives none, since a partial list could not be matched.
QCoro::Task<std::optional<QStringList>> GnomeProxy::capture()
{
    QStringList values;
    for (const GnomeProxyKey& key : GnomeProxyCommands::keys()) {
        const std::optional<QString> out = co_await m_runner.output(GnomeProxyCommands::get(key));
        if (!out)
            co_return std::nullopt;
        values << out->trimmed();
    }
    co_return values;
}

QCoro::Task<bool> GnomeProxy::startProxy(int port, QStringList bypass)
{
    if (port < 1 || port > 65535)
        co_return false;
    const QStringList values = GnomeProxyCommands::startValues(port, bypass);
    std::vector<ProxyCommand> commands;
    const auto& keys = GnomeProxyCommands::keys();
    // The last key is the mode, as stopProxy() and pointsAt() use it, so the proxy turns on only
    // after its host and port are set.
    for (std::size_t i = 0; i < keys.size(); ++i)
        commands.push_back(GnomeProxyCommands::set(keys[i], values[static_cast<qsizetype>(i)]));
    co_return co_await m_runner.run(std::move(commands));
}

QCoro::Task<bool> GnomeProxy::stopProxy(QStringList previous)
{
    const auto& keys = GnomeProxyCommands::keys();
    std::vector<ProxyCommand> commands;
    // Captured values go back key by key. A list of another length, such as the empty one after a
    // failed capture, only sets the mode to none. A captured manual proxy on the local host also
    // ends with mode none, or the desktop would point at a local port again.
    if (previous.size() == static_cast<qsizetype>(keys.size())) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            commands.push_back(GnomeProxyCommands::set(keys[i], previous[static_cast<qsizetype>(i)]));
        // A desktop that already used a proxy of its own gets it back; ours is only switched off.
        if (previous.last() == GnomeProxyCommands::variantString(QStringLiteral("manual"))
            && previous.first() == GnomeProxyCommands::variantString(QStringLiteral("127.0.0.1")))
            commands.back() = GnomeProxyCommands::set(keys.back(), GnomeProxyCommands::variantString(QStringLiteral("none")));
    } else {
        commands.push_back(GnomeProxyCommands::set(keys.back(), GnomeProxyCommands::variantString(QStringLiteral("none"))));
    }
    co_return co_await m_runner.run(std::move(commands));
}

// Mode, host and port must all match and all be readable; one difference means the settings are no
// longer those startProxy() made. The port is compared as a bare number, the two texts in the form
// variantString() gives.
QCoro::Task<bool> GnomeProxy::pointsAt(int port)
{
    const auto& keys = GnomeProxyCommands::keys();
    const std::optional<QString> mode = co_await m_runner.output(GnomeProxyCommands::get(keys.back()));
    const std::optional<QString> host = co_await m_runner.output(GnomeProxyCommands::get(keys[0]));
    const std::optional<QString> p = co_await m_runner.output(GnomeProxyCommands::get(keys[1]));
    co_return mode && host && p && mode->trimmed() == GnomeProxyCommands::variantString(QStringLiteral("manual"))
        && host->trimmed() == GnomeProxyCommands::variantString(QStringLiteral("127.0.0.1"))
        && p->trimmed() == QString::number(port);
}

// Only the proxy type is kept, not the proxy hosts; stopProxy() gets it back as the first entry of
// previous.
QCoro::Task<std::optional<QStringList>> KdeProxy::capture()
{
    const std::optional<QString> type = co_await m_runner.output(ProxyCommand(
        QStringLiteral("kreadconfig5"), {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                                         QStringLiteral("Proxy Settings"), QStringLiteral("--key"), QStringLiteral("ProxyType")}));
    if (!type)
        co_return std::nullopt;
    co_return QStringList{type->trimmed()};
}

QCoro::Task<bool> KdeProxy::startProxy(int port, QStringList bypass)
{
    if (port < 1 || port > 65535)
        co_return false;
    const bool done = co_await m_runner.run(KdeProxyCommands::buildStart(port, bypass));
    // Sent even after a failed run, because commands before the failing one may already have
    // changed the file.
    notifyKio();
    co_return done;
}

QCoro::Task<bool> KdeProxy::stopProxy(QStringList previous)
{
    std::vector<ProxyCommand> commands = KdeProxyCommands::buildStop();
    // Another proxy kind the user had (automatic, system) comes back; a manual one was ours.
    bool ok = false;
    // A previous type of 2 is written back as it is. An empty list or a text that is no number
    // leaves ok false, and 1 or 7 fail the test below; those cases keep the commands of
    // buildStop().
    const int type = previous.value(0).toInt(&ok);
    if (ok && type != 1 && type >= 0 && type <= 4)
        commands = {ProxyCommand(QStringLiteral("kwriteconfig5"),
                                 {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                                  QStringLiteral("Proxy Settings"), QStringLiteral("--key"), QStringLiteral("ProxyType"),
                                  QString::number(type)})};
    const bool done = co_await m_runner.run(std::move(commands));
    notifyKio();
    co_return done;
}

// The proxy is compared as one text with a blank, not a colon, between host and port, and it
// counts only while the type is 1, the manual one.
QCoro::Task<bool> KdeProxy::pointsAt(int port)
{
    const auto read = [this](const QString& key) {
        return m_runner.output(ProxyCommand(QStringLiteral("kreadconfig5"),
                                            {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                                             QStringLiteral("Proxy Settings"), QStringLiteral("--key"), key}));
    };
    const std::optional<QString> type = co_await read(QStringLiteral("ProxyType"));
    const std::optional<QString> http = co_await read(QStringLiteral("httpProxy"));
    co_return type && http && type->trimmed() == QLatin1String("1")
        && http->trimmed() == QStringLiteral("http://127.0.0.1 ") + QString::number(port);
}

// The tools change only the configuration file; this session bus signal asks running KIO programs
// to read it again. No reply is awaited.
void KdeProxy::notifyKio() const
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/KIO/Scheduler"), QStringLiteral("org.kde.KIO.Scheduler"),
                                                     QStringLiteral("reparseSlaveConfiguration"));
    signal << QString();
    QDBusConnection::sessionBus().send(signal);
}

std::shared_ptr<ProxyBackend> desktopProxyBackend(const QString& currentDesktop)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(currentDesktop);
    return std::make_shared<MacosProxy>();
#else
    // The variable may hold several names: "ubuntu:GNOME" becomes UBUNTU and GNOME, the first is
    // unknown and the second selects GnomeProxy. The first known name wins.
    const QStringList desktops = currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& d : desktops) {
        if (d == QLatin1String("KDE"))
            return std::make_shared<KdeProxy>();
        if (d == QLatin1String("GNOME") || d == QLatin1String("UNITY") || d == QLatin1String("BUDGIE")
            || d == QLatin1String("X-CINNAMON") || d == QLatin1String("CINNAMON") || d == QLatin1String("PANTHEON"))
            return std::make_shared<GnomeProxy>();
    }
    return nullptr;
#endif
}

PortProbe localPortProbe()
{
    return [](int port) -> QCoro::Task<bool> {
        const int p = port;
        // waitForConnected() blocks for up to 500 ms, so the probe runs in a worker, and the
        // socket is created there, in the thread that uses it.
        co_return co_await runtime::runInWorker([p] {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(p));
            return socket.waitForConnected(500);
        });
    };
}

SystemProxyQueue::SystemProxyQueue(std::shared_ptr<ProxyBackend> backend, std::shared_ptr<SystemProxyRecordStore> store,
                                   PortProbe probe)
    : m_backend(std::move(backend))
    , m_store(std::move(store))
    , m_probe(std::move(probe))
{
}

SystemProxyQueue* SystemProxyQueue::instance()
{
    return systemProxyQueueSlot().get();
}

std::unique_ptr<SystemProxyQueue> SystemProxyQueue::setInstance(std::unique_ptr<SystemProxyQueue> queue)
{
    std::unique_ptr<SystemProxyQueue> previous = std::move(systemProxyQueueSlot());
    systemProxyQueueSlot() = std::move(queue);
    return previous;
}

// A throwing step ends in the log, so neither the caller nor the steps behind it see the error.
QCoro::Task<void> SystemProxyQueue::enqueue(std::function<QCoro::Task<void>()> step)
{
    co_await m_queue.run([step = std::move(step)]() -> QCoro::Task<void> {
        try {
            co_await step();
        } catch (...) {
            runtime::logWarning(QStringLiteral("update system proxy failed: ") + runtime::errorText(std::current_exception()));
        }
    });
}

QCoro::Task<void> SystemProxyQueue::apply(models::ProxyState state)
{
    return enqueue([this, state = std::move(state)]() { return applyStep(state); });
}

// m_closed is set at once, so apply steps still waiting return without effect; the switch-off
// queued behind them then undoes the proxy. Another call after a failed switch-off tries again.
QCoro::Task<void> SystemProxyQueue::close()
{
    m_closed = true;
    return enqueue([this]() { return switchOff(); });
}

QCoro::Task<void> SystemProxyQueue::repairAfterCrash()
{
    return enqueue([this]() { return repairStep(); });
}

QCoro::Task<void> SystemProxyQueue::applyStep(models::ProxyState state)
{
    if (m_closed)
        co_return;
    if (!(state.isStart && state.systemProxy)) {
        co_await switchOff();
        co_return;
    }
    // Set before the backend runs, so that a start that failed half-way is still undone by
    // switchOff().
    m_active = true;
    const int port = static_cast<int>(state.port);
    if (port < 1 || port > 65535) {
        runtime::logWarning(QStringLiteral("update system proxy failed"));
        co_return;
    }
    // The record reaches the store before anything changes, so a crash from here on is repaired.
    if (!m_record) {
        // Captured only while no record exists, because later the desktop shows the values set
        // here. A move from port 7890 to 7891 therefore rewrites just the port and keeps the
        // previous settings.
        const std::optional<QStringList> previous = co_await m_backend->capture();
        m_record = SystemProxyRecord{m_backend->name(), port, previous.value_or(QStringList{})};
        co_await m_store->write(*m_record);
    } else if (m_record->port != port) {
        m_record->port = port;
        co_await m_store->write(*m_record);
    }
    // Runs on each such apply, even with the same port, so a changed bypass list gets through.
    if (!co_await m_backend->startProxy(port, state.bassDomain))
        runtime::logWarning(QStringLiteral("update system proxy failed"));
}

QCoro::Task<void> SystemProxyQueue::switchOff()
{
    if (!m_active)
        co_return;
    const QStringList previous = m_record ? m_record->previous : QStringList{};
    // On failure m_active, m_record and the stored copy stay, so the next switch-off retries and a
    // later run can still repair.
    if (!co_await m_backend->stopProxy(previous)) {
        runtime::logWarning(QStringLiteral("update system proxy failed"));
        co_return;
    }
    m_active = false;
    m_record.reset();
    co_await m_store->clear();
}

QCoro::Task<void> SystemProxyQueue::repairStep()
{
    const std::optional<SystemProxyRecord> stored = co_await m_store->read();
    // A record in memory means that an apply step of this process has already taken over, and the
    // stored one is its own.
    if (!stored || m_record)
        co_return;
    // The entries of previous mean something different to each backend, so a record made under
    // another desktop cannot be applied here.
    if (stored->backend != m_backend->name()) {
        co_await m_store->clear();
        co_return;
    }
    if (!co_await m_backend->pointsAt(stored->port)) {
        // Someone changed the proxy since; it is theirs now.
        co_await m_store->clear();
        co_return;
    }
    // switchOff() does nothing unless m_active is set and takes the settings to restore from
    // m_record, so both are filled before the probe decides.
    m_record = stored;
    m_active = true;
    // If something answers on the port, the proxy stays on and the record is kept, so a later
    // switch-off still restores the settings from before the earlier run.
    if (co_await m_probe(stored->port)) {
        runtime::logInfo(QStringLiteral("the system proxy still points at a served port, adopted"));
        co_return;
    }
    runtime::logInfo(QStringLiteral("restoring the system proxy a crashed run left on port ") + QString::number(stored->port));
    co_await switchOff();
}

} // namespace kolven::manager::integration
