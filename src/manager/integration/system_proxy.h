#pragma once

#include "core/system.h"
#include "manager/integration/proxy_commands.h"
#include "models/view_states.h"
#include "platform/prefs/preferences.h"
#include "providers/serial_task_scheduler.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::manager::integration {

using ToolRunner = core::System::ToolRunner;

// Starts commands without a terminal or shell, in our working directory and environment, one
// after another. UI thread only.
class ProxyCommandRunner final {
public:
    explicit ProxyCommandRunner(ToolRunner runner = core::System::processRunner())
        : m_runner(std::move(runner))
    {
    }
    // True when every command exited with 0; the first failure ends the run. No commands: false.
    [[nodiscard]] QCoro::Task<bool> run(std::vector<ProxyCommand> commands) const;
    // The standard output of one command, or none when it failed or could not be started.
    [[nodiscard]] QCoro::Task<std::optional<QString>> output(ProxyCommand command) const;

private:
    ToolRunner m_runner;
};

// What this process changed on the desktop, saved before the change so a crashed run is
// repaired at the next start: the backend, the port it pointed the proxy at and the settings
// that were there before (in the backend's own form).
struct SystemProxyRecord {
    QString backend;
    int port = 0;
    QStringList previous;

    bool operator==(const SystemProxyRecord&) const = default;
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    // None unless an object with a non-empty "backend", a "port" in 1..65535 and, when present,
    // "previous" a list of texts.
    [[nodiscard]] static std::optional<SystemProxyRecord> fromJson(const nlohmann::ordered_json& j);
};

// Where the record lives between runs; the default is the preference "system_proxy_record".
class SystemProxyRecordStore {
public:
    virtual ~SystemProxyRecordStore() = default;
    virtual QCoro::Task<std::optional<SystemProxyRecord>> read() = 0;
    virtual QCoro::Task<void> write(SystemProxyRecord record) = 0;
    virtual QCoro::Task<void> clear() = 0;
};
[[nodiscard]] std::shared_ptr<SystemProxyRecordStore> preferencesSystemProxyStore(prefs::Preferences& preferences);
[[nodiscard]] std::shared_ptr<SystemProxyRecordStore> preferencesSystemProxyStore();

// One desktop's proxy settings. UI thread only.
class ProxyBackend {
public:
    virtual ~ProxyBackend() = default;
    [[nodiscard]] virtual QString name() const = 0;
    // The settings switching off puts back; none when they cannot be read.
    virtual QCoro::Task<std::optional<QStringList>> capture() = 0;
    virtual QCoro::Task<bool> startProxy(int port, QStringList bypass) = 0;
    // previous: what capture() gave when the proxy was switched on (may be empty).
    virtual QCoro::Task<bool> stopProxy(QStringList previous) = 0;
    // Whether the desktop's proxy still points at 127.0.0.1 and port.
    virtual QCoro::Task<bool> pointsAt(int port) = 0;
};

// Every enabled network service through "/usr/sbin/networksetup".
class MacosProxy final : public ProxyBackend {
public:
    explicit MacosProxy(ProxyCommandRunner runner = ProxyCommandRunner())
        : m_runner(std::move(runner))
    {
    }
    [[nodiscard]] QString name() const override { return QStringLiteral("macos"); }
    QCoro::Task<std::optional<QStringList>> capture() override { co_return QStringList{}; }
    QCoro::Task<bool> startProxy(int port, QStringList bypass) override;
    QCoro::Task<bool> stopProxy(QStringList previous) override;
    QCoro::Task<bool> pointsAt(int) override { co_return true; }
    [[nodiscard]] QCoro::Task<QStringList> listServices() const;

private:
    ProxyCommandRunner m_runner;
};

// GNOME and its relatives: org.gnome.system.proxy through "gsettings".
class GnomeProxy final : public ProxyBackend {
public:
    explicit GnomeProxy(ProxyCommandRunner runner = ProxyCommandRunner())
        : m_runner(std::move(runner))
    {
    }
    [[nodiscard]] QString name() const override { return QStringLiteral("gnome"); }
    QCoro::Task<std::optional<QStringList>> capture() override;
    QCoro::Task<bool> startProxy(int port, QStringList bypass) override;
    QCoro::Task<bool> stopProxy(QStringList previous) override;
    QCoro::Task<bool> pointsAt(int port) override;

private:
    ProxyCommandRunner m_runner;
};

// KDE Plasma: kioslaverc through "kwriteconfig5"; running KIO clients are told to reread it.
class KdeProxy final : public ProxyBackend {
public:
    explicit KdeProxy(ProxyCommandRunner runner = ProxyCommandRunner())
        : m_runner(std::move(runner))
    {
    }
    [[nodiscard]] QString name() const override { return QStringLiteral("kde"); }
    QCoro::Task<std::optional<QStringList>> capture() override;
    QCoro::Task<bool> startProxy(int port, QStringList bypass) override;
    QCoro::Task<bool> stopProxy(QStringList previous) override;
    QCoro::Task<bool> pointsAt(int port) override;

private:
    void notifyKio() const;
    ProxyCommandRunner m_runner;
};

// The backend of the running desktop: macOS, GNOME-like or KDE ($XDG_CURRENT_DESKTOP); none
// for other desktops, where switching the system proxy is not supported.
[[nodiscard]] std::shared_ptr<ProxyBackend> desktopProxyBackend(const QString& currentDesktop);

// Whether something accepts connections on 127.0.0.1 and port.
using PortProbe = std::function<QCoro::Task<bool>(int port)>;
[[nodiscard]] PortProbe localPortProbe();

// The process-wide queue of system-proxy changes: one at a time, in call order, an error never
// blocking the next. UI thread only.
class SystemProxyQueue final {
public:
    SystemProxyQueue(std::shared_ptr<ProxyBackend> backend, std::shared_ptr<SystemProxyRecordStore> store,
                     PortProbe probe = localPortProbe());

    // The queue of this process; none where the desktop has no supported backend.
    [[nodiscard]] static SystemProxyQueue* instance();
    // Replaces the process queue (tests); returns the previous one.
    static std::unique_ptr<SystemProxyQueue> setInstance(std::unique_ptr<SystemProxyQueue> queue);

    // Points the proxy at the core while it runs with the setting on, else switches it off.
    QCoro::Task<void> apply(models::ProxyState state);
    // Marks the queue closed at once and queues a last switch-off.
    QCoro::Task<void> close();
    // Queued first at start: a proxy a crashed run left pointing at its port, with nothing
    // listening there any more, is put back as it was; one still served is adopted.
    QCoro::Task<void> repairAfterCrash();

    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] bool idle() const { return m_queue.idle(); }

private:
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> step);
    QCoro::Task<void> applyStep(models::ProxyState state);
    QCoro::Task<void> switchOff();
    QCoro::Task<void> repairStep();

    std::shared_ptr<ProxyBackend> m_backend;
    std::shared_ptr<SystemProxyRecordStore> m_store;
    PortProbe m_probe;
    providers::SerialTaskScheduler m_queue;
    std::optional<SystemProxyRecord> m_record;
    bool m_closed = false;
    bool m_active = false;
};

} // namespace kolven::manager::integration
