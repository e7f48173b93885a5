#pragma once

#include "manager/desktop/desktop_window.h"
#include "models/window_props.h"
#include "platform/runtime/scheduler.h"
#include "providers/serial_task_scheduler.h"
#include "vantor_ui/color/color_scheme.h"

#include <qcoro/qcorotask.h>

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::manager::desktop {

// The size of a new window on a display of the given size.
[[nodiscard]] QSizeF fittedWindowSize(const QSizeF& display);

// Where a window of this size reopens: the stored top-left corner when the whole window lies
// in the visible area of one display; moved just inside the display it mostly overlaps when it
// hangs off it; none when it touches no display or was never placed (the caller centres it).
[[nodiscard]] std::optional<QPointF> restoredWindowPosition(const models::WindowProps& props, const QSizeF& size,
                                                            const ScreenGeometry& screens);

// Makes view the widget the host's window plug-in binds as the main window (the engine's view).
void publishEngineView(QWidget* view);

// Shows and hides the window one request at a time and follows it with the taskbar entry: the
// entry is never removed within a second of a show. UI thread only.
class WindowVisibilityController final {
public:
    struct Operations {
        std::function<QCoro::Task<void>()> showWindow;
        std::function<QCoro::Task<void>()> hideWindow;
        std::function<QCoro::Task<bool>()> isWindowVisible;
        std::function<QCoro::Task<void>(bool)> setSkipTaskbar;
    };
    static constexpr runtime::Millis kDockSettleDelay{1000};

    explicit WindowVisibilityController(Operations ops);
    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> toggle();

private:
    QCoro::Task<void> doShow();
    QCoro::Task<void> doHide();
    void onDockSettled();

    Operations m_ops;
    providers::SerialTaskScheduler m_queue;
    runtime::Timer m_dockSettleTimer;
    bool m_pendingSkipTaskbar = false;
};

// The application's controller of its one main window over the "window" channel: the first
// set-up at start, the queued show and hide, the background blur, the normal size for the
// stored settings and the window of the start-up error screen. One per process; UI thread only.
class Window final {
public:
    [[nodiscard]] static Window& instance();

    // Title bar (hidden with buttons on newer systems), saved or fitted size, minimum size and
    // closing handed to the application. The window stays hidden.
    QCoro::Task<void> init(int osVersion, models::WindowProps props);
    QCoro::Task<void> show();
    QCoro::Task<void> hide(bool forExit = false);
    QCoro::Task<void> toggle();
    QCoro::Task<void> close();
    // 0.5 while an effect is on, none when off.
    QCoro::Task<std::optional<double>> setBlur(vantor_ui::Brightness brightness, bool enabled);
    // The stored geometry with the window's normal size, or none while maximised, full-screen or
    // minimised.
    QCoro::Task<std::optional<models::WindowProps>> captureNormalGeometry(models::WindowProps stored);
    // Shows the error screen's window; closing it runs exit. Logs its failures, never throws.
    QCoro::Task<void> showInitFailure(std::function<void()> exit);

private:
    Window() = default;
    WindowVisibilityController& visibility();
    QCoro::Task<QSizeF> defaultSize();
    QCoro::Task<std::optional<WindowEffect>> resolveBlurEffect();

    std::unique_ptr<WindowVisibilityController> m_visibility;
    std::optional<WindowEffect> m_blurEffect;
    std::unique_ptr<WindowListener> m_initFailureListener;
};

} // namespace kolven::manager::desktop
