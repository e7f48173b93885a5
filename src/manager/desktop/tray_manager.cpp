#include "manager/desktop/tray_manager.h"

#include "manager/desktop/app_tray.h"
#include "manager/desktop/desktop_actions.h"
#include "manager/desktop/desktop_state.h"
#include "manager/desktop/tray.h"
#include "providers/runtime_state.h"
#include "providers/shell_state.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

namespace kolven::manager::desktop {

namespace {

QCoro::Task<void> reportTrayFailure(QCoro::Task<void> operation)
{
    try {
        co_await runtime::follow(std::move(operation));
    } catch (const runtime::TaskDropped&) {
        // The tray manager went meanwhile: nothing failed.
    } catch (...) {
        runtime::logError(QStringLiteral("Tray operation failed: ") + runtime::errorText(std::current_exception()));
    }
}

} // namespace

TrayManager::TrayManager(reactive::ProviderContainer& container, DesktopActions& actions, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_actions(actions)
{
    connect(&Tray::instance(), &Tray::menuRequested, this, [] { (void)reportTrayFailure(Tray::instance().openMenu()); });
    container.listen(this, trayStateProvider, [this](const models::TrayState* previous, const models::TrayState& next) {
        if (previous && !(*previous == next))
            rebuildAfterNotification();
    });
    container.listen(this, providers::loadedLocaleProvider,
                     [this](const std::optional<l10n::Locale>* previous, const std::optional<l10n::Locale>& next) {
                         if (previous && previous->has_value() && !(*previous == next))
                             rebuildAfterNotification();
                     });
    container.listen(this, trayDelaysProvider, [this](const TrayDelays* previous, const TrayDelays& next) {
        if (previous && *previous != next)
            rebuildAfterNotification();
    });
    container.listen(this, providers::trayTitleStateProvider,
                     [](const models::TrayTitleState* previous, const models::TrayTitleState& next) {
                         if (previous && *previous == next)
                             return;
                         (void)reportTrayFailure(AppTray::instance().updateTitle(next.showTrayTitle, next.traffic));
                     },
                     false);
}

TrayManager::~TrayManager() = default;

void TrayManager::rebuildAfterNotification()
{
    // A listener runs while its provider is still storing the new value, and the rebuild reads
    // that provider: reading it there would be a cycle, so the rebuild waits for the build to end.
    runtime::Scheduler::instance().microtask(m_scope.bind([this] { requestRebuild(); }));
}

void TrayManager::requestRebuild()
{
    if (m_updating) {
        m_pending = true;
        return;
    }
    // At most one rebuild a second: delay results are flushed every 300 ms during a test, and
    // each flush would otherwise send the whole menu again. The wait coalesces what comes meanwhile.
    const runtime::Millis now = runtime::Scheduler::instance().now();
    if (m_lastRebuild && now - *m_lastRebuild < kMinRebuildInterval) {
        if (!m_throttle.isActive())
            m_throttle.start(*m_lastRebuild + kMinRebuildInterval - now, [this] {
                m_throttle.cancel();
                requestRebuild();
            });
        return;
    }
    m_updating = true;
    (void)reportTrayFailure(rebuildLoop());
}

QCoro::Task<void> TrayManager::rebuildLoop()
{
    std::exception_ptr failure;
    try {
        m_pending = false;
        m_lastRebuild = runtime::Scheduler::instance().now();
        co_await m_scope.guard(m_actions.updateTray());
    } catch (...) {
        failure = std::current_exception();
    }
    m_updating = false;
    // A change during the rebuild asks again; the throttle spaces it out.
    if (m_pending) {
        m_pending = false;
        requestRebuild();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kolven::manager::desktop
