/*
 * Connects the application's state container to the world around it. Changes of platform state and
 * window events are merged into one visibility value, and a return to the foreground triggers the
 * follow-up work. In the other direction, the constructor subscribes to providers and passes their
 * changes on to saving, group updates, suspending, image precaching and system DNS. Several
 * listeners compare old and new values first, so a notification without a real change starts
 * nothing.
 */
#include "manager/integration/app_state_manager.h"

#include "database/resource_notifiers.h"
#include "manager/integration/integration_state.h"
#include "manager/integration/system_dns.h"
#include "platform/runtime/scheduler.h"
#include "providers/config_state.h"
#include "providers/ip_quality_state.h"
#include "providers/proxies_action.h"
#include "providers/route_tracker.h"
#include "providers/setup_action.h"
#include "providers/store_action.h"
#include "providers/updating_action.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace kolven::manager::integration {

using namespace kolven::providers;

AppLifecycle lifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return AppLifecycle::resumed;
    case Qt::ApplicationInactive: return AppLifecycle::inactive;
    case Qt::ApplicationHidden: return AppLifecycle::hidden;
    case Qt::ApplicationSuspended: return AppLifecycle::paused;
    }
    // Reached only for a value outside the four cases; inactive still counts as visible.
    return AppLifecycle::inactive;
}

// An unknown state counts as visible, which is what applies when there is no GUI application to
// ask.
bool isVisibleLifecycle(std::optional<AppLifecycle> state)
{
    return !state || *state == AppLifecycle::resumed || *state == AppLifecycle::inactive;
}

AppStateManager::AppStateManager(reactive::ProviderContainer& container, Precache precache, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_precache(std::move(precache))
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) { lifecycleChanged(lifecycleOf(s)); });
        // A filter on the application object sees the events of the other objects too, which is
        // how eventFilter notices the window being shown, hidden or minimised.
        app->installEventFilter(this);
    }
    // The first visibility is written in a microtask rather than during construction, and bound to
    // the scope because the manager may be gone by then.
    runtime::Scheduler::instance().microtask(m_scope.bind([this] {
        const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        updateVisible(app ? std::optional(lifecycleOf(QGuiApplication::applicationState())) : std::nullopt);
    }));

    m_subscriptions.push_back(m_container.listen(configProvider, [this](const models::Config* previous, const models::Config& next) {
        if (!previous || !(*previous == next))
            m_container.read(storeActionProvider.notifier())->savePreferencesDebounce();
    }));
    m_subscriptions.push_back(m_container.listen(
        groupsProvider,
        [this](const models::GroupList* previous, const models::GroupList& next) {
            // The second comparison looks at the contents, so a new list holding equal groups does
            // not start another precache. A missing list that replaces a present one does go on,
            // with no icons.
            if (previous && (*previous == next || (*previous && next && **previous == *next)))
                return;
            QStringList icons;
            if (next)
                for (const models::Group& g : *next)
                    icons << g.icon;
            if (m_precache)
                m_precache(icons);
        },
        true));
    m_subscriptions.push_back(m_container.listen(
        database::iconSetsProvider,
        [this](const reactive::AsyncValue<std::vector<models::IconSet>>& sets) {
            const auto* list = sets.valueOrNull();
            // While the sets have no value there is nothing to fetch, so the precache is not
            // called.
            if (!list)
                return;
            QStringList covers;
            for (const models::IconSet& s : *list)
                covers << s.cover();
            if (m_precache)
                m_precache(covers);
        },
        true));
    m_subscriptions.push_back(m_container.listen(needUpdateGroupsProvider, [this](const NeedUpdateGroups* previous, const NeedUpdateGroups& next) {
        if (!previous || !(*previous == next))
            m_container.read(proxiesActionProvider.notifier())->updateGroupsDebounce();
    }));
    m_subscriptions.push_back(m_container.listen(suspendProvider, [this](const bool* previous, const bool& next) {
        if (!previous || *previous != next)
            m_container.read(setupActionProvider.notifier())->syncSuspend();
    }));
    // Without a coordinator the subscription is left out altogether, and changes of the DNS wish
    // have no effect here.
    if (SystemDnsCoordinator* dns = SystemDnsCoordinator::instance())
        m_subscriptions.push_back(m_container.listen(
            shouldPatchSystemDnsProvider, [dns](const bool& desired) { (void)dns->sync(desired); }, true));
}

AppStateManager::~AppStateManager()
{
    // The application object may already be gone at shutdown, in which case there is no filter
    // left to remove.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool AppStateManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        brightnessChanged();
    const QEvent::Type type = event->type();
    // The lifecycle has not changed here, only the window, so the last known state is evaluated
    // again. The event itself is passed on and not consumed.
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange) && watched == ownWindow())
        updateVisible(m_lifecycle);
    return QObject::eventFilter(watched, event);
}

// Null when the parent is not a widget; windowShown then answers true and the lifecycle alone
// decides.
QWidget* AppStateManager::ownWindow() const
{
    const auto* owner = qobject_cast<QWidget*>(parent());
    return owner ? owner->window() : nullptr;
}

bool AppStateManager::windowShown() const
{
    // A desktop window hidden to the tray or minimised stays "active" or "inactive" to the
    // platform, so the window's own state decides there.
    const QWidget* window = ownWindow();
    return !window || (window->isVisible() && !window->isMinimized());
}

void AppStateManager::lifecycleChanged(AppLifecycle state)
{
    // Visibility is brought up to date before the resume work, so onResumed and the notifiers
    // called after it already find the new value.
    updateVisible(state);
    if (state != AppLifecycle::resumed)
        return;
    if (onResumed)
        onResumed();
    m_container.read(locationPermissionsProvider.notifier())->foregroundReturned();
    // Marking the route waits until after a frame, unlike the steps above, which run at once.
    runtime::Scheduler::instance().afterFrame(
        m_scope.bind([this] { m_container.read(routeTrackerProvider.notifier())->markResumed(); }));
}

void AppStateManager::brightnessChanged()
{
    m_container.read(themeActionProvider.notifier())->updateBrightness();
}

void AppStateManager::updateVisible(std::optional<AppLifecycle> state)
{
    m_lifecycle = state;
    // Both conditions must hold: an active application with a minimised window is not visible, and
    // neither is a hidden application whose window still counts as shown.
    m_container.read(appVisibleProvider.notifier())->setState(isVisibleLifecycle(state) && windowShown());
}

} // namespace kolven::manager::integration
