#pragma once

#include "platform/engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::manager::desktop {

// The host's window events, in the order of their index.
enum class WindowEvent {
    close,
    focus,
    blur,
    show,
    hide,
    maximize,
    unmaximize,
    minimize,
    restore,
    geometryChanged,
    enterFullScreen,
    leaveFullScreen,
    shouldTerminate,
    activate,
};

inline constexpr std::array<WindowEvent, 14> kWindowEvents{
    WindowEvent::close,           WindowEvent::focus,           WindowEvent::blur,
    WindowEvent::show,            WindowEvent::hide,            WindowEvent::maximize,
    WindowEvent::unmaximize,      WindowEvent::minimize,        WindowEvent::restore,
    WindowEvent::geometryChanged, WindowEvent::enterFullScreen, WindowEvent::leaveFullScreen,
    WindowEvent::shouldTerminate, WindowEvent::activate,
};

[[nodiscard]] QString wireNameOf(WindowEvent event);
// The first event whose wire name is name, in index order.
[[nodiscard]] std::optional<WindowEvent> windowEventFromWireName(const QString& name);

enum class TitleBarStyle { normal, hidden };
enum class WindowEffect { none, blur, glass };
[[nodiscard]] QString nameOf(TitleBarStyle style);
[[nodiscard]] QString nameOf(WindowEffect effect);

// Receives the window's events; every callback does nothing unless overridden.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowClose() { }
    virtual void onWindowFocus() { }
    virtual void onWindowBlur() { }
    virtual void onWindowShow() { }
    virtual void onWindowHide() { }
    virtual void onWindowMaximize() { }
    virtual void onWindowUnmaximize() { }
    virtual void onWindowMinimize() { }
    virtual void onWindowRestore() { }
    virtual void onWindowGeometryChanged() { }
    virtual void onWindowEnterFullScreen() { }
    virtual void onWindowLeaveFullScreen() { }
    virtual void onWindowShouldTerminate() { }
    virtual void onWindowActivate() { }
};

// One display as the screen-geometry service reports it, in top-left coordinates.
struct Display {
    QSizeF size;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
};

// The platform's screen geometry: displays and the pointer. The default reads the desktop's
// screens; tests install their own. UI thread only.
class ScreenGeometry {
public:
    virtual ~ScreenGeometry() = default;
    [[nodiscard]] virtual Display primaryDisplay() const = 0;
    [[nodiscard]] virtual std::vector<Display> allDisplays() const = 0;
    [[nodiscard]] virtual QPointF cursorScreenPoint() const = 0;

    [[nodiscard]] static ScreenGeometry& instance();
    // Installs g (nullptr restores the desktop's). Returns the previous one.
    static ScreenGeometry* setInstance(ScreenGeometry* g);
};

// Where setAlignment puts a window of the given size: centred in the visible area of the
// display under the pointer, else of the primary display.
[[nodiscard]] QPointF calcWindowPosition(const QSizeF& windowSize, const ScreenGeometry& screens);

// The library's one client of the "window" channel: sends the window commands, decodes the
// answers and announces the host's events. A host error arrives as engine::ChannelException
// with the host's code; a null answer to a query as "bad_result". One per process; UI thread only.
class DesktopWindow final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "window";

    [[nodiscard]] static DesktopWindow& instance();
    DesktopWindow();
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    QCoro::Task<void> ensureInitialized();
    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> focus();
    QCoro::Task<void> close();
    QCoro::Task<void> maximize();
    QCoro::Task<void> unmaximize();
    QCoro::Task<void> startDragging();
    QCoro::Task<void> setPreventClose();
    QCoro::Task<void> setTitleBarStyle(TitleBarStyle style);
    QCoro::Task<void> setMinimumSize();
    QCoro::Task<void> setFullScreen();
    QCoro::Task<void> setSkipTaskbar(bool value);
    // brightness is "light" or "dark".
    QCoro::Task<void> setEffect(WindowEffect effect, QString brightness);
    QCoro::Task<bool> isEffectSupported(WindowEffect effect);
    QCoro::Task<void> setBounds(std::optional<QPointF> position, std::optional<QSizeF> size);
    QCoro::Task<QRectF> getBounds();
    QCoro::Task<QSizeF> getSize();
    QCoro::Task<void> setAlignment();
    QCoro::Task<bool> isVisible();
    QCoro::Task<bool> isMinimized();
    QCoro::Task<bool> isMaximized();
    QCoro::Task<bool> isFullScreen();
    QCoro::Task<bool> isAlwaysOnTop();

    // Calls the listener's callbacks for every later event while context lives, in the order of
    // listening; listening twice hears each event twice.
    void listen(WindowListener* listener, const QObject* context);

    // Listens on the process registry as it is now, forgetting the one listened to before; for
    // tests that replace the registry (a replaced registry may reuse the old one's address).
    void rebind();

    // The host's call on this channel; public for the channel handler and tests. Throws what a
    // listener throws, which ends that event's dispatch.
    void handleMethodCall(const engine::MethodCall& call);

signals:
    void windowEvent(kolven::manager::desktop::WindowEvent event);

private:
    QCoro::Task<void> call(QString method, engine::Value arguments = {});
    QCoro::Task<engine::Value> invoke(QString method, engine::Value arguments = {});
    QCoro::Task<bool> invokeBool(QString method);
    void bindChannel();

    engine::MethodChannel m_channel{QString::fromLatin1(kChannel)};
    const engine::ChannelRegistry* m_boundRegistry = nullptr; // compared, never followed
    QMetaObject::Connection m_channelConnection;
};

} // namespace kolven::manager::desktop
