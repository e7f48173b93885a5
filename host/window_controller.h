#pragma once

#include "platform/runtime/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kolven::host {

// A failure answered on a channel with its own code and message.
struct PluginError {
    QString code;
    QString message;
};

// The window's background effects by wire name; this desktop draws only "none".
enum class WindowEffectKind { none, transparent, blur, acrylic, mica, glass };
[[nodiscard]] std::optional<WindowEffectKind> windowEffectFromName(const QString& name);

// How the window is dressed: title bar, window buttons and background effect. Re-applied whole
// after every change, so a title-bar change keeps the effect and the other way round.
struct WindowStyle {
    bool titleBarHidden = false;
    bool windowButtonVisibility = true;
    WindowEffectKind effect = WindowEffectKind::none;
    std::optional<quint32> effectTint;
    std::optional<QString> effectAppearance;
};

// Holds the one window that shows the application's view, acts on it for the window plug-in
// and turns what happens to it into the "window" channel's event names. Never talks to the
// channel itself. Main thread only.
class WindowController final : public QObject {
    Q_OBJECT
public:
    static constexpr runtime::Millis kGeometrySettleDelay{150};

    WindowController();
    ~WindowController() override;

    std::function<void(const QString& event)> onEvent;
    std::function<void()> onBecameVisible;
    bool preventClose = false;

    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] const WindowStyle& style() const { return m_style; }

    // Binds window; binding the same window again changes nothing.
    void ensureInitialized(QWidget* window);
    // The operations below throw PluginError "not_initialized" without a bound window.
    void show(bool inactive);
    void hide();
    [[nodiscard]] QRectF getBounds() const;
    void setBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                   std::optional<double> height);
    void setTitleBarStyle(const QString& style, bool windowButtonVisibility);
    void setEffect(WindowEffectKind effect, std::optional<quint32> tint, std::optional<QString> appearance);
    void startDragging();
    QWidget& requireWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& event);
    void scheduleGeometrySettle();
    void applyStyle();

    QPointer<QWidget> m_window;
    WindowStyle m_style;
    bool m_wasMaximized = false;
    bool m_wasMinimized = false;
    bool m_wasFullScreen = false;
    bool m_wasActive = false;
    runtime::Timer m_geometrySettle;
};

} // namespace kolven::host
