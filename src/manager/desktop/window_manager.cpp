/*
 * Turns window events, provider changes and the terminate signal into calls on DesktopActions and
 * into values written to providers. Visibility, blur and geometry each need answers from the host,
 * which arrive later. Each therefore has its own generation counter: a request takes a new number
 * before it starts and writes its result only if that number is still current, so the latest
 * request wins whatever the order of the answers. The coroutines wait through m_scope, which the
 * destructor drops first.
 */
#include "manager/desktop/window_manager.h"

#include "manager/desktop/desktop_actions.h"
#include "manager/desktop/desktop_state.h"
#include "manager/desktop/window.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "platform/runtime/common_print.h"
#include "util/debouncer.h"
#include "platform/runtime/error.h"

namespace kolven::manager::desktop {

WindowManager::WindowManager(reactive::ProviderContainer& container, DesktopActions& actions,
                             TerminateSignals* terminateSignals, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_actions(actions)
{
    container.listen(this, providers::appSettingProvider.select([](const models::AppSettingProps& p) { return p.autoLaunch; }),
                     [this](bool enabled) {
                         // The delayed call holds the actions and the value but not the manager,
                         // which may be gone when it runs. DesktopActions has to outlive it.
                         DesktopActions* actions = &m_actions;
                         util::Debouncer::instance().call(QStringLiteral("FunctionTag.autoLaunch"),
                                                          std::function<void()>([actions, enabled] {
                                                              actions->updateAutoLaunchStatus(enabled);
                                                          }));
                     });
    container.listen(this, windowBlurRequestProvider,
                     [this](const WindowBlurRequest* previous, const WindowBlurRequest& next) {
                         // previous is null when there is no earlier request to compare with; a
                         // request equal to the last one is not sent to the host again.
                         if (!previous || !(*previous == next))
                             applyWindowBlur(next);
                     },
                     true);
    // Listening starts before the first check, so an event that arrives while the check is under
    // way can outdate it.
    DesktopWindow::instance().listen(this, this);
    syncWindowVisibility();
    if (terminateSignals)
        connect(terminateSignals, &TerminateSignals::received, this, [this] { onWindowShouldTerminate(); });
}

WindowManager::~WindowManager()
{
    m_scope.dropAll(); // nothing bound to the manager runs while it goes
    invalidateWindowGeometryCapture();
}

void WindowManager::onWindowClose()
{
    (void)m_actions.handleClose();
}

void WindowManager::onWindowShouldTerminate()
{
    (void)m_actions.handleExit();
}

void WindowManager::onWindowActivate()
{
    // Once the exit has begun, an activation must not queue a show that brings the window back.
    if (!m_actions.exitStarted())
        (void)Window::instance().show();
}

void WindowManager::onWindowFocus()
{
    syncWindowVisibility();
}

void WindowManager::onWindowHide()
{
    markWindowHidden();
}

void WindowManager::onWindowMinimize()
{
    markWindowHidden();
    // A minimised window yields no geometry, so a capture still waiting is dropped and the
    // settings keep the last normal one.
    invalidateWindowGeometryCapture();
    m_actions.savePreferencesDebounce();
}

void WindowManager::onWindowMaximize()
{
    // A capture that read the window's state just before the change may hold the maximised bounds;
    // its old number keeps them out of the settings.
    invalidateWindowGeometryCapture();
    syncWindowVisibility();
}

void WindowManager::onWindowUnmaximize()
{
    scheduleWindowGeometryCapture();
}

void WindowManager::onWindowEnterFullScreen()
{
    invalidateWindowGeometryCapture();
}

void WindowManager::onWindowRestore()
{
    syncWindowVisibility();
    scheduleWindowGeometryCapture();
}

void WindowManager::onWindowGeometryChanged()
{
    scheduleWindowGeometryCapture();
}

void WindowManager::syncWindowVisibility()
{
    const int generation = ++m_visibilityGeneration;
    // The lambda captures nothing on purpose. The closure is a temporary that is gone once this
    // statement ends, while parameters are copied into the coroutine's frame and survive its
    // waits. The blur and geometry coroutines below follow the same rule.
    [](WindowManager* self, runtime::ScopeRef scope, int generation) -> QCoro::Task<void> {
        try {
            // Both questions are put before the first wait, so the two answers describe nearly the
            // same moment.
            QCoro::Task<bool> visibleTask = DesktopWindow::instance().isVisible();
            QCoro::Task<bool> minimizedTask = DesktopWindow::instance().isMinimized();
            const bool visible = co_await scope.guard(std::move(visibleTask));
            const bool minimized = co_await scope.guard(std::move(minimizedTask));
            // Compared after the last wait: a hide, a minimise or a newer check in the meantime
            // has raised the counter, and this answer is stale.
            if (self->m_visibilityGeneration != generation)
                co_return;
            self->m_container.read(desktopWindowVisibleProvider.notifier())->setValue(visible && !minimized);
        } catch (...) {
            runtime::logWarning(QStringLiteral("Window visibility check failed: ") + runtime::errorText(std::current_exception()));
        }
    }(this, m_scope.ref(), generation);
}

void WindowManager::markWindowHidden()
{
    // Raised so that a check still under way cannot set the flag back to true.
    ++m_visibilityGeneration;
    m_container.read(desktopWindowVisibleProvider.notifier())->setValue(false);
}

void WindowManager::applyWindowBlur(WindowBlurRequest request)
{
    const int generation = ++m_blurGeneration;
    [](WindowManager* self, runtime::ScopeRef scope, int generation, WindowBlurRequest request) -> QCoro::Task<void> {
        // Stays empty when the call fails, so a failed change is published as no blur instead of
        // leaving the earlier value standing.
        std::optional<double> value;
        try {
            value = co_await scope.guard(Window::instance().setBlur(request.brightness, request.enabled));
        } catch (...) {
            runtime::logWarning(QStringLiteral("Window blur failed: ") + runtime::errorText(std::current_exception()));
        }
        if (self->m_blurGeneration != generation)
            co_return;
        self->m_container.read(providers::windowBlurProvider.notifier())->setValue(value);
    }(this, m_scope.ref(), generation, request);
}

void WindowManager::scheduleWindowGeometryCapture()
{
    // During a drag the events may take numbers 5, 6 and 7; only the capture that carries 7 can
    // still be stored.
    const int generation = ++m_geometryGeneration;
    m_captureTimer.start(kGeometryCaptureDelay, [this, generation] {
        m_captureTimer.cancel();
        captureWindowGeometry(generation);
    });
}

void WindowManager::captureWindowGeometry(int generation)
{
    [](WindowManager* self, runtime::ScopeRef scope, int generation) -> QCoro::Task<void> {
        // Serves as the base of the result: captureNormalGeometry() replaces size and position and
        // passes the other fields on unchanged.
        const models::WindowProps current = self->m_container.read(providers::windowSettingProvider);
        std::optional<models::WindowProps> captured;
        try {
            captured = co_await scope.guard(Window::instance().captureNormalGeometry(current));
        } catch (...) {
            runtime::logWarning(QStringLiteral("Window geometry capture failed: ") + runtime::errorText(std::current_exception()));
            co_return;
        }
        // An empty result means the window was not in its normal state or had no usable size; the
        // stored geometry then stays.
        if (generation != self->m_geometryGeneration || !captured)
            co_return;
        self->m_container.read(providers::windowSettingProvider.notifier())->setValue(*captured);
    }(this, m_scope.ref(), generation);
}

void WindowManager::invalidateWindowGeometryCapture()
{
    // Both steps are needed: the new number discards a capture already waiting for the host, and
    // cancelling stops one that has not begun.
    ++m_geometryGeneration;
    m_captureTimer.cancel();
}

} // namespace kolven::manager::desktop
