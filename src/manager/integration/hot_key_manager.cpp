/*
 * Registers the configured global hot keys and turns their presses into application actions; as a
 * widget it also carries two window shortcuts. A change of the bindings, the recording flag or the
 * unified proxy flag queues updateHotKeys(), which builds the whole set anew and passes it to
 * registerSpecs(). Refused keys are published as one message per action. The numeric value of a
 * HotAction serves as the id of its key, so handleHotKeyEvent() can cast the id of a press back to
 * the action.
 */
#include "manager/integration/hot_key_manager.h"

#include "manager/integration/system_action.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/common_action.h"
#include "providers/core_config_state.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "providers/proxies_action.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"

#include <QGuiApplication>
#include <QShortcut>
#include <QVBoxLayout>

namespace kolven::manager::integration {

using namespace kolven::providers;
using models::HotAction;

namespace {

// Must equal the number of HotAction values, whose ids run from 0 to 11. A larger id is dropped,
// both in a press and in a refusal.
constexpr int kHotActionCount = 12;

velkar::HotKeyModifier velkarModifier(models::KeyboardModifier m)
{
    switch (m) {
    case models::KeyboardModifier::alt: return velkar::HotKeyModifier::alt;
    case models::KeyboardModifier::capsLock: return velkar::HotKeyModifier::capsLock;
    case models::KeyboardModifier::control: return velkar::HotKeyModifier::control;
    case models::KeyboardModifier::fn: return velkar::HotKeyModifier::fn;
    case models::KeyboardModifier::meta: return velkar::HotKeyModifier::meta;
    case models::KeyboardModifier::shift: return velkar::HotKeyModifier::shift;
    }
    // Reached only by a value outside the enumerators handled above.
    return velkar::HotKeyModifier::alt;
}

QString hotActionName(HotAction action)
{
    return models::kHotActionNames.text(action);
}

} // namespace

std::optional<velkar::HotKeySpec> toHotKeySpec(const models::HotKeyAction& action)
{
    // A binding needs a key and at least one modifier. A key alone gives nullopt, and
    // updateHotKeys() then skips it without recording a failure.
    if (!action.key || action.modifiers.empty())
        return std::nullopt;
    velkar::HotKeySpec spec;
    spec.id = static_cast<std::uint32_t>(action.action);
    spec.key = static_cast<std::uint32_t>(*action.key);
    for (models::KeyboardModifier m : action.modifiers)
        spec.modifiers.push_back(velkarModifier(m));
    return spec;
}

bool isWaylandSession()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    // With DISPLAY set, an X server can be reached even in a Wayland session, so the session type
    // alone does not decide.
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") && qEnvironmentVariableIsEmpty("DISPLAY");
}

HotKeyManager::HotKeyManager(reactive::ProviderContainer& container, QWidget* child, QWidget* parent, velkar::HotKeys* keys)
    : QWidget(parent)
    , m_container(container)
    , m_child(child)
    , m_keys(keys)
    , m_dispatch([&container](HotAction action) { handleHotKeyAction(container, action); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);

    // The window shortcuts work even in safe mode.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    // Works wherever the focus is within the active window, not just while this widget has it.
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &HotKeyManager::closeWindow);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // Holding Escape down keeps stepping back, once per repeat.
    escape->setAutoRepeat(true);
    connect(escape, &QShortcut::activated, this, [this] {
        // A handler set here replaces the navigator's step; the two never run for the same press.
        if (m_escapeBack) {
            m_escapeBack();
            return;
        }
        // The route in front (a sheet, a menu, a page, an open search) steps back if it allows.
        (void)vantor_ui::stepBack();
    });

    // Safe mode is read once, here. When it is on, no hot key is registered and no listener is
    // added, and turning it off later does not make up for that.
    if (m_container.read(safeModeProvider))
        return;
    subscribeHotKeyEvents();
    m_subscriptions.push_back(m_container.listen(
        hotKeyActionsProvider,
        [this](const std::vector<models::HotKeyAction>& next) {
            // While listen() itself is running, m_subscriptions is still empty. A call from within
            // it therefore passes even when the bindings equal the initially empty m_lastBindings,
            // and the first update is queued in any case.
            if (next == m_lastBindings && !m_subscriptions.empty())
                return;
            m_lastBindings = next;
            scheduleUpdate();
        },
        true));
    m_subscriptions.push_back(m_container.listen(hotKeyRecordingProvider, [this](const bool&) { scheduleUpdate(); }));
    m_subscriptions.push_back(m_container.listen(unifiedProxyControlProvider, [this](const bool&) { scheduleUpdate(); }));
}

HotKeyManager::~HotKeyManager()
{
    // Does nothing when no connection was made, as after a failure in subscribeHotKeyEvents().
    disconnect(m_events);
}

QCoro::Task<void> HotKeyManager::settled()
{
    // Puts an empty job behind the updates already queued, so the task ends once they are through.
    return m_updates.run([]() -> QCoro::Task<void> { co_return; });
}

void HotKeyManager::subscribeHotKeyEvents()
{
    // A returned error and a thrown VelkarError are both only logged, so the widget and its window
    // shortcuts work without global keys.
    try {
        // Without an X display (offscreen, Wayland) there are no presses to hear: asked, not thrown.
        velkar::HotKeys* keys = m_keys ? m_keys : &velkar::HotKeys::instance();
        if (const std::optional<QString> error = keys->watchEvents()) {
            runtime::logWarning(QStringLiteral("hotkey events unavailable: ") + *error);
            return;
        }
        m_events = connect(keys, &velkar::HotKeys::pressed, this, [this](std::uint32_t id) { handleHotKeyEvent(id); });
    } catch (const velkar::VelkarError& e) {
        runtime::logWarning(QStringLiteral("hotkey events unavailable: ") + e.text());
    }
}

void HotKeyManager::handleHotKeyEvent(std::int64_t id)
{
    // Checked before the cast: an id of 12 would become a HotAction that no case handles.
    if (id < 0 || id >= kHotActionCount)
        return;
    if (m_dispatch)
        m_dispatch(static_cast<HotAction>(id));
}

// Passes no bindings along. updateHotKeys() reads the state when its turn comes, so the last
// queued run works with the newest settings.
void HotKeyManager::scheduleUpdate()
{
    // The queue may reach the update after the manager went.
    (void)m_updates.run([this, scope = m_scope.ref()]() -> QCoro::Task<void> {
        // Asked through the captured reference, before anything is done with this, which may be
        // gone by then.
        if (!scope.isGone())
            co_await scope.guard(updateHotKeys());
    });
}

QCoro::Task<void> HotKeyManager::updateHotKeys()
{
    const bool recording = m_container.read(hotKeyRecordingProvider);
    const bool unified = m_container.read(unifiedProxyControlProvider);
    std::vector<velkar::HotKeySpec> specs;
    // During recording the list stays empty but is still sent, so no hot key is requested while
    // the user presses combinations.
    if (!recording) {
        for (const models::HotKeyAction& binding : m_container.read(hotKeyActionsProvider)) {
            // The binding stays in the settings and is only left out here; when the flag changes
            // back, its listener queues the update that requests the key again.
            if (unified && binding.action == HotAction::proxy)
                continue;
            if (auto spec = toHotKeySpec(binding))
                specs.push_back(std::move(*spec));
        }
    }
    std::map<HotAction, QString> failures = co_await m_scope.guard(registerSpecs(std::move(specs)));
    // The empty set sent during recording says nothing about the bindings, so the published
    // failures stay as they were. The end of the recording triggers an update that replaces them.
    if (recording)
        co_return;
    m_container.read(hotKeyFailuresProvider.notifier())->setState(std::move(failures));
}

QCoro::Task<std::map<HotAction, QString>> HotKeyManager::registerSpecs(std::vector<velkar::HotKeySpec> specs)
{
    // Kept because specs is moved into setHotKeys(), while the Wayland branch and the catch block
    // need the ids.
    const std::vector<velkar::HotKeySpec> requested = specs;
    std::map<HotAction, QString> failures;
    try {
        std::vector<velkar::HotKeyFailure> refused;
        if (isWaylandSession()) {
            // No client can take keys from the compositor; every key is reported, none grabbed.
            for (const velkar::HotKeySpec& s : requested)
                refused.push_back({s.id, QStringLiteral("global hot keys are not available on Wayland")});
        } else if (m_keys) {
            refused = co_await m_keys->setHotKeys(std::move(specs));
        } else {
            refused = co_await velkar::setHotKeys(std::move(specs));
        }
        for (const velkar::HotKeyFailure& f : refused) {
            if (f.id < kHotActionCount)
                failures[static_cast<HotAction>(f.id)] = f.message;
        }
        for (const auto& [action, message] : failures)
            runtime::logWarning(QStringLiteral("hotkey ") + hotActionName(action) + QStringLiteral(" not registered: ") + message);
    } catch (...) {
        const QString error = runtime::errorText(std::current_exception());
        runtime::logWarning(QStringLiteral("update hotkeys failed: ") + error);
        // When the call throws, it is not known which keys were taken, so all requested actions
        // get the same message: with three specs, three entries.
        failures.clear();
        for (const velkar::HotKeySpec& s : requested)
            failures[static_cast<HotAction>(s.id)] = error;
    }
    co_return failures;
}

void HotKeyManager::closeWindow()
{
    // Hides the window whatever the close setting says.
    m_container.read(systemActionProvider.notifier())->handleClose(false);
}

void HotKeyManager::handleHotKeyAction(reactive::ProviderContainer& c, HotAction action)
{
    // A new HotAction needs a case here, a name in kHotActionNames and a higher kHotActionCount;
    // without the last, its presses are dropped before they get here.
    switch (action) {
    case HotAction::start: c.read(commonActionProvider.notifier())->toggleRunning(); return;
    case HotAction::view: c.read(systemActionProvider.notifier())->updateVisible(); return;
    case HotAction::mode: c.read(commonActionProvider.notifier())->updateMode(); return;
    case HotAction::proxy: c.read(systemActionProvider.notifier())->updateSystemProxy(); return;
    case HotAction::tun: c.read(systemActionProvider.notifier())->updateTun(); return;
    case HotAction::ruleMode: c.read(setupActionProvider.notifier())->changeMode(models::Mode::rule); return;
    case HotAction::globalMode: c.read(setupActionProvider.notifier())->changeMode(models::Mode::global); return;
    case HotAction::directMode: c.read(setupActionProvider.notifier())->changeMode(models::Mode::direct); return;
    case HotAction::delayTest: {
        // Only what the current mode shows: all groups in global mode, none in direct mode.
        (void)c.read(proxiesActionProvider.notifier())->delayTestGroups(*c.read(currentGroupsStateProvider).value);
        return;
    }
    case HotAction::updateProfiles: {
        // The lambda keeps its own copy of this handle, because the update is not awaited and can
        // run on after this function has returned.
        auto profiles = c.read(profilesActionProvider.notifier());
        (void)globalState().safeRun([profiles] { return profiles->updateProfiles(); });
        return;
    }
    case HotAction::copyEnv: c.read(systemActionProvider.notifier())->copyProxyEnv(); return;
    // The task is dropped, so the exit may still be in progress when this returns.
    case HotAction::exit: (void)c.read(systemActionProvider.notifier())->handleExit(); return;
    }
}

} // namespace kolven::manager::integration
