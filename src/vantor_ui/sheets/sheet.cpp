/*
 * Opens sheets in the form that suits the view mode: a snap sheet, a side sheet, a form card or a
 * full page, with a future for the result. The snap sheet path keeps state that outlives a route:
 * a shared SnapSheetSession holds the caller's future and the content widget, while a
 * SnapSheetPresentation tracks one route. A layout change or a lost route takes the content out of
 * its SnapSheetHome, and openSnapSheet() puts it into the next one. The transferring flag must go
 * up before the old route is popped, or that pop would end the session.
 */
#include "vantor_ui/sheets/sheet.h"

#include "platform/runtime/common_print.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/sheets/side_sheet.h"
#include "vantor_ui/sheets/snap_sheet.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/view_scope.h"

#include <QCoreApplication>
#include <QPainter>

namespace vantor_ui {

namespace {

Color sheetBarrierColorOf(QWidget* context)
{
    return ColorSchemeExtension::alertScrim(Theme::of(context, false)->colorScheme());
}

// The content of a side sheet under a provider of its kind; built in the tree.
QWidget* sideSheetContent(QWidget* context, const SheetBuilder& builder)
{
    auto* holder = new LayerWidget(context, "SideSheetProvider");
    // Provided before the builder runs, so content that looks up its sheet while being built
    // already finds the side sheet kind.
    provideSheet(holder, SheetType::sideSheet);
    if (builder)
        holder->setChild(builder(holder));
    return holder;
}

RouteFuture showBottomSheet(QWidget* context, SheetBuilder builder, const SheetProps& props)
{
    Navigator* nav = sheetNavigatorOf(context);
    if (!nav)
        return RouteFuture::none();
    SnapSheetOptions options;
    options.detents = props.detents;
    options.initiallyExpanded = props.initiallyExpanded;
    options.fitsContent = true;
    options.resizeContentForKeyboard = props.resizeContentForKeyboard;
    // The route's scroll controller is dropped here, because a SheetBuilder has no parameter for
    // it, unlike a SnapSheetBuilder.
    auto* route = new SnapSheetRoute(
        UiLocalizations::of(context)->close(),
        [builder = std::move(builder)](QWidget* sheetContext, std::shared_ptr<PageScrollController>) -> QWidget* {
            return builder ? builder(sheetContext) : nullptr;
        },
        sheetBarrierColorOf(context), options);
    return nav->pushRoute(route);
}

RouteFuture showSideSheet(QWidget* context, SheetBuilder builder, std::optional<Color> backgroundColor)
{
    return showModalSideSheet(
        context, [builder = std::move(builder)](QWidget* c) { return sideSheetContent(c, builder); },
        sheetBarrierColorOf(context), backgroundColor);
}

// Tells the widgets of a moved subtree that the scopes above them changed.
void announceNewScopes(QWidget* root)
{
    if (!root)
        return;
    ScopeChangedEvent e{QByteArray()};
    // findChildren() lists descendants only, so the root gets an event of its own.
    QCoreApplication::sendEvent(root, &e);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        ScopeChangedEvent each{QByteArray()};
        QCoreApplication::sendEvent(w, &each);
    }
}

// One showSnapSheet call across all its presentations.
struct SnapSheetSession {
    RouteFuture result;
    QPointer<QWidget> context;
    SnapSheetBuilder builder;
    double initialScrollOffset = 0.0;
    QPointer<QWidget> content; // built once, carried between presentations
    int reopens = 0;           // drops in a row without the sheet having been shown

    void finish(const std::optional<std::any>& value)
    {
        // Several paths can end a session, such as a pop or a reopen that gives up; the first one
        // completes the future and later calls do nothing.
        if (result.isDone())
            return;
        // Content with a parent is deleted by that parent; without one no widget owns it, so it
        // has to be deleted here.
        if (content && !content->parentWidget()) {
            content->hide();
            content->deleteLater(); // carried over but never shown again
        }
        result.complete(value);
    }
};

struct SnapSheetPresentation {
    bool isMobile = false;
    // Set before the content leaves for the next presentation: the end of this route then leaves
    // the session open, and the drop handler does nothing.
    bool transferring = false;
    // Set once the route was popped, so the later loss of its home counts as an ordinary end and
    // not as a drop to recover from.
    bool done = false;
    QPointer<SnapSheetHome> home;
};

void openSnapSheet(const std::shared_ptr<SnapSheetSession>& session, bool isMobile);

void switchSnapSheetLayout(const std::shared_ptr<SnapSheetSession>& session,
                           const std::shared_ptr<SnapSheetPresentation>& pres)
{
    if (pres->transferring || !pres->home || !session->context || !isMounted(session->context))
        return;
    Route* route = Route::of(pres->home);
    if (!route || !route->navigator())
        return;
    if (!route->isCurrent())
        return; // tried again when the sheet is on top once more
    // The order matters: the flag goes up first so that the pop does not finish the session, and
    // the content comes out before the pop so that it cannot die with the old page. The picture
    // left behind fills the home during the exit.
    pres->transferring = true;
    session->content = pres->home->release(true);
    route->navigator()->popRoute(route);
    openSnapSheet(session, !pres->isMobile);
}

void reopenDroppedSnapSheet(const std::shared_ptr<SnapSheetSession>& session,
                            const std::shared_ptr<SnapSheetPresentation>& pres)
{
    if (pres->transferring || pres->done)
        return;
    pres->transferring = true;
    // This runs inside the home's destructor, so the content must come out now, before QWidget
    // deletes its children. No picture is needed, as this home will not paint again.
    if (pres->home)
        session->content = pres->home->release(false);
    // The new route waits until the frame is over, since the tree around the old home is still
    // being torn down. The callback keeps the session alive until then.
    FrameClock::instance().addPostFrameCallback([session] {
        if (session->result.isDone())
            return;
        // The opener may have gone in the meantime; with nowhere to open the sheet, the caller
        // gets no value.
        if (!session->context || !isMounted(session->context)) {
            session->finish(std::nullopt);
            return;
        }
        // A sheet that keeps being dropped before it shows would loop for ever.
        if (++session->reopens > kSnapSheetReopenLimit) {
            kolven::runtime::logWarning(QStringLiteral("a dropped sheet was opened again %1 times; giving up")
                                         .arg(kSnapSheetReopenLimit));
            session->finish(std::nullopt);
            return;
        }
        // The view mode is read afresh, as the window may have changed since the lost presentation
        // was opened.
        openSnapSheet(session, BuildContextExtension::isMobileView(session->context));
    });
}

void openSnapSheet(const std::shared_ptr<SnapSheetSession>& session, bool isMobile)
{
    auto pres = std::make_shared<SnapSheetPresentation>();
    pres->isMobile = isMobile;
    // The builder below owns the presentation; the callbacks hold it weakly and return at once
    // when it is gone.
    std::weak_ptr<SnapSheetPresentation> weakPres = pres;
    auto home = [session, pres](QWidget* sheetContext, std::shared_ptr<PageScrollController> controller) -> QWidget* {
        std::weak_ptr<SnapSheetPresentation> wp = pres;
        auto* h = new SnapSheetHome(
            pres->isMobile,
            [session, wp] {
                if (auto p = wp.lock())
                    switchSnapSheetLayout(session, p);
            },
            [session, wp] {
                if (auto p = wp.lock())
                    reopenDroppedSnapSheet(session, p);
            },
            sheetContext);
        pres->home = h;
        // The caller's builder runs for the first presentation, and later ones find the carried
        // widget here. It runs again only if that widget was destroyed meanwhile, which empties
        // the QPointer.
        QWidget* content = session->content;
        if (!content && session->builder)
            content = session->builder(h, std::move(controller));
        session->content = content;
        h->adopt(content);
        return h;
    };
    QWidget* context = session->context;
    if (!context)
        return;
    RouteFuture future;
    Route* route = nullptr;
    if (isMobile) {
        Navigator* nav = sheetNavigatorOf(context);
        if (!nav) {
            session->finish(std::nullopt);
            return;
        }
        SnapSheetOptions options;
        options.initialScrollOffset = session->initialScrollOffset;
        route = new SnapSheetRoute(UiLocalizations::of(context)->close(), home, sheetBarrierColorOf(context), options);
        future = nav->pushRoute(route);
    } else {
        future = showSideSheet(
            context, [home](QWidget* c) { return home(c, nullptr); }, std::nullopt);
        // showSideSheet() returns just a future, so the route is read from the navigator straight
        // after the call, while the new sheet is still on top.
        if (Navigator* nav = sheetNavigatorOf(context))
            route = nav->currentRoute();
    }
    QPointer<Route> routePtr(route);
    if (route) {
        // Shown at last: the drops in a row start again from zero.
        QObject::connect(route->animation(), &Animation::statusChanged, route, [session](AnimationStatus s) {
            // Two drops, then a completed entry, then another drop give a count of 1 and not 3.
            if (s == AnimationStatus::completed)
                session->reopens = 0;
        });
    }
    // Sorts out what the end of this route means: a pop for a layout switch marks only this
    // presentation as done, while any other pop passes its value to the session.
    future.whenDone([session, weakPres, routePtr](const std::optional<std::any>& value) {
        auto p = weakPres.lock();
        if (!p)
            return;
        if (routePtr && !routePtr->wasPopped())
            return; // removed without a pop: the home's drop watch takes it from here
        p->done = true;
        if (!p->transferring)
            session->finish(value);
    });
    // Nothing was shown, so no later event could complete the caller's future.
    if (!route)
        session->finish(std::nullopt);
}

} // namespace

RouteFuture showSheetRoute(SheetBuilder builder, QWidget* context, SheetProps props)
{
    if (BuildContextExtension::isMobileView(context))
        return showBottomSheet(context, std::move(builder), props);
    return showSideSheet(context, std::move(builder), props.backgroundColor);
}

// On a mobile view the layout argument has no effect; on a desktop one only the colour of props is
// used, and the detents are ignored.
RouteFuture showFormSheetRoute(SheetBuilder builder, QWidget* context, FormSheetLayout layout, SheetProps props)
{
    if (BuildContextExtension::isMobileView(context))
        return showBottomSheet(context, std::move(builder), props);
    Navigator* nav = sheetNavigatorOf(context);
    if (!nav)
        return RouteFuture::none();
    return nav->pushRoute(new FormSheetRoute(sheetBarrierColorOf(context), UiLocalizations::of(context)->close(),
                                             std::move(builder), layout, props.backgroundColor));
}

RouteFuture showExtendRoute(QWidget* context, SheetBuilder builder, ExtendProps props)
{
    if (props.forceFull || BuildContextExtension::isMobileView(context)) {
        // The page has no parent until it is pushed, and it carries the page kind so that the
        // content does not take itself for part of a side or bottom sheet.
        auto* holder = new LayerWidget(nullptr, "ExtendPage");
        provideSheet(holder, SheetType::page);
        if (builder)
            holder->setChild(builder(context));
        return BaseNavigator::pushPage(context, holder);
    }
    return showSideSheet(context, std::move(builder), std::nullopt);
}

RouteFuture showSnapSheetRoute(QWidget* context, SnapSheetBuilder builder, double initialScrollOffset)
{
    auto session = std::make_shared<SnapSheetSession>();
    session->context = context;
    session->builder = std::move(builder);
    session->initialScrollOffset = initialScrollOffset;
    // A null context gives a future that is already complete, and the builder does not run.
    if (!context) {
        session->result.complete(std::nullopt);
        return session->result;
    }
    openSnapSheet(session, BuildContextExtension::isMobileView(context));
    return session->result;
}

void popSheet(QWidget* context, std::any result)
{
    // The provider goes first: in a sheet with pages of its own the nearest route can be an inner
    // page, and popping that would step back instead of closing the sheet.
    if (const auto sheet = SheetProvider::of(context, false); sheet && sheet->popPage) {
        sheet->popPage(std::move(result));
        return;
    }
    if (Route* route = Route::of(context); route && route->navigator())
        route->navigator()->popRoute(route, std::move(result));
}

// ---------------------------------------------------------------------------------------------

SnapSheetHome::SnapSheetHome(bool isMobile, std::function<void()> onLayoutChanged, std::function<void()> onDropped,
                             QWidget* parent)
    : QWidget(parent), m_isMobile(isMobile), m_onLayoutChanged(std::move(onLayoutChanged)),
      m_onDropped(std::move(onDropped))
{
    setObjectName(QStringLiteral("SnapSheetHome"));
    (void)ViewScope::isMobileOf(this, true); // a dependant: a flip of the layout reaches event()
}

SnapSheetHome::~SnapSheetHome()
{
    // Lost with its presentation: the drop handler may take the content for the next one.
    if (m_onDropped) {
        // Moved out first so that the handler can run only once. The children still exist at this
        // point, which lets the handler call release() on this home.
        auto dropped = std::move(m_onDropped);
        dropped();
    }
}

void SnapSheetHome::adopt(QWidget* content)
{
    m_child = content;
    if (!content)
        return;
    // Content built with this home as its parent was made under the right scopes; only content
    // that comes from elsewhere has to be told.
    const bool moved = content->parentWidget() != this;
    content->setParent(this);
    content->setGeometry(rect());
    // setParent() hides a widget, so carried content has to be shown again.
    content->show();
    if (moved)
        announceNewScopes(content);
    updateGeometry();
}

QWidget* SnapSheetHome::release(bool keepPicture)
{
    QWidget* content = m_child;
    if (!content)
        return nullptr;
    // The picture has to be taken before the content is hidden and detached. Content that is
    // hidden, or a home without a size, leaves none.
    if (keepPicture && content->isVisible() && width() > 0 && height() > 0)
        m_picture = content->grab();
    m_child = nullptr;
    content->hide();
    // From here the caller owns the content. It is hidden first because a visible widget without a
    // parent would be a window.
    content->setParent(nullptr);
    update();
    return content;
}

// Only requests the switch. switchSnapSheetLayout() declines while another route covers the sheet,
// and the connection made in event() repeats this check when the route's state changes.
void SnapSheetHome::checkLayout()
{
    if (ViewScope::isMobileOf(this, true) != m_isMobile)
        m_layoutSwitch.request();
}

bool SnapSheetHome::event(QEvent* e)
{
    if (e->type() == ScopeChangedEvent::eventType())
        checkLayout();
    // No QLayout manages the child, so a change of its size hint has to be passed up by hand.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    if (e->type() == QEvent::Show) {
        // The sheet came back on top after another route left: try a pending switch again.
        if (Route* route = Route::of(this)) {
            QPointer<SnapSheetHome> self(this);
            // The home can be shown more than once on the same route; the unique connection keeps
            // the check from running several times for each change.
            connect(route, &Route::stateChanged, this, &SnapSheetHome::checkLayout, Qt::UniqueConnection);
        }
    }
    return QWidget::event(e);
}

void SnapSheetHome::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_child)
        m_child->setGeometry(rect());
}

void SnapSheetHome::paintEvent(QPaintEvent*)
{
    // The picture stands in only after release() has taken the content away.
    if (m_child || m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

QSize SnapSheetHome::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

bool SnapSheetHome::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int SnapSheetHome::heightForWidth(int w) const
{
    return m_child ? m_child->heightForWidth(w) : QWidget::heightForWidth(w);
}

} // namespace vantor_ui
