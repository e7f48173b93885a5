#pragma once

#include "manager/integration/connectivity_monitor.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::manager::integration {

class TerminateSignals;

// The outermost manager: while safe mode is on, a "SAFE MODE" corner banner over the child.
class AppEnvManager final : public QWidget {
    Q_OBJECT
public:
    AppEnvManager(reactive::ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] bool showsBanner() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_banner = nullptr;
    QPointer<QWidget> m_child;
    reactive::Subscription m_safeMode;
};

// Publishes the locale the messages resolved to, one frame after it changed; a locale replaced
// again within that frame is never published.
class LocaleManager final : public QObject {
    Q_OBJECT
public:
    explicit LocaleManager(reactive::ProviderContainer& container, QObject* parent = nullptr);
    ~LocaleManager() override;

private:
    void dependenciesChanged();

    reactive::ProviderContainer& m_container;
    reactive::Subscription m_setting;
    std::optional<QString> m_locale;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// Keeps the system proxy pointed at the core while the proxy runs through the process queue.
class ProxyManager final : public QObject {
    Q_OBJECT
public:
    explicit ProxyManager(reactive::ProviderContainer& container, QObject* parent = nullptr);

private:
    reactive::Subscription m_state;
};

// The managers that live in other libraries of the application; a wrapping factory takes the
// manager below it as its child, the others the stack as their owner. Absent ones are skipped.
struct ManagerStackSlots {
    // The window manager (given the SIGTERM stream) and the status-bar manager, owned by the
    // stack; neither shows anything.
    std::function<QObject*(QObject* owner, TerminateSignals& terminate)> windowManager;
    std::function<QObject*(QObject* owner)> trayManager;
    // The core manager, parented to the stack; the start sequence owns it when this is empty.
    std::function<QObject*(QWidget* owner)> coreManager;
    // The header strip around the page content (none on desktops with a normal title bar).
    std::function<QWidget*(QWidget* content)> windowHeader;
    // The shell's icon precache.
    std::function<void(const QStringList&)> precacheIcons;
    // Escape: pop the root navigator's top route if it allows that.
    std::function<void()> escapeBack;
};

// The eleven managers around the page content, from the outermost: environment banner, locale,
// theme, window, status-bar item, hot keys, system proxy, application state, core,
// connectivity, window header. SIGTERM is an orderly exit through the system action. Returns
// the outermost manager, which owns the others.
[[nodiscard]] QWidget* buildManagerStack(reactive::ProviderContainer& container, QWidget* content,
                                         std::function<void(const std::vector<ConnectivityKind>&)> onConnectivityChanged,
                                         TerminateSignals& terminateSignals, ManagerStackSlots extras = {});

} // namespace kolven::manager::integration
