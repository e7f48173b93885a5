/*
 * Drives the native main window over a method channel and reports its events back as Qt signals.
 * An operation names a host method and passes its arguments as a map through call(), which drops
 * the answer, or invoke(), which requires one. In the other direction the host sends onEvent with
 * a wire name, handleMethodCall turns it into a WindowEvent, and listen() spreads the signal over
 * a listener's methods. Window placement uses ScreenGeometry, which reads Qt's screens unless
 * another instance was set.
 */
#include "manager/desktop/desktop_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kolven::manager::desktop {

using engine::Value;
using engine::ValueMap;

namespace {

// Indexed by the WindowEvent value, so the order here must follow the enum; a new event needs its
// name at the same position.
constexpr std::array<const char*, 14> kWindowEventWireNames{
    "close",          "focus", "blur", "show", "hide", "maximize", "unmaximize", "minimize", "restore",
    "geometry-changed", "enter-full-screen", "leave-full-screen", "should-terminate", "activate",
};

// The desktop's screens through Qt: Qt's available geometry is the visible area.
class QtScreenGeometry final : public ScreenGeometry {
public:
    [[nodiscard]] static Display displayOf(const QScreen* screen)
    {
        // Qt reports no primary screen when none is attached; a default Display stands in.
        if (!screen)
            return {};
        const QRect full = screen->geometry();
        const QRect visible = screen->availableGeometry();
        return {QSizeF(full.size()), QPointF(visible.topLeft()), QSizeF(visible.size())};
    }
    Display primaryDisplay() const override { return displayOf(QGuiApplication::primaryScreen()); }
    std::vector<Display> allDisplays() const override
    {
        std::vector<Display> out;
        for (const QScreen* s : QGuiApplication::screens())
            out.push_back(displayOf(s));
        return out;
    }
    QPointF cursorScreenPoint() const override { return QPointF(QCursor::pos()); }
};

// Holds the replacement instance; null means the Qt one. The reference lets instance() read it and
// setInstance() swap it.
ScreenGeometry*& screenGeometrySlot()
{
    static ScreenGeometry* slot = nullptr;
    return slot;
}

} // namespace

QString wireNameOf(WindowEvent event)
{
    return QString::fromLatin1(kWindowEventWireNames[std::size_t(event)]);
}

// Compares against each event's wire name, so both directions share one table. An unknown name
// gives no event.
std::optional<WindowEvent> windowEventFromWireName(const QString& name)
{
    for (WindowEvent e : kWindowEvents) {
        if (wireNameOf(e) == name)
            return e;
    }
    return std::nullopt;
}

QString nameOf(TitleBarStyle style)
{
    return style == TitleBarStyle::hidden ? QStringLiteral("hidden") : QStringLiteral("normal");
}

QString nameOf(WindowEffect effect)
{
    switch (effect) {
    case WindowEffect::none:
        return QStringLiteral("none");
    case WindowEffect::blur:
        return QStringLiteral("blur");
    case WindowEffect::glass:
        return QStringLiteral("glass");
    }
    return QStringLiteral("none");
}

ScreenGeometry& ScreenGeometry::instance()
{
    static QtScreenGeometry desktop;
    return screenGeometrySlot() ? *screenGeometrySlot() : desktop;
}

// Returns the previous replacement so the caller can put it back; null restores the Qt screens.
// Nothing here deletes g, so it must stay alive while set.
ScreenGeometry* ScreenGeometry::setInstance(ScreenGeometry* g)
{
    return std::exchange(screenGeometrySlot(), g);
}

// Centres a window in the visible area of the display under the cursor. With a visible area of
// 1920 x 1040 at (0, 25) and a window of 800 x 600, x is 0 + 1120 / 2 = 560 and y is 25 + 440 / 2
// = 245.
QPointF calcWindowPosition(const QSizeF& windowSize, const ScreenGeometry& screens)
{
    const Display primary = screens.primaryDisplay();
    const std::vector<Display> all = screens.allDisplays();
    const QPointF cursor = screens.cursorScreenPoint();
    // Stays the primary display when no display matches the cursor; otherwise the first match
    // wins.
    Display target = primary;
    for (const Display& d : all) {
        if (!d.visiblePosition)
            continue;
        const QRectF r(*d.visiblePosition, d.size);
        // Left and top edges inside, right and bottom edges outside.
        if (cursor.x() >= r.left() && cursor.x() < r.right() && cursor.y() >= r.top() && cursor.y() < r.bottom()) {
            target = d;
            break;
        }
    }
    const QSizeF area = target.visibleSize.value_or(target.size);
    const QPointF origin = target.visiblePosition.value_or(QPointF(0, 0));
    // A window larger than the area gets a negative offset and overhangs both sides equally: 2000
    // wide on 1920 starts 40 to the left.
    return {origin.x() + (area.width() - windowSize.width()) / 2, origin.y() + (area.height() - windowSize.height()) / 2};
}

DesktopWindow& DesktopWindow::instance()
{
    static DesktopWindow* window = new DesktopWindow();
    // Runs on each call, so that the events move to a newly installed registry; with the same
    // registry it returns at once.
    window->bindChannel();
    return *window;
}

DesktopWindow::DesktopWindow()
{
    bindChannel();
}

DesktopWindow::~DesktopWindow() = default;

void DesktopWindow::rebind()
{
    // The current registry is alive; a listener of ours on it goes before the new one comes.
    // A registry gone since has ended its connection already.
    QObject::disconnect(m_channelConnection);
    // Cleared so that bindChannel doesn't return early, even if the registry is the same or a new
    // one sits at the old address.
    m_boundRegistry = nullptr;
    bindChannel();
}

void DesktopWindow::bindChannel()
{
    // A process has one registry; tests install their own, and the events follow it.
    engine::ChannelRegistry* current = &engine::ChannelRegistry::instance();
    if (current == m_boundRegistry)
        return;
    m_boundRegistry = current;
    m_channelConnection = engine::MethodChannel(m_channel.name(), current).listen(this, [this](const engine::MethodCall& call) {
        try {
            handleMethodCall(call);
        } catch (...) {
            // The failure is the answer to the host's event, which the host ignores.
        }
    });
}

// Accepts onEvent only; another method throws, which the handler in bindChannel catches. A
// missing, non-text or unknown name is dropped without an error.
void DesktopWindow::handleMethodCall(const engine::MethodCall& call)
{
    if (call.method != QLatin1String("onEvent"))
        throw engine::ChannelNotImplemented(QString::fromLatin1(kChannel), call.method + QStringLiteral(" is not an event"));
    const Value* name = call.arguments.isMap() ? call.arguments.find(QStringLiteral("name")) : nullptr;
    if (!name || !name->isString())
        return;
    const std::optional<WindowEvent> event = windowEventFromWireName(name->toString());
    if (!event)
        return;
    emit windowEvent(*event);
}

// Doesn't take ownership: the listener must live as long as context, whose destruction ends the
// connection. Each call adds a connection, so listening twice delivers each event twice.
void DesktopWindow::listen(WindowListener* listener, const QObject* context)
{
    connect(this, &DesktopWindow::windowEvent, context, [listener](WindowEvent event) {
        switch (event) {
        case WindowEvent::close: listener->onWindowClose(); break;
        case WindowEvent::focus: listener->onWindowFocus(); break;
        case WindowEvent::blur: listener->onWindowBlur(); break;
        case WindowEvent::show: listener->onWindowShow(); break;
        case WindowEvent::hide: listener->onWindowHide(); break;
        case WindowEvent::maximize: listener->onWindowMaximize(); break;
        case WindowEvent::unmaximize: listener->onWindowUnmaximize(); break;
        case WindowEvent::minimize: listener->onWindowMinimize(); break;
        case WindowEvent::restore: listener->onWindowRestore(); break;
        case WindowEvent::geometryChanged: listener->onWindowGeometryChanged(); break;
        case WindowEvent::enterFullScreen: listener->onWindowEnterFullScreen(); break;
        case WindowEvent::leaveFullScreen: listener->onWindowLeaveFullScreen(); break;
        case WindowEvent::shouldTerminate: listener->onWindowShouldTerminate(); break;
        case WindowEvent::activate: listener->onWindowActivate(); break;
        }
    });
}

// Parameters are by value because the coroutine frame has to own them while the call is pending. A
// channel failure reaches the caller when it awaits the task.
QCoro::Task<void> DesktopWindow::call(QString method, Value arguments)
{
    (void)co_await m_channel.invokeMethod(std::move(method), std::move(arguments));
}

QCoro::Task<Value> DesktopWindow::invoke(QString method, Value arguments)
{
    // The method name is copied, not moved, as the error below still needs it.
    Value answer = co_await m_channel.invokeMethod(method, std::move(arguments));
    if (answer.isNull())
        throw engine::ChannelException(QStringLiteral("bad_result"), method + QStringLiteral(" answered null"), {});
    co_return answer;
}

QCoro::Task<bool> DesktopWindow::invokeBool(QString method)
{
    const Value answer = co_await invoke(method);
    if (!answer.isBool())
        throw engine::ChannelException(QStringLiteral("bad_result"), method + QStringLiteral(" answered no boolean"), {});
    co_return answer.toBool();
}

// The plain commands below aren't coroutines: they return call()'s task, which owns the method
// name and arguments.
QCoro::Task<void> DesktopWindow::ensureInitialized() { return call(QStringLiteral("ensureInitialized")); }
QCoro::Task<void> DesktopWindow::show()
{
    return call(QStringLiteral("show"), ValueMap{{"inactive", false}});
}
QCoro::Task<void> DesktopWindow::hide() { return call(QStringLiteral("hide")); }
QCoro::Task<void> DesktopWindow::focus() { return call(QStringLiteral("focus")); }
QCoro::Task<void> DesktopWindow::close() { return call(QStringLiteral("close")); }
QCoro::Task<void> DesktopWindow::maximize() { return call(QStringLiteral("maximize")); }
QCoro::Task<void> DesktopWindow::unmaximize() { return call(QStringLiteral("unmaximize")); }
QCoro::Task<void> DesktopWindow::startDragging() { return call(QStringLiteral("startDragging")); }
QCoro::Task<void> DesktopWindow::setPreventClose()
{
    return call(QStringLiteral("setPreventClose"), ValueMap{{"value", true}});
}
QCoro::Task<void> DesktopWindow::setTitleBarStyle(TitleBarStyle style)
{
    return call(QStringLiteral("setTitleBarStyle"), ValueMap{{"style", nameOf(style)}, {"windowButtonVisibility", true}});
}
QCoro::Task<void> DesktopWindow::setMinimumSize()
{
    return call(QStringLiteral("setMinimumSize"), ValueMap{{"width", 380.0}, {"height", 400.0}});
}
// Leaves full screen: the value sent is false, and no operation here asks to enter it.
QCoro::Task<void> DesktopWindow::setFullScreen()
{
    return call(QStringLiteral("setFullScreen"), ValueMap{{"value", false}});
}
QCoro::Task<void> DesktopWindow::setSkipTaskbar(bool value)
{
    return call(QStringLiteral("setSkipTaskbar"), ValueMap{{"value", value}});
}
QCoro::Task<void> DesktopWindow::setEffect(WindowEffect effect, QString brightness)
{
    return call(QStringLiteral("setEffect"),
                ValueMap{{"effect", nameOf(effect)}, {"tint", nullptr}, {"brightness", std::move(brightness)}});
}
QCoro::Task<bool> DesktopWindow::isEffectSupported(WindowEffect effect)
{
    // Uses invoke() because invokeBool() passes no arguments; a null answer still throws.
    const Value answer = co_await invoke(QStringLiteral("isEffectSupported"), ValueMap{{"effect", nameOf(effect)}});
    co_return answer.toBool();
}
QCoro::Task<void> DesktopWindow::setBounds(std::optional<QPointF> position, std::optional<QSizeF> size)
{
    // An absent position or size leaves its keys out of the map instead of sending nulls, so a
    // caller can move the window without naming a size.
    ValueMap args;
    if (position) {
        args.emplace_back("x", position->x());
        args.emplace_back("y", position->y());
    }
    if (size) {
        args.emplace_back("width", size->width());
        args.emplace_back("height", size->height());
    }
    return call(QStringLiteral("setBounds"), std::move(args));
}
QCoro::Task<QRectF> DesktopWindow::getBounds()
{
    const Value answer = co_await invoke(QStringLiteral("getBounds"));
    double parts[4];
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const Value* v = answer.find(QString::fromLatin1(keys[i]));
        // All four parts must be doubles; one missing or of another type fails the whole call, so
        // no partly filled rectangle gets out.
        if (!v || !v->isDouble())
            throw engine::ChannelException(QStringLiteral("bad_result"),
                                           QStringLiteral("getBounds answered no %1").arg(QLatin1String(keys[i])), {});
        parts[i] = v->toDouble();
    }
    co_return QRectF(parts[0], parts[1], parts[2], parts[3]);
}
QCoro::Task<QSizeF> DesktopWindow::getSize()
{
    const QRectF r = co_await getBounds();
    co_return r.size();
}
QCoro::Task<void> DesktopWindow::setAlignment()
{
    // The size is needed first, as the centred position depends on it. Only the position is sent
    // back.
    const QRectF r = co_await getBounds();
    co_await setBounds(calcWindowPosition(r.size(), ScreenGeometry::instance()), std::nullopt);
}
// These queries need a boolean answer from the host; null or another type throws, so callers can't
// take a bad answer for false.
QCoro::Task<bool> DesktopWindow::isVisible() { return invokeBool(QStringLiteral("isVisible")); }
QCoro::Task<bool> DesktopWindow::isMinimized() { return invokeBool(QStringLiteral("isMinimized")); }
QCoro::Task<bool> DesktopWindow::isMaximized() { return invokeBool(QStringLiteral("isMaximized")); }
QCoro::Task<bool> DesktopWindow::isFullScreen() { return invokeBool(QStringLiteral("isFullScreen")); }
QCoro::Task<bool> DesktopWindow::isAlwaysOnTop() { return invokeBool(QStringLiteral("isAlwaysOnTop")); }

} // namespace kolven::manager::desktop
