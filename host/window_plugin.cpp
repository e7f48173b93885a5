/*
 * Answers the "window" channel's calls by looking the method name up in a table of handlers that
 * act on one WindowController. A handler reads its values through Arguments, works on the bound
 * window and returns the answer; failures are thrown, and handle turns them into error answers.
 * Events take the opposite path, from the controller's onEvent through sendEvent to the channel. A
 * call to ensureInitialized has to come first, since the other handlers need the window it binds.
 * registerOn keeps one registered plug-in in a static slot and replaces it when called again.
 */
#include "window_plugin.h"

#include <QApplication>
#include <QVariant>

namespace kolven::host {

using engine::Value;
using engine::ValueMap;

namespace {

WindowPlugin*& windowPluginSlot()
{
    static WindowPlugin* slot = nullptr;
    return slot;
}

Value nullAnswer()
{
    return Value();
}

} // namespace

// The view is found through a dynamic property of the application object, so this code does not
// depend on whoever sets it. No application, no such property or an object that is not a widget
// all give null.
QWidget* publishedEngineView()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    return qobject_cast<QWidget*>(app->property("kolvenEngineView").value<QObject*>());
}

// Anything but a map is read as an empty map, so a call without arguments fails only when its
// handler asks for a required key.
Arguments::Arguments(const Value& arguments) : m_values(arguments.isMap() ? arguments : Value(ValueMap{})) { }

// A key sent with a null value counts as absent: an error for the required readers, no value for
// the optional ones.
const Value* Arguments::present(const QString& key) const
{
    const Value* v = m_values.find(key);
    return v && !v->isNull() ? v : nullptr;
}

// The required readers throw an ArgumentError naming the key when it is absent or has another
// type; nothing is converted from text or numbers here.
bool Arguments::boolean(const QString& key) const
{
    const Value* v = present(key);
    if (!v || !v->isBool())
        throw ArgumentError{key};
    return v->toBool();
}

double Arguments::number(const QString& key) const
{
    const Value* v = present(key);
    // Both number kinds are taken, so a width sent as the integer 640 reads as 640.0.
    if (!v || !(v->isDouble() || v->isInt()))
        throw ArgumentError{key};
    return v->toDouble();
}

QString Arguments::string(const QString& key) const
{
    const Value* v = present(key);
    if (!v || !v->isString())
        throw ArgumentError{key};
    return v->toString();
}

// Absent and wrong are kept apart: no "x" gives no value, while "x" sent as text throws instead of
// being ignored.
std::optional<double> Arguments::optionalNumber(const QString& key) const
{
    const Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (!(v->isDouble() || v->isInt()))
        throw ArgumentError{key};
    return v->toDouble();
}

std::optional<QString> Arguments::optionalString(const QString& key) const
{
    const Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        throw ArgumentError{key};
    return v->toString();
}

std::optional<qint64> Arguments::optionalInt(const QString& key) const
{
    const Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (v->isInt())
        return v->toInt();
    // The fraction is cut off, not rounded: 7.9 gives 7.
    if (v->isDouble())
        return qint64(v->toDouble());
    throw ArgumentError{key};
}

WindowPlugin* WindowPlugin::registerOn(engine::ChannelRegistry& registry, ViewLookup lookup)
{
    // The old plug-in has to go first: its destructor sets the "window" channel's handler to null,
    // which could otherwise undo the new plug-in's registration. Pointers to the old plug-in are
    // dead after this.
    delete windowPluginSlot();
    windowPluginSlot() = new WindowPlugin(registry, std::move(lookup));
    return windowPluginSlot();
}

WindowPlugin* WindowPlugin::instance()
{
    return windowPluginSlot();
}

// An empty lookup falls back to publishedEngineView. The callbacks hold the plug-in weakly, so one
// that outlives it does nothing or answers that the method is not implemented.
WindowPlugin::WindowPlugin(engine::ChannelRegistry& registry, ViewLookup lookup)
    : m_channel(QStringLiteral("window"), &registry)
    , m_lookup(lookup ? std::move(lookup) : ViewLookup(publishedEngineView))
{
    QPointer<WindowPlugin> self = this;
    m_controller.onEvent = [self](const QString& name) {
        if (self)
            self->sendEvent(name);
    };
    m_channel.setMethodCallHandler([self](const engine::MethodCall& call, engine::MethodResult result) {
        if (self)
            self->handle(call, result);
        else
            result.notImplemented();
    });
}

WindowPlugin::~WindowPlugin()
{
    m_channel.setMethodCallHandler(nullptr);
    // The slot is cleared only by the plug-in it holds, so destroying another one leaves the
    // registered one in place.
    if (windowPluginSlot() == this)
        windowPluginSlot() = nullptr;
}

void WindowPlugin::sendEvent(const QString& name)
{
    // Window events share the one channel event "onEvent" and differ in the map they carry, for
    // example name = "focus".
    m_channel.sendEvent(QStringLiteral("onEvent"), ValueMap{{"name", name}});
}

void WindowPlugin::handleShouldTerminate()
{
    sendEvent(QStringLiteral("should-terminate"));
}

void WindowPlugin::handleReopen()
{
    sendEvent(QStringLiteral("activate"));
}

void WindowPlugin::handle(const engine::MethodCall& call, const engine::MethodResult& result)
{
    // The table is built on the first call and kept for the later ones.
    if (m_handlers.isEmpty())
        makeHandlers();
    auto it = m_handlers.constFind(call.method);
    if (it == m_handlers.constEnd()) {
        result.notImplemented();
        return;
    }
    // Nothing thrown by a handler leaves this method. A show call without its flag is answered as
    // "bad_args" with the text "show: inactive"; a PluginError keeps its own code, and anything
    // else becomes "unsupported".
    try {
        result.success(it.value()(Arguments(call.arguments)));
    } catch (const ArgumentError& e) {
        result.error(QStringLiteral("bad_args"), call.method + QStringLiteral(": ") + e.key);
    } catch (const PluginError& e) {
        result.error(e.code, e.message);
    } catch (const std::exception& e) {
        result.error(QStringLiteral("unsupported"), QString::fromUtf8(e.what()));
    } catch (...) {
        result.error(QStringLiteral("unsupported"), QStringLiteral("unknown failure"));
    }
}

void WindowPlugin::makeHandlers()
{
    // The handlers keep a reference to the controller. That holds because the controller and the
    // table are members of the same plug-in, and handle is what runs them.
    WindowController& c = m_controller;
    // Each handler reads its arguments first, so a bad argument is reported before the window check.
    auto command = [&c](std::function<void(QWidget&)> act) {
        // The window is fetched at each call, not while the table is built, so the table can exist
        // before a window is bound and follows a later binding.
        return [&c, act = std::move(act)](const Arguments&) -> Value {
            act(c.requireWindow());
            return nullAnswer();
        };
    };
    auto query = [&c](std::function<bool(QWidget&)> ask) {
        return [&c, ask = std::move(ask)](const Arguments&) -> Value { return ask(c.requireWindow()); };
    };
    // Changes one flag and keeps the others: minimizing a maximized window asks for both flags,
    // and "restore" then clears only the minimized one, so the window comes back maximized.
    auto setState = [](QWidget& w, Qt::WindowState flag, bool on) {
        Qt::WindowStates s = w.windowState();
        s.setFlag(flag, on);
        if (s != w.windowState())
            w.setWindowState(s);
    };

    m_handlers.insert(QStringLiteral("ensureInitialized"), [this](const Arguments&) -> Value {
        // Looked up afresh on each call, so a caller that came before the view had a window can
        // simply call again. What gets bound is the top-level widget around the view, not the view
        // itself.
        QWidget* view = m_lookup ? m_lookup() : nullptr;
        QWidget* window = view ? view->window() : nullptr;
        if (!window)
            throw PluginError{QStringLiteral("not_initialized"), QStringLiteral("the application's view has no window")};
        m_controller.ensureInitialized(window);
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("show"), [&c](const Arguments& a) -> Value {
        const bool inactive = a.boolean(QStringLiteral("inactive"));
        c.show(inactive);
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("hide"), [&c](const Arguments&) -> Value {
        c.hide();
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("focus"), command([](QWidget& w) {
        w.raise();
        w.activateWindow();
    }));
    // close() sends a close event through the controller's filter, so "close" is reported and
    // preventClose applies to this call as well.
    m_handlers.insert(QStringLiteral("close"), command([](QWidget& w) { w.close(); }));
    m_handlers.insert(QStringLiteral("isVisible"), query([](QWidget& w) { return w.isVisible(); }));
    m_handlers.insert(QStringLiteral("setPreventClose"), [&c](const Arguments& a) -> Value {
        const bool value = a.boolean(QStringLiteral("value"));
        // Throws before the flag is touched, so a failed call leaves preventClose as it was.
        c.requireWindow();
        c.preventClose = value;
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("isMaximized"), query([](QWidget& w) { return w.isMaximized(); }));
    m_handlers.insert(QStringLiteral("maximize"), command([setState](QWidget& w) { setState(w, Qt::WindowMaximized, true); }));
    m_handlers.insert(QStringLiteral("unmaximize"), command([setState](QWidget& w) { setState(w, Qt::WindowMaximized, false); }));
    m_handlers.insert(QStringLiteral("isMinimized"), query([](QWidget& w) { return w.isMinimized(); }));
    m_handlers.insert(QStringLiteral("minimize"), command([setState](QWidget& w) { setState(w, Qt::WindowMinimized, true); }));
    m_handlers.insert(QStringLiteral("restore"), command([setState](QWidget& w) { setState(w, Qt::WindowMinimized, false); }));
    m_handlers.insert(QStringLiteral("isFullScreen"), query([](QWidget& w) { return w.isFullScreen(); }));
    m_handlers.insert(QStringLiteral("setFullScreen"), [&c, setState](const Arguments& a) -> Value {
        const bool value = a.boolean(QStringLiteral("value"));
        QWidget& w = c.requireWindow();
        if (value != w.isFullScreen())
            setState(w, Qt::WindowFullScreen, value);
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("getBounds"), [&c](const Arguments&) -> Value {
        const QRectF r = c.getBounds();
        // The keys are those setBounds reads, so an answer can be sent back unchanged to restore
        // the window.
        return ValueMap{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
    });
    m_handlers.insert(QStringLiteral("setBounds"), [&c](const Arguments& a) -> Value {
        // All four values are read before any is applied: a height sent as text fails the call,
        // and the window does not move even if x and y were good.
        const auto x = a.optionalNumber(QStringLiteral("x"));
        const auto y = a.optionalNumber(QStringLiteral("y"));
        const auto width = a.optionalNumber(QStringLiteral("width"));
        const auto height = a.optionalNumber(QStringLiteral("height"));
        c.setBounds(x, y, width, height);
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("isPositionSupported"), [&c](const Arguments&) -> Value {
        // Needed only for its throw; with a window bound the answer is fixed.
        c.requireWindow();
        return true;
    });
    m_handlers.insert(QStringLiteral("setMinimumSize"), [&c](const Arguments& a) -> Value {
        const double width = a.number(QStringLiteral("width"));
        const double height = a.number(QStringLiteral("height"));
        // Qt enlarges a window that is smaller than its new minimum, so this call can also change
        // the present size.
        c.requireWindow().setMinimumSize(qRound(width), qRound(height));
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("isAlwaysOnTop"), query([](QWidget& w) {
        // Tells whether the window asks to stay on top, read from its own flags and not from the
        // window manager.
        return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    }));
    m_handlers.insert(QStringLiteral("setAlwaysOnTop"), [&c](const Arguments& a) -> Value {
        const bool value = a.boolean(QStringLiteral("value"));
        QWidget& w = c.requireWindow();
        // Skipped when the flag already matches, which spares the window being hidden and shown.
        // The widget is shown directly, not through the controller, so no "show" event is sent.
        if (w.windowFlags().testFlag(Qt::WindowStaysOnTopHint) != value) {
            // Changing a window's flags hides it; a visible window is shown again.
            const bool visible = w.isVisible();
            w.setWindowFlag(Qt::WindowStaysOnTopHint, value);
            if (visible)
                w.show();
        }
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("setTitleBarStyle"), [&c](const Arguments& a) -> Value {
        const QString style = a.string(QStringLiteral("style"));
        const bool buttons = a.boolean(QStringLiteral("windowButtonVisibility"));
        c.setTitleBarStyle(style, buttons);
        return nullAnswer();
    });
    // A hidden window has no taskbar entry here; a shown one keeps its entry.
    m_handlers.insert(QStringLiteral("setSkipTaskbar"), [&c](const Arguments& a) -> Value {
        (void)a.boolean(QStringLiteral("value"));
        // Nothing changes on the window, yet a missing value or window is still reported as for
        // the other methods.
        c.requireWindow();
        return nullAnswer();
    });
    // Accepted without effect, after the same checks of argument and window.
    m_handlers.insert(QStringLiteral("setRoundedCorners"), [&c](const Arguments& a) -> Value {
        (void)a.boolean(QStringLiteral("value"));
        c.requireWindow();
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("isEffectSupported"), [&c](const Arguments& a) -> Value {
        const std::optional<WindowEffectKind> effect = windowEffectFromName(a.string(QStringLiteral("effect")));
        // An unknown name is a bad argument, while a known effect that is not drawn here is a
        // plain no: "blur" answers false.
        if (!effect)
            throw ArgumentError{QStringLiteral("effect")};
        c.requireWindow();
        return *effect == WindowEffectKind::none;
    });
    m_handlers.insert(QStringLiteral("setEffect"), [&c](const Arguments& a) -> Value {
        const QString name = a.string(QStringLiteral("effect"));
        const std::optional<WindowEffectKind> effect = windowEffectFromName(name);
        if (!effect)
            throw ArgumentError{QStringLiteral("effect")};
        // Only the opaque background is drawn on this desktop.
        if (*effect != WindowEffectKind::none)
            throw PluginError{QStringLiteral("unsupported"), QStringLiteral("effect %1 is not supported").arg(name)};
        // Read after the effect check, so "blur" with a malformed tint is answered as
        // "unsupported", not as "bad_args".
        const std::optional<qint64> tint = a.optionalInt(QStringLiteral("tint"));
        const std::optional<QString> brightness = a.optionalString(QStringLiteral("brightness"));
        // Brightness may be left out, but if sent it has to be one of these two words.
        if (brightness && *brightness != QLatin1String("light") && *brightness != QLatin1String("dark"))
            throw ArgumentError{QStringLiteral("brightness")};
        // The tint keeps its low 32 bits, so a colour sent as a negative number still fits:
        // -16777216 becomes 0xFF000000.
        c.setEffect(*effect, tint ? std::optional<quint32>(quint32(*tint)) : std::nullopt, brightness);
        return nullAnswer();
    });
    m_handlers.insert(QStringLiteral("startDragging"), [&c](const Arguments&) -> Value {
        // The controller queues the move, so this answer is given before the drag begins.
        c.startDragging();
        return nullAnswer();
    });
}

} // namespace kolven::host
