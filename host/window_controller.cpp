/*
 * Drives one bound widget and reports what happens to it as named events. ensureInitialized has to
 * bind a window first, because the operations fetch it through requireWindow, which throws until
 * then. show and hide compare the visibility before and after their own call, while the event
 * filter compares activation and window state with the m_was flags, so a repeated notification
 * without a change stays silent. Moves and resizes are reported from a timer's callback instead of
 * from the event itself.
 */
#include "window_controller.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

namespace kolven::host {

// The match is exact and case-sensitive: "blur" finds its kind, "Blur" gives none.
std::optional<WindowEffectKind> windowEffectFromName(const QString& name)
{
    static const std::pair<const char*, WindowEffectKind> kNames[] = {
        {"none", WindowEffectKind::none},       {"transparent", WindowEffectKind::transparent},
        {"blur", WindowEffectKind::blur},       {"acrylic", WindowEffectKind::acrylic},
        {"mica", WindowEffectKind::mica},       {"glass", WindowEffectKind::glass},
    };
    for (const auto& [wire, kind] : kNames) {
        if (name == QLatin1String(wire))
            return kind;
    }
    return std::nullopt;
}

WindowController::WindowController() = default;

WindowController::~WindowController()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

// Throws again once the bound window has been destroyed, because the QPointer then reads null.
QWidget& WindowController::requireWindow() const
{
    if (!m_window)
        throw PluginError{QStringLiteral("not_initialized"), QStringLiteral("ensureInitialized has not run")};
    return *m_window;
}

void WindowController::ensureInitialized(QWidget* window)
{
    // A null window leaves the present binding as it is.
    if (!window || window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    window->installEventFilter(this);
    // Starts from the window's present state, so only later changes are reported: a window bound
    // while maximized sends "unmaximize" first, not "maximize".
    m_wasMaximized = window->isMaximized();
    m_wasMinimized = window->isMinimized();
    m_wasFullScreen = window->isFullScreen();
    m_wasActive = window->isActiveWindow();
}

void WindowController::report(const QString& event)
{
    if (onEvent)
        onEvent(event);
}

void WindowController::show(bool inactive)
{
    QWidget& w = requireWindow();
    // Showing a window that is already visible may still raise and activate it, but sends no
    // "show" event.
    const bool wasVisible = w.isVisible();
    if (inactive) {
        // Set only around this one call, so that a later show() of the widget activates it as
        // usual.
        w.setAttribute(Qt::WA_ShowWithoutActivating, true);
        w.show();
        w.setAttribute(Qt::WA_ShowWithoutActivating, false);
    } else {
        w.show();
        w.raise();
        w.activateWindow();
    }
    if (!wasVisible && w.isVisible()) {
        report(QStringLiteral("show"));
        if (onBecameVisible)
            onBecameVisible();
    }
}

void WindowController::hide()
{
    QWidget& w = requireWindow();
    const bool wasVisible = w.isVisible();
    w.hide();
    if (wasVisible && !w.isVisible())
        report(QStringLiteral("hide"));
}

QRectF WindowController::getBounds() const
{
    // Top-left origin, y downwards, in the desktop's coordinates. The corner is the frame's, the
    // window manager's title bar included, so a window put back there shows its title bar; the
    // size is the window's own, which is what setBounds gives it.
    const QWidget& w = requireWindow();
    return QRectF(QPointF(w.frameGeometry().topLeft()), QSizeF(w.size()));
}

// Size and position each count only as a complete pair: a width without a height changes nothing.
// Values are rounded to whole pixels, so x = 10.6 with y = 20.2 moves the frame to (11, 20).
void WindowController::setBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                                 std::optional<double> height)
{
    QWidget& w = requireWindow();
    // The top edge stays where it was when only the size changes.
    if (width && height)
        w.resize(QSize(qRound(*width), qRound(*height)));
    // A move places the frame's corner, as getBounds reads it.
    if (x && y)
        w.move(QPoint(qRound(*x), qRound(*y)));
}

void WindowController::setTitleBarStyle(const QString& style, bool windowButtonVisibility)
{
    // Called for its throw: without a window the stored style must stay unchanged.
    requireWindow();
    m_style.titleBarHidden = style == QLatin1String("hidden");
    m_style.windowButtonVisibility = windowButtonVisibility;
    applyStyle();
}

void WindowController::setEffect(WindowEffectKind effect, std::optional<quint32> tint, std::optional<QString> appearance)
{
    requireWindow();
    m_style.effect = effect;
    m_style.effectTint = tint;
    m_style.effectAppearance = std::move(appearance);
    applyStyle();
}

void WindowController::applyStyle()
{
    // The desktop's window manager draws the title bar and its buttons; the window keeps them
    // whatever the style says, and only the opaque "none" background exists here.
    QWidget& w = requireWindow();
    w.setAttribute(Qt::WA_TranslucentBackground, false);
}

void WindowController::startDragging()
{
    QWidget& w = requireWindow();
    // The drag starts on a later turn of the event loop, when the window may be gone, so it is
    // held weakly and tested again there.
    QPointer<QWidget> target = &w;
    // Later, like the system's own drag: after the press being handled has been delivered.
    QMetaObject::invokeMethod(this, [target] {
        if (target && target->windowHandle())
            target->windowHandle()->startSystemMove();
    }, Qt::QueuedConnection);
}

void WindowController::scheduleGeometrySettle()
{
    QPointer<WindowController> self = this;
    m_geometrySettle.start(kGeometrySettleDelay, [self] {
        if (self)
            self->report(QStringLiteral("geometry-changed"));
    });
}

bool WindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close: {
        // Reported before preventClose is read, so a listener hears of the attempt even when it is
        // refused. Ignoring the event keeps the window open, and returning true keeps the event
        // from the widget.
        report(QStringLiteral("close"));
        if (preventClose) {
            event->ignore();
            return true;
        }
        break;
    }
    case QEvent::Move:
        scheduleGeometrySettle();
        break;
    case QEvent::Resize:
        scheduleGeometrySettle();
        break;
    case QEvent::ActivationChange: {
        const bool active = m_window->isActiveWindow();
        if (active != m_wasActive) {
            m_wasActive = active;
            report(active ? QStringLiteral("focus") : QStringLiteral("blur"));
        }
        break;
    }
    // One event can carry several changes, so each flag is compared by itself: going from
    // maximized and minimized to maximized sends only "restore". The remembered value is updated
    // before the report, so a listener that changes the state again is compared with the new
    // value.
    case QEvent::WindowStateChange: {
        const Qt::WindowStates s = m_window->windowState();
        const bool maximized = s.testFlag(Qt::WindowMaximized);
        const bool minimized = s.testFlag(Qt::WindowMinimized);
        const bool fullScreen = s.testFlag(Qt::WindowFullScreen);
        if (minimized != m_wasMinimized) {
            m_wasMinimized = minimized;
            report(minimized ? QStringLiteral("minimize") : QStringLiteral("restore"));
            // Coming back from minimized counts as becoming visible, as a successful show does.
            if (!minimized && onBecameVisible)
                onBecameVisible();
        }
        if (fullScreen != m_wasFullScreen) {
            m_wasFullScreen = fullScreen;
            report(fullScreen ? QStringLiteral("enter-full-screen") : QStringLiteral("leave-full-screen"));
        }
        if (maximized != m_wasMaximized) {
            m_wasMaximized = maximized;
            report(maximized ? QStringLiteral("maximize") : QStringLiteral("unmaximize"));
        }
        break;
    }
    default:
        break;
    }
    // Watching does not consume: apart from a refused close, the widget still gets its events.
    return QObject::eventFilter(watched, event);
}

} // namespace kolven::host
