#pragma once

#include "manager/desktop/desktop_window.h"

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "manager/desktop/color_schemes.h"

#include <QObject>

#include <memory>

namespace kolven::manager::desktop {

class DesktopActions;

// The process's SIGTERM signals: one received() per signal. The manager stack owns the
// source; the window manager treats each like the host's "should-terminate".
class TerminateSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void received();
};

// The manager of the stack that turns the main window's events into application behaviour:
// close and quit go to the system actions, activation shows the window, and the window-visible
// flag, the window geometry and the window blur follow the window. An object of the manager stack
// with nothing to show. UI thread only.
class WindowManager final : public QObject, private WindowListener {
    Q_OBJECT
public:
    WindowManager(reactive::ProviderContainer& container, DesktopActions& actions,
                  TerminateSignals* terminateSignals = nullptr, QObject* parent = nullptr);
    ~WindowManager() override;


    static constexpr runtime::Millis kGeometryCaptureDelay{120};

private:
    // WindowListener
    void onWindowClose() override;
    void onWindowShouldTerminate() override;
    void onWindowActivate() override;
    void onWindowFocus() override;
    void onWindowHide() override;
    void onWindowMinimize() override;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowEnterFullScreen() override;
    void onWindowRestore() override;
    void onWindowGeometryChanged() override;

    void syncWindowVisibility();
    void markWindowHidden();
    void applyWindowBlur(WindowBlurRequest request);
    void scheduleWindowGeometryCapture();
    void captureWindowGeometry(int generation);
    void invalidateWindowGeometryCapture();

    reactive::ProviderContainer& m_container;
    DesktopActions& m_actions;
    runtime::Timer m_captureTimer;
    int m_geometryGeneration = 0;
    int m_blurGeneration = 0;
    int m_visibilityGeneration = 0;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager::desktop
