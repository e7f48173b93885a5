#pragma once

#include "models/hot_key_action.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/velkar/hot_keys.h"
#include "providers/serial_task_scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::manager::integration {

// One binding as the native library takes it; none without a key or without modifiers.
[[nodiscard]] std::optional<velkar::HotKeySpec> toHotKeySpec(const models::HotKeyAction& action);

// Whether the desktop session is Wayland, where no client can grab keys globally.
[[nodiscard]] bool isWaylandSession();

// Registers the user's global hot keys and runs the bound action on a press; adds the window
// shortcuts Ctrl+W (Command+W on macOS: hide the window) and Escape (back) around its child.
// UI thread only.
class HotKeyManager final : public QWidget {
    Q_OBJECT
public:
    using Dispatch = std::function<void(models::HotAction)>;

    // keys: the hot-key set to drive, the process one by default.
    HotKeyManager(reactive::ProviderContainer& container, QWidget* child, QWidget* parent = nullptr,
                  velkar::HotKeys* keys = nullptr);
    ~HotKeyManager() override;

    // What a press runs; the default calls the actions.
    void setDispatch(Dispatch dispatch) { m_dispatch = std::move(dispatch); }
    // What Escape does instead of its default: stepping back the route in front (stepBack).
    void setEscapeBack(std::function<void()> back) { m_escapeBack = std::move(back); }
    [[nodiscard]] QWidget* child() const { return m_child; }
    // Resolves when every update asked for so far has ended (tests).
    QCoro::Task<void> settled();

    static void handleHotKeyAction(reactive::ProviderContainer& container, models::HotAction action);

private:
    void subscribeHotKeyEvents();
    void handleHotKeyEvent(std::int64_t id);
    void scheduleUpdate();
    QCoro::Task<void> updateHotKeys();
    QCoro::Task<std::map<models::HotAction, QString>> registerSpecs(std::vector<velkar::HotKeySpec> specs);
    void closeWindow();

    reactive::ProviderContainer& m_container;
    QPointer<QWidget> m_child;
    velkar::HotKeys* m_keys;
    Dispatch m_dispatch;
    std::function<void()> m_escapeBack;
    providers::SerialTaskScheduler m_updates;
    QMetaObject::Connection m_events;
    std::vector<reactive::Subscription> m_subscriptions;
    std::vector<models::HotKeyAction> m_lastBindings;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager::integration
