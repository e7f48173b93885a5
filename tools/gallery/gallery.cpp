/*
 * Keeps the list of gallery entries and supplies what is needed to bring a widget into a given
 * state. Visual states are produced by sending synthetic Qt events or changing the widget itself,
 * view facts are installed on a host and refreshed whenever it resizes, and a wait helper keeps
 * the event loop running until a condition holds. It all works on live widgets, so a QApplication
 * must exist.
 */
#include "gallery.h"

#include "providers/runtime_state.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/theme/view_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>

namespace gallery {

QString stateName(State s)
{
    switch (s) {
    case State::rest: return QStringLiteral("rest");
    case State::hover: return QStringLiteral("hover");
    case State::pressed: return QStringLiteral("pressed");
    case State::focused: return QStringLiteral("focused");
    case State::disabled: return QStringLiteral("disabled");
    }
    return {};
}

const std::vector<QString>& interfaceLanguages()
{
    static const std::vector<QString> all{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("ja"),
                                          QStringLiteral("ko"), QStringLiteral("ru"), QStringLiteral("zh_CN")};
    return all;
}

std::vector<Entry>& entries()
{
    // Built on the first call, so add() also works during static initialisation in another source
    // file.
    static std::vector<Entry> all;
    return all;
}

void add(Entry entry)
{
    entries().push_back(std::move(entry));
}

void applyDefaultState(QWidget* w, const Shot& shot)
{
    // Taken in floating point: a 100 by 40 widget gives (50, 20), where QRect::center() would
    // round to (49, 19).
    const QPointF centre = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(centre);
    switch (shot.state) {
    case State::rest:
        break;
    case State::hover: {
        QEnterEvent enter(centre, centre, global);
        QApplication::sendEvent(w, &enter);
        QMouseEvent move(QEvent::MouseMove, centre, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        break;
    }
    case State::pressed: {
        QEnterEvent enter(centre, centre, global);
        QApplication::sendEvent(w, &enter);
        // No release follows, so the widget is left with the button down.
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        break;
    }
    case State::focused:
        // Set before the focus changes, so that code reacting to the focus event already sees the
        // flag.
        vantor_ui::FocusMovedByKey::instance().setMoved(true);
        w->setFocus(Qt::TabFocusReason);
        break;
    case State::disabled:
        w->setEnabled(false);
        break;
    }
}

namespace {

vantor_ui::ViewScopeData viewFactsOf(QSize size)
{
    return {QSizeF(size), kolven::providers::viewModeForWidth(size.width()) == kolven::providers::ViewMode::mobile, QSizeF()};
}

// Follows the host's size, as the theme manager follows the window's.
class ViewScopeFollower final : public QObject {
public:
    // The host is also the parent, so it deletes the follower and m_host cannot outlive its
    // widget.
    explicit ViewScopeFollower(QWidget* host) : QObject(host), m_host(host) { host->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_host && event->type() == QEvent::Resize)
            vantor_ui::ViewScope::install(m_host, viewFactsOf(static_cast<QResizeEvent*>(event)->size()));
        // The event is only observed; returning true would keep the resize from reaching the host.
        return false;
    }

private:
    QWidget* m_host;
};

} // namespace

void installViewScope(QWidget* host, QSize size)
{
    // Installed directly because the follower reacts only to later resizes.
    vantor_ui::ViewScope::install(host, viewFactsOf(size));
    new ViewScopeFollower(host);
}

// Tests the condition first, then runs the event loop in slices of about 5 ms so timers and paints
// can proceed. A timeout returns just like success, so a caller who needs to know must test the
// condition again. With maxMs at 0 no events are processed.
void waitUntil(const std::function<bool()>& condition, int maxMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < maxMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace gallery
