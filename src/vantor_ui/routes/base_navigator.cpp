/*
 * Pushes pages as card routes on mobile views and fade routes on desktop ones, and answers
 * questions about nested navigators. A desktop page dropped without a result is pushed again, and
 * the caller keeps the same future throughout. A registry marks navigators that run inside sheets,
 * so the lookups for popups and carrying routes can climb past them. The waiting coroutines follow
 * those routes until they are onstage and their animations have stopped.
 */
#include "vantor_ui/routes/base_navigator.h"

#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/theme/view_scope.h"

#include <QPointer>
#include <QSet>

namespace vantor_ui {

namespace {
// Held as a plain object: a navigator being destroyed is no longer a Navigator, and a guarded
// pointer of that type would cast it to one when read.
QPointer<QObject> g_rootNavigator;

// The pointers serve as keys and are not dereferenced through the set.
QSet<const Navigator*>& sheetPagesNavigators()
{
    static QSet<const Navigator*> set;
    return set;
}

// Holds a desktop page; when it is destroyed while its route has delivered no result, the page
// is rescued before the holder's children go, and the drop handler decides what comes next.
class DropWatch final : public QWidget {
public:
    DropWatch(QWidget* page, std::function<void(QWidget* rescued)> onDispose)
        : m_page(page), m_onDispose(std::move(onDispose))
    {
        setObjectName(QStringLiteral("DropWatch"));
        if (page)
            page->setParent(this);
    }
    ~DropWatch() override
    {
        // This runs before the QWidget destructor deletes the children, so the handler can still
        // reparent the page; it gets null if the page is already gone.
        if (m_onDispose)
            m_onDispose(m_page);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_page)
            m_page->setGeometry(rect());
    }

private:
    QPointer<QWidget> m_page;
    std::function<void(QWidget*)> m_onDispose;
};

struct DesktopPush {
    QPointer<QWidget> context;
    // The future handed to the caller; a repeated push forwards its result here.
    RouteFuture out;
    bool completed = false;
};

// Without a ViewScope the answer is false, so the page takes the desktop path.
bool mobileViewOf(QWidget* context)
{
    auto data = ViewScope::ScopeType::maybeOf(context, false);
    return data && data->isMobile;
}
} // namespace

RouteFuture BaseNavigator::pushPage(QWidget* context, QWidget* page)
{
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        // The page is taken over even when no navigator is found, so the caller must not use it
        // afterwards.
        if (page)
            page->deleteLater();
        return RouteFuture::none();
    }
    if (mobileViewOf(context)) {
        QPointer<QWidget> p(page);
        return nav->pushRoute(new CardPageRoute([p](QWidget*) { return p.data(); }));
    }
    auto state = std::make_shared<DesktopPush>();
    state->context = context;
    QPointer<QWidget> pagePtr(page);
    auto onDispose = [state](QWidget* rescued) {
        if (state->completed) {
            return; // popped and delivered: the page goes with its exit
        }
        // Dropped: rescue the page and decide after the frame.
        QPointer<QWidget> kept(rescued);
        if (rescued)
            rescued->setParent(nullptr);
        FrameClock::instance().addPostFrameCallback([state, kept] {
            if (!state->context || !isMounted(state->context)) {
                if (kept)
                    kept->deleteLater();
                state->out.complete(std::nullopt);
                return;
            }
            // The view is read again here, so a page dropped from a desktop route comes back as a
            // card if the view has meanwhile turned mobile.
            RouteFuture again = BaseNavigator::pushPage(state->context, kept);
            again.whenDone([state](const std::optional<std::any>& v) { state->out.complete(v); });
        });
    };
    auto* route = new FadePageRoute([pagePtr, onDispose](QWidget*) -> QWidget* {
        return new DropWatch(pagePtr, onDispose);
    });
    QPointer<FadePageRoute> routePtr(route);
    RouteFuture pushed = nav->pushRoute(route);
    pushed.whenDone([state, routePtr](const std::optional<std::any>& v) {
        if (routePtr && !routePtr->wasPopped())
            return; // removed: the drop watch takes it from here
        // Set before the result goes out, so a holder destroyed while the caller reacts does not
        // push the page again.
        state->completed = true;
        state->out.complete(v);
    });
    return state->out;
}

Navigator* rootNavigator()
{
    return qobject_cast<Navigator*>(g_rootNavigator.data());
}

void setRootNavigator(Navigator* navigator)
{
    g_rootNavigator = navigator;
}

// Clears the root only if it is still this object, so a navigator registered since then stays.
void forgetRootNavigator(const QObject* navigator)
{
    if (g_rootNavigator.data() == navigator)
        g_rootNavigator = nullptr;
}

// Goes depth first: with a root holding a tab navigator that can pop, the tab pops and the root
// stays; if the tab declines, the root tries itself.
bool stepBack(Navigator* navigator)
{
    Navigator* n = navigator ? navigator : rootNavigator();
    if (!n)
        return false;
    Route* top = n->currentRoute();
    if (RouteHost* host = top ? top->host() : nullptr) {
        // Focus is no guide here: a menu or a sheet may stand in front without taking it.
        for (Navigator* inner : host->findChildren<Navigator*>()) {
            // Takes navigators directly below n; deeper ones are reached by the recursion.
            if (Navigator::maybeOf(inner->parentWidget()) == n && inner->isVisible() && stepBack(inner))
                return true;
        }
    }
    return n->canPop() && n->maybePop();
}

void setSheetPagesNavigator(Navigator* navigator, bool isSheetPages)
{
    if (!navigator)
        return;
    if (isSheetPages) {
        sheetPagesNavigators().insert(navigator);
        // Without this, a new navigator allocated at the same address would pass for a sheet's.
        QObject::connect(navigator, &QObject::destroyed, [navigator] { sheetPagesNavigators().remove(navigator); });
    } else {
        sheetPagesNavigators().remove(navigator);
    }
}

bool isSheetPagesNavigator(const Navigator* navigator)
{
    return navigator && sheetPagesNavigators().contains(navigator);
}

// Climbs to the nearest navigator not marked as a sheet's, or returns the outermost one found when
// nothing lies above it.
Navigator* popupNavigatorOf(const QWidget* context)
{
    Navigator* nav = Navigator::maybeOf(context);
    while (nav && isSheetPagesNavigator(nav)) {
        Navigator* outer = Navigator::maybeOf(nav->parentWidget());
        if (!outer)
            break;
        nav = outer;
    }
    return nav;
}

// Innermost first: a page in a sheet's navigator yields the page's route, then the route carrying
// the sheet.
std::vector<Route*> routesCarrying(const QWidget* context)
{
    std::vector<Route*> out;
    Route* r = Route::of(context);
    while (r) {
        out.push_back(r);
        Navigator* nav = r->navigator();
        if (!nav || !isSheetPagesNavigator(nav))
            break;
        r = Route::of(nav);
    }
    return out;
}

QCoro::Task<void> whenStill(Animation* animation)
{
    if (!animation || !animation->isAnimating())
        co_return;
    RouteFuture still;
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Shared because the handler needs this handle, which is assigned only after the handler has
    // been created.
    auto gone = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(animation, &Animation::statusChanged, animation,
                                   [still, connection, gone](AnimationStatus s) {
                                       if (s == AnimationStatus::forward || s == AnimationStatus::reverse)
                                           return;
                                       QObject::disconnect(*connection);
                                       QObject::disconnect(*gone);
                                       still.complete(std::nullopt);
                                   });
    *gone = QObject::connect(animation, &QObject::destroyed, [still] { still.complete(std::nullopt); });
    co_await still;
}

QCoro::Task<void> whenSettled(Route* route)
{
    QPointer<Route> r(route);
    // The route may be deleted during a wait, so the guarded pointer is tested again on each pass.
    while (r && r->isOffstage() && r->isActive() && r->navigator()) {
        RouteFuture frame;
        FrameClock::instance().addEndOfFrameCallback([frame] { frame.complete(std::nullopt); });
        FrameClock::instance().scheduleFrame();
        co_await frame;
    }
    if (r && r->controller())
        co_await whenStill(r->controller());
}

QCoro::Task<void> whenRouteSettled(QWidget* context)
{
    std::vector<QPointer<Route>> routes;
    // Guarded copies, since waiting for one route gives the others time to be destroyed.
    for (Route* r : routesCarrying(context))
        routes.emplace_back(r);
    for (const auto& r : routes) {
        if (r)
            co_await whenSettled(r);
    }
}

} // namespace vantor_ui
