#pragma once

#include "vantor_ui/runtime/animation.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/motion_policy.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

namespace vantor_ui {

class Navigator;
class Route;
class RouteHost;

// The value a route was popped with: none when it was removed, dismissed or popped without a
// value. Awaiting gives std::optional<std::any>; listeners run when the route is popped (or
// removed), never later than its disposal. UI thread only.
class RouteFuture final {
public:
    RouteFuture();
    // Already done without a result: nothing was shown.
    [[nodiscard]] static RouteFuture none();
    [[nodiscard]] bool isDone() const { return m_state->done; }
    [[nodiscard]] const std::optional<std::any>& result() const { return m_state->result; }
    void whenDone(std::function<void(const std::optional<std::any>&)> fn) const;
    // Completes once; later calls are ignored.
    void complete(std::optional<std::any> result) const;

    bool await_ready() const noexcept { return isDone(); }
    void await_suspend(std::coroutine_handle<> h) const;
    std::optional<std::any> await_resume() const { return m_state->result; }

private:
    struct State {
        bool done = false;
        std::optional<std::any> result;
        std::vector<std::function<void(const std::optional<std::any>&)>> listeners;
    };
    std::shared_ptr<State> m_state;
};

// The typed result of a route future: the popped value when it holds a T, else none.
template <class T>
QCoro::Task<std::optional<T>> routeResultAs(RouteFuture future)
{
    std::optional<std::any> value = co_await future;
    if (value && value->has_value()) {
        if (const T* typed = std::any_cast<T>(&*value))
            co_return *typed;
    }
    co_return std::nullopt;
}

// A back step a route serves before it is popped itself: the first back action removes the
// newest entry and calls its handler. Owned by the code that adds it; removing it from its route
// (or destroying it) never calls the handler.
class LocalHistoryEntry final {
public:
    explicit LocalHistoryEntry(std::function<void()> onRemove, bool impliesAppBarDismissal = true);
    ~LocalHistoryEntry();
    LocalHistoryEntry(const LocalHistoryEntry&) = delete;
    LocalHistoryEntry& operator=(const LocalHistoryEntry&) = delete;

    [[nodiscard]] Route* route() const { return m_route; }
    [[nodiscard]] bool impliesAppBarDismissal() const { return m_impliesAppBarDismissal; }
    // Takes the entry off its route without calling the handler.
    void remove();

private:
    friend class Route;
    std::function<void()> m_onRemove;
    bool m_impliesAppBarDismissal;
    QPointer<Route> m_route;
};

enum class RoutePopDisposition { pop, doNotPop, bubble };

// A guard a page puts on its route: canPop false keeps the route; onPopInvoked hears of every
// pop attempt with whether it happened.
struct PopScopeEntry {
    std::function<bool()> canPop;
    std::function<void(bool didPop)> onPopInvoked;
};

// One screen-sized layer of a navigator: its page, its transition and (for modal routes) its
// barrier. A route lives from its push to its disposal after the exit; its host widget is
// stacked in the navigator above the hosts of the routes below. Subclasses override the hooks;
// each override calls the base version at the point its behaviour needs. UI thread only.
class Route : public QObject {
    Q_OBJECT
public:
    explicit Route(QObject* parent = nullptr);
    ~Route() override;

    // -- kind and settings --
    // A modal route owns focus (a focus trap), Escape and the pointer over the routes below.
    [[nodiscard]] virtual bool isModal() const { return true; }
    // An opaque route hides the routes below it once it has fully arrived.
    [[nodiscard]] virtual bool opaque() const { return true; }
    [[nodiscard]] virtual bool barrierDismissible() const { return false; }
    [[nodiscard]] virtual std::optional<Color> barrierColor() const { return std::nullopt; }
    [[nodiscard]] virtual QString barrierLabel() const { return {}; }
    // A route pushed without taking focus leaves the keyboard focus where it is.
    [[nodiscard]] virtual bool takesFocus() const { return true; }
    [[nodiscard]] virtual Duration transitionDuration() const { return Duration(300'000); }
    [[nodiscard]] virtual Duration reverseTransitionDuration() const { return transitionDuration(); }
    // Whether this route moves together with the route above (its secondary animation).
    [[nodiscard]] virtual bool canTransitionTo(const Route* next) const;
    [[nodiscard]] virtual bool canTransitionFrom(const Route* previous) const;

    // -- building (called once, at install) --
    // context is the route's host: every scope above the navigator is visible from it.
    virtual QWidget* buildPage(QWidget* context) = 0;
    virtual QWidget* buildTransition(QWidget* context, QWidget* page);
    // The barrier of a modal route; none for a non-modal one. The default paints barrierColor()
    // and pops the route on a click when barrierDismissible().
    virtual QWidget* buildBarrier(QWidget* context);
    // A tap on a dismissible barrier; the default asks the navigator to maybe-pop this route.
    virtual void onBarrierDismiss();

    // -- life hooks --
    virtual std::unique_ptr<AnimationController> createAnimationController();
    virtual void install();
    virtual TickerFuture didPush();
    // Added without motion (the first route of a navigator).
    virtual void didAdd();
    // False when the pop only served a local history entry (the route stays).
    virtual bool didPop(const std::any& result);
    virtual void didChangeNext(Route* next);
    virtual void didPopNext(Route* next);
    virtual void dispose();

    // -- state --
    [[nodiscard]] Navigator* navigator() const { return m_navigator; }
    [[nodiscard]] RouteHost* host() const { return m_host; }
    [[nodiscard]] QWidget* page() const { return m_page; }
    // Active from push (or add) until it is popped or removed.
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] bool isFirst() const;
    [[nodiscard]] bool isOffstage() const { return m_offstage; }
    [[nodiscard]] AnimationController* controller() const { return m_controller.get(); }
    [[nodiscard]] Animation* animation() const;
    // The animation of the route above while the two move together; dismissed otherwise.
    [[nodiscard]] Animation* secondaryAnimation() const;
    [[nodiscard]] Route* nextRoute() const;
    [[nodiscard]] Route* previousRoute() const;
    // Completes with the pop value when popped; with none when removed.
    [[nodiscard]] RouteFuture popped() const { return m_popped; }
    // Completes when the route has been disposed (after its exit).
    [[nodiscard]] RouteFuture completed() const { return m_completed; }
    // Popped by the navigator (with or without a value), as opposed to removed.
    [[nodiscard]] bool wasPopped() const { return m_wasPopped; }

    // -- back handling --
    void addLocalHistoryEntry(LocalHistoryEntry* entry);
    void removeLocalHistoryEntry(LocalHistoryEntry* entry);
    [[nodiscard]] bool hasLocalHistory() const { return !m_localHistory.empty(); }
    [[nodiscard]] int localHistoryCount() const { return static_cast<int>(m_localHistory.size()); }
    [[nodiscard]] bool willHandlePopInternally() const { return hasLocalHistory(); }
    void addPopScope(const PopScopeEntry* scope);
    void removePopScope(const PopScopeEntry* scope);
    [[nodiscard]] virtual RoutePopDisposition popDisposition() const;
    void notifyPopInvoked(bool didPop);

    // The route whose host contains the widget, or none.
    [[nodiscard]] static Route* of(const QWidget* context);

signals:
    // Something a dependant of the route reads changed (active, offstage, next route, history).
    void stateChanged();
    void nextRouteChanged();

protected:
    void setOffstage(bool offstage);
    // Destroys the host and its widgets now; subclasses call it first in their destructors, so
    // no page widget outlives the members it reads.
    void destroyHost();

private:
    friend class Navigator;
    void attach(Navigator* navigator);
    void setActive(bool active);

    QPointer<Navigator> m_navigator;
    QPointer<RouteHost> m_host;
    QPointer<QWidget> m_page;
    std::unique_ptr<AnimationController> m_controller;
    class ProxyAnimation* m_secondary = nullptr;
    bool m_active = false;
    bool m_offstage = false;
    bool m_disposed = false;
    bool m_wasPopped = false;
    RouteFuture m_popped;
    RouteFuture m_completed;
    std::vector<LocalHistoryEntry*> m_localHistory;
    std::vector<const PopScopeEntry*> m_popScopes;
    QPointer<QWidget> m_focusBefore;
    QPointer<Route> m_linkedNext;
    bool m_linkedAny = false;
};

// A pop scope entry registered with one route at a time, the route of the widget that holds it
// as that widget moves; it leaves its route when destroyed. UI thread only.
class PopScopeBinding final {
public:
    PopScopeBinding() = default;
    ~PopScopeBinding() { setRoute(nullptr); }
    PopScopeBinding(const PopScopeBinding&) = delete;
    PopScopeBinding& operator=(const PopScopeBinding&) = delete;

    [[nodiscard]] PopScopeEntry& entry() { return m_entry; }
    [[nodiscard]] Route* route() const { return m_route; }
    void setRoute(Route* route);

private:
    PopScopeEntry m_entry;
    QPointer<Route> m_route;
};

// The widget that carries one route in its navigator: barrier below, transition above. It is
// the route's build context.
class RouteHost final : public QWidget {
    Q_OBJECT
public:
    RouteHost(Route* route, QWidget* parent);
    [[nodiscard]] Route* route() const { return m_route; }
    void setBarrier(QWidget* barrier);
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* barrier() const { return m_barrier; }
    [[nodiscard]] QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Takes a layer as a child filling the host, below or above the others.
    enum class Stack { below, above };
    void placeLayer(QWidget* layer, Stack stack);

    QPointer<Route> m_route;
    QPointer<QWidget> m_barrier;
    QPointer<QWidget> m_content;
};

// A layer over the routes below that takes every pointer press; a press released inside it is a
// tap, which runs onTap (when given). Announced with its label. UI thread only.
class TapBarrier : public QWidget {
    Q_OBJECT
public:
    TapBarrier(QString label, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// The default modal barrier: a colour over the routes below; a click pops its route when
// dismissible.
class ModalBarrier final : public TapBarrier {
    Q_OBJECT
public:
    ModalBarrier(std::optional<Color> color, bool dismissible, QString label, std::function<void()> onDismiss,
                 QWidget* parent = nullptr);
    void setColor(std::optional<Color> color);
    [[nodiscard]] bool dismissible() const { return m_dismissible; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<Color> m_color;
    bool m_dismissible;
};

// A stack of routes hosted in one widget (QStackedLayout::StackAll). The top modal route owns
// focus, Escape and the pointer; shortcuts of the widgets below it do not fire. Focus returns to
// where it was when a route that took it is disposed. UI thread only.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator at or above the widget; with root, the outermost one.
    [[nodiscard]] static Navigator* of(const QWidget* context, bool root = false);
    [[nodiscard]] static Navigator* maybeOf(const QWidget* context, bool root = false);

    // Takes ownership. The first route added to an empty navigator is shown without motion.
    RouteFuture pushRoute(Route* route);
    template <class T>
    QCoro::Task<std::optional<T>> push(Route* route)
    {
        return routeResultAs<T>(pushRoute(route));
    }
    // Shows a route at once, without an entrance (initial pages).
    void addRoute(Route* route);
    // Pops the top route with the value; false when there is nothing to pop.
    bool pop(std::any result = {});
    // Pops unless a pop guard or the route's disposition refuses; true when something was popped.
    bool maybePop(std::any result = {});
    // Pops a given route (it need not be on top): it runs its exit and is disposed after it.
    bool popRoute(Route* route, std::any result = {});
    // Takes a route away without a result and without motion.
    void removeRoute(Route* route);
    [[nodiscard]] bool canPop() const;

    [[nodiscard]] Route* currentRoute() const;
    // Active routes, bottom first.
    [[nodiscard]] std::vector<Route*> routes() const;
    // Every route still hosted (including the ones running their exit), bottom first.
    [[nodiscard]] const std::vector<Route*>& history() const { return m_history; }
    [[nodiscard]] bool contains(const Route* route) const;

    // A gesture that moves a route (drag back) is in progress.
    [[nodiscard]] bool userGestureInProgress() const { return m_gestureDepth > 0; }
    void didStartUserGesture();
    void didStopUserGesture();

    // Whether tickers run below this navigator (muted routes do not move).
    [[nodiscard]] bool tickerEnabled() const { return m_tickerEnabled; }
    void setTickerEnabled(bool enabled);

    QSize sizeHint() const override;

    // A layer over every route, made on first use: what leaves a page while the pages move (bar
    // items) is drawn here at its resting place. It covers the navigator and never takes the
    // pointer.
    [[nodiscard]] QWidget* overlay();
    [[nodiscard]] QWidget* overlayIfAny() const { return m_overlay; }

signals:
    void routesChanged();
    void userGestureChanged(bool inProgress);
    void tickerModeChanged(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Route;
    void install(Route* route);
    void finishRoute(Route* route);
    void updateNextLinks();
    void updateStacking();
    void restoreFocus(const QPointer<QWidget>& widget);
    [[nodiscard]] RouteHost* topModalHost() const;
    [[nodiscard]] bool isCoveredByModal(const QWidget* widget) const;

    QStackedLayout* m_layout;
    QPointer<QWidget> m_overlay;
    std::vector<Route*> m_history;
    int m_gestureDepth = 0;
    bool m_tickerEnabled = true;
};

// Widgets that take a route's whole life from the view tree (the navigator's own context
// watcher, local history users) check with this that a context still stands in a navigator.
[[nodiscard]] bool isMounted(const QWidget* context);

} // namespace vantor_ui
