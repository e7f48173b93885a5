#pragma once

#include "core/system.h"
#include "platform/prefs/preferences.h"
#include "providers/serial_task_scheduler.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kolven::manager::integration {

using prefs::SystemDnsRecord;

// Whether text is one IPv4 or IPv6 address, the only form a DNS server may take here.
[[nodiscard]] bool isIpLiteral(const QString& text);

// The macOS tools behind the system DNS: "route" and "networksetup", started without a shell.
class MacosDnsCommands final {
public:
    explicit MacosDnsCommands(core::System::ToolRunner runner = core::System::processRunner())
        : m_runner(std::move(runner))
    {
    }

    [[nodiscard]] QCoro::Task<std::optional<QString>> resolveDefaultService() const;
    // None when the tool failed or answered something that is not a list of addresses.
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> readDnsServers(QString service) const;
    // False without running anything when a server is not an IP address.
    [[nodiscard]] QCoro::Task<bool> writeDnsServers(QString service, QStringList servers) const;

    [[nodiscard]] static QStringList parseDnsServers(const QString& output);
    [[nodiscard]] static std::optional<QString> parseDefaultInterface(const QString& output);
    [[nodiscard]] static std::optional<QString> parseServiceName(const QString& output, const QString& interfaceName);

private:
    [[nodiscard]] QCoro::Task<std::optional<QString>> runTool(QString program, QStringList arguments, bool errorLevel) const;
    core::System::ToolRunner m_runner;
};

// Where the saved record lives; the default is the preference "system_dns_record".
class SystemDnsRecordStore {
public:
    virtual ~SystemDnsRecordStore() = default;
    virtual QCoro::Task<std::optional<SystemDnsRecord>> read() = 0;
    virtual QCoro::Task<void> write(SystemDnsRecord record) = 0;
    virtual QCoro::Task<void> clear() = 0;
};
[[nodiscard]] std::shared_ptr<SystemDnsRecordStore> preferencesSystemDnsStore();

// Adds one public resolver to the default network service's DNS servers while wanted and puts
// the saved servers back otherwise; every change runs after the previous one. Exists only on
// macOS: on Linux the core's DNS hijack covers TUN and callers skip it. UI thread only.
class SystemDnsCoordinator final {
public:
    static constexpr const char* kAppendedServer = "223.5.5.5";

    SystemDnsCoordinator(MacosDnsCommands commands, std::shared_ptr<SystemDnsRecordStore> store);

    // The process coordinator; none on this platform unless one was installed.
    [[nodiscard]] static SystemDnsCoordinator* instance();
    static std::unique_ptr<SystemDnsCoordinator> setInstance(std::unique_ptr<SystemDnsCoordinator> coordinator);

    QCoro::Task<void> sync(bool desired);
    QCoro::Task<void> resync();
    QCoro::Task<void> shutdown();

    [[nodiscard]] const std::optional<SystemDnsRecord>& currentRecord() const { return m_record; }
    [[nodiscard]] bool isClosed() const { return m_closed; }

private:
    QCoro::Task<void> queueConverge();
    QCoro::Task<void> converge();
    QCoro::Task<void> applyPatch();
    QCoro::Task<void> reapply(QString service);
    QCoro::Task<void> release();

    MacosDnsCommands m_commands;
    std::shared_ptr<SystemDnsRecordStore> m_store;
    providers::SerialTaskScheduler m_queue;
    std::optional<SystemDnsRecord> m_record;
    bool m_desired = false;
    bool m_adopted = false;
    bool m_closed = false;
};

} // namespace kolven::manager::integration
