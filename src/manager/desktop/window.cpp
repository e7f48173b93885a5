/*
 * Prepares, shows, hides and measures the application's main window through DesktopWindow, and
 * opens the start-up error screen's window. Show, hide and toggle requests go from Window to a
 * WindowVisibilityController built on first use; its queue runs them in turn, and its timer and
 * one flag decide when the taskbar entry may go. init() settles the size first, because both the
 * position check and the bounds need it. Geometry read from the screens or the host is checked for
 * missing, empty or non-finite values before it is used.
 */
#include "manager/desktop/window.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

#include <utility>
#include <QCoreApplication>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace kolven::manager::desktop {

namespace {

// The view is found again under this exact key, as a dynamic property of the application object.
constexpr const char* kEngineViewProperty = "kolvenEngineView";

// The error screen's window: its close ends the process.
class InitFailureWindowListener final : public QObject, public WindowListener {
public:
    explicit InitFailureWindowListener(std::function<void()> onClose) : m_onClose(std::move(onClose)) { }
    void onWindowClose() override
    {
        // Calling an empty std::function throws std::bad_function_call, so a listener made without
        // a callback just ignores the close.
        if (m_onClose)
            m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

// Each side is capped on its own, so the proportions may change: 1920x1080 gives 848x640, 1366x600
// gives 848x600 and 800x600 stays as it is.
QSizeF fittedWindowSize(const QSizeF& display)
{
    return {std::fmin(848.0, display.width()), std::fmin(640.0, display.height())};
}

void publishEngineView(QWidget* view)
{
    // Stored as QObject*, the type a reader must ask the variant for. The property does not own
    // the view, and without an application object nothing is published.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(kEngineViewProperty, QVariant::fromValue<QObject*>(view));
}

WindowVisibilityController::WindowVisibilityController(Operations ops) : m_ops(std::move(ops)) { }

QCoro::Task<void> WindowVisibilityController::show()
{
    return m_queue.run([this] { return doShow(); });
}

QCoro::Task<void> WindowVisibilityController::hide()
{
    return m_queue.run([this] { return doHide(); });
}

QCoro::Task<void> WindowVisibilityController::toggle()
{
    // Visibility is asked when the task's turn comes, so a toggle queued behind a show sees the
    // window as that show left it. It calls doShow() and doHide() directly: awaiting show() here
    // would wait for a turn this very task is holding up.
    return m_queue.run([this]() -> QCoro::Task<void> {
        if (co_await m_ops.isWindowVisible())
            co_await doHide();
        else
            co_await doShow();
    });
}

QCoro::Task<void> WindowVisibilityController::doShow()
{
    // Withdraws a removal that an earlier hide left to the timer; otherwise a hide and a quick
    // show would end with a visible window and no taskbar entry.
    m_pendingSkipTaskbar = false;
    co_await m_ops.showWindow();
    co_await m_ops.setSkipTaskbar(false);
    // The second is counted from here, once the host has answered both calls.
    m_dockSettleTimer.start(kDockSettleDelay, [this] { onDockSettled(); });
}

QCoro::Task<void> WindowVisibilityController::doHide()
{
    co_await m_ops.hideWindow();
    // With the timer started at 0 ms, a hide at 300 ms hides the window at once but leaves the
    // entry until 1000 ms; a hide at 1500 ms finds the timer idle and removes the entry itself.
    if (m_dockSettleTimer.isActive()) {
        m_pendingSkipTaskbar = true;
        co_return;
    }
    co_await m_ops.setSkipTaskbar(true);
}

void WindowVisibilityController::onDockSettled()
{
    // Done first, so a hide that runs from now on sees an idle timer and removes the entry itself
    // instead of setting a flag that no timer would collect.
    m_dockSettleTimer.cancel();
    if (!m_pendingSkipTaskbar)
        return;
    (void)m_queue.run([this]() -> QCoro::Task<void> {
        // Asked again inside the queue: a show that had its turn before this task has cleared the
        // flag, and the entry must then stay.
        if (!m_pendingSkipTaskbar)
            co_return;
        m_pendingSkipTaskbar = false;
        co_await m_ops.setSkipTaskbar(true);
    });
}

Window& Window::instance()
{
    // Created on the first call and never deleted, so the controller captured by queued tasks
    // lives as long as the process.
    static Window* window = new Window();
    return *window;
}

WindowVisibilityController& Window::visibility()
{
    if (!m_visibility) {
        m_visibility = std::make_unique<WindowVisibilityController>(WindowVisibilityController::Operations{
            []() -> QCoro::Task<void> {
                // Showing includes taking the focus; the queue does not go on to the next request
                // until both are done.
                co_await DesktopWindow::instance().show();
                co_await DesktopWindow::instance().focus();
            },
            [] { return DesktopWindow::instance().hide(); },
            [] { return DesktopWindow::instance().isVisible(); },
            [](bool value) { return DesktopWindow::instance().setSkipTaskbar(value); },
        });
    }
    return *m_visibility;
}

QCoro::Task<QSizeF> Window::defaultSize()
{
    try {
        const Display primary = ScreenGeometry::instance().primaryDisplay();
        const QSizeF size = primary.visibleSize.value_or(primary.size);
        // QSizeF::isEmpty() is true when either side is zero or less. Fitting such a size would
        // give a window without area, so the full default is used, as it is when reading the
        // display throws.
        if (size.isEmpty())
            co_return QSizeF(848, 640);
        co_return fittedWindowSize(size);
    } catch (...) {
        co_return QSizeF(848, 640);
    }
}

std::optional<QPointF> restoredWindowPosition(const models::WindowProps& props, const QSizeF& size,
                                             const ScreenGeometry& screens)
{
    // A half-stored position counts as none, and a NaN or infinite coordinate would make the
    // overlap arithmetic below meaningless.
    if (!props.left || !props.top || !std::isfinite(*props.left) || !std::isfinite(*props.top))
        return std::nullopt;
    const QRectF window(QPointF(*props.left, *props.top), size);
    // The screen it mostly stood on; one it no longer touches (a screen removed) leaves it to be centred.
    std::optional<QRectF> best;
    // With a start of 0 and a strict comparison, a display that shares only an edge with the
    // window does not count, and of two equal overlaps the first listed wins.
    double bestArea = 0;
    for (const Display& d : screens.allDisplays()) {
        const QRectF visible(d.visiblePosition.value_or(QPointF(0, 0)), d.visibleSize.value_or(d.size));
        if (visible.contains(window))
            return window.topLeft();
        const QRectF common = visible.intersected(window);
        const double area = common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = visible;
        }
    }
    if (!best)
        return std::nullopt;
    // Pulled in by the least, its top-left edge first when it is larger than the screen.
    const double x = std::max(best->left(), std::min(window.left(), best->right() - window.width()));
    // On an area of 1920x1040 at (0, 0), an 848x640 window stored at (1500, -50) gets x = max(0,
    // min(1500, 1072)) = 1072 and y = max(0, min(-50, 400)) = 0.
    const double y = std::max(best->top(), std::min(window.top(), best->bottom() - window.height()));
    return QPointF(x, y);
}

QCoro::Task<void> Window::init(int osVersion, models::WindowProps props)
{
    DesktopWindow& w = DesktopWindow::instance();
    co_await w.ensureInitialized();
    if (osVersion > 10)
        co_await w.setTitleBarStyle(TitleBarStyle::hidden);
    QSizeF size;
    if (const std::optional<QSizeF> saved = props.savedSize())
        size = *saved;
    else
        size = co_await defaultSize();
    // It opens where it was when that is still wholly on a screen; else, as on the first start,
    // centred, so the desktop's title bar is never off screen.
    std::optional<QPointF> position;
    // A failure here costs only the stored place: position stays empty and the start goes on with
    // a centred window.
    try {
        position = restoredWindowPosition(props, size, ScreenGeometry::instance());
    } catch (...) {
        runtime::logWarning(QStringLiteral("reading the screens failed: ") + runtime::errorText(std::current_exception()));
    }
    co_await w.setBounds(position, size);
    // Aligned after setBounds(), when the window already has its final size.
    if (!position)
        co_await w.setAlignment();
    co_await w.setMinimumSize();
    co_await w.setPreventClose();
}

QCoro::Task<void> Window::show()
{
    return visibility().show();
}

QCoro::Task<void> Window::hide(bool)
{
    return visibility().hide();
}

QCoro::Task<void> Window::toggle()
{
    return visibility().toggle();
}

QCoro::Task<void> Window::close()
{
    // Goes straight to the host, so it does not wait for shows and hides still in the queue.
    return DesktopWindow::instance().close();
}

QCoro::Task<std::optional<WindowEffect>> Window::resolveBlurEffect()
{
    // Only a supported effect is remembered. When neither candidate is supported, the next call
    // asks the host again; glass is tried before blur.
    if (m_blurEffect)
        co_return std::as_const(m_blurEffect);
    for (WindowEffect candidate : {WindowEffect::glass, WindowEffect::blur}) {
        if (co_await DesktopWindow::instance().isEffectSupported(candidate)) {
            m_blurEffect = candidate;
            co_return std::as_const(m_blurEffect);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<double>> Window::setBlur(vantor_ui::Brightness brightness, bool enabled)
{
    std::optional<WindowEffect> effect;
    if (enabled)
        effect = co_await resolveBlurEffect();
    const QString brightnessName = brightness == vantor_ui::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Sent even when there is no effect to turn on: passing none is what takes an earlier effect
    // off.
    co_await DesktopWindow::instance().setEffect(effect.value_or(WindowEffect::none), brightnessName);
    if (effect && *effect != WindowEffect::none)
        co_return 0.5;
    co_return std::nullopt;
}

QCoro::Task<std::optional<models::WindowProps>> Window::captureNormalGeometry(models::WindowProps stored)
{
    DesktopWindow& w = DesktopWindow::instance();
    // Asked together: the host answers them in order.
    QCoro::Task<bool> maximized = w.isMaximized();
    QCoro::Task<bool> fullScreen = w.isFullScreen();
    QCoro::Task<bool> minimized = w.isMinimized();
    const bool isMax = co_await std::move(maximized);
    const bool isFull = co_await std::move(fullScreen);
    const bool isMin = co_await std::move(minimized);
    // In these states the bounds are not the normal ones, and storing them would lose the size to
    // return to.
    if (isMax || isFull || isMin)
        co_return std::nullopt;
    const QRectF bounds = co_await w.getBounds();
    const double width = bounds.width();
    const double height = bounds.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        co_return std::nullopt;
    stored.width = width;
    stored.height = height;
    // The position too, so the window reopens where it was.
    if (std::isfinite(bounds.x()) && std::isfinite(bounds.y())) {
        // A non-finite position leaves the stored one as it came, while the new size is still
        // taken.
        stored.left = bounds.x();
        stored.top = bounds.y();
    }
    co_return stored;
}

QCoro::Task<void> Window::showInitFailure(std::function<void()> exit)
{
    DesktopWindow& w = DesktopWindow::instance();
    auto listener = std::make_unique<InitFailureWindowListener>(std::move(exit));
    // Registered before the first wait, so a close during the set-up below already runs exit.
    w.listen(listener.get(), listener.get());
    m_initFailureListener = std::move(listener); // the one before goes, and its hearing with it
    try {
        co_await w.ensureInitialized();
        co_await w.setPreventClose();
        co_await w.setTitleBarStyle(TitleBarStyle::normal);
        // A window already on screen keeps its size and place; by now it has the listener, the
        // close handling and the title bar it needs.
        if (co_await w.isVisible())
            co_return;
        co_await w.setBounds(std::nullopt, QSizeF(680, 580));
        co_await w.setAlignment();
        co_await w.show();
        co_await w.focus();
    } catch (...) {
        runtime::logWarning(QStringLiteral("show init failure window failed ") + runtime::errorText(std::current_exception()));
    }
}

} // namespace kolven::manager::desktop
