/*
 * Runs a stack of pages inside a sheet: a widget with its own navigator takes its height from the
 * page shown and turns back, Escape and dismissal into steps through the pages or the end of the
 * sheet. It learns from the widgets around it which kind of sheet it is in, and looks again when
 * it gets another parent. New pages come through showInSheetRoute or pushPageFrom, which open a
 * new sheet or a plain page when called outside a sheet. Callbacks handed to the surroundings hold
 * a guarded pointer, since they may be called after the widget has gone.
 */
#include "vantor_ui/sheets/paged_sheet.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/navigator_resizable.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

// The same surface level as a form sheet's default fill, so nested pages match the card around
// them.
Color sheetColorOf(QWidget* context)
{
    return colorOf(SurfaceLevel::page, Theme::of(context)->colorScheme());
}

// ---------------------------------------------------------------------------------------------

PagedSheetRoute::PagedSheetRoute(Builder builder, QObject* parent)
    : CardRoute(Features{true, true}, parent), m_builder(std::move(builder))
{
}

PagedSheetRoute::~PagedSheetRoute()
{
    destroyHost();
}

QWidget* PagedSheetRoute::buildPage(QWidget* context)
{
    auto* holder = new LayerWidget(context, "SheetPage");
    // In a snap sheet the page's lists take a controller of the sheet, so they couple with its drag.
    if (!m_scrollController) {
        if (const auto scope = SheetScrollScope::maybeOf(context, false); scope && scope->make && *scope->make)
            m_scrollController = (*scope->make)(0.0);
    }
    // The page gets a scope of its own whose make hands back this one controller on each call,
    // whatever argument it is given. The lambda holds its own share of the controller, and the
    // scope is in place before the builder runs, so lists made there can find it.
    if (m_scrollController) {
        auto own = m_scrollController;
        auto make = std::make_shared<const std::function<std::shared_ptr<PageScrollController>(double)>>(
            [own](double) { return own; });
        new SheetScrollScope(holder, SheetScrollScopeData{make});
    }
    if (m_builder)
        holder->setChild(m_builder(holder));
    return holder;
}

Color PagedSheetRoute::settledFillOf(QWidget* context)
{
    return sheetColorOf(context);
}

// Only the top left radius is reported. Corners found for this sheet win over the general bottom
// sheet radius, a form sheet gives 34, and outside these two kinds the answer is 0.
double PagedSheetRoute::cardRadiusOf(QWidget* context)
{
    const auto sheet = SheetProvider::of(context, false);
    if (!sheet)
        return 0.0;
    switch (sheet->type) {
    case SheetType::bottomSheet:
        if (const auto corners = sheetCornersOf(context))
            return corners->topLeft;
        return bottomSheetRadiusOf(context).topLeft;
    case SheetType::formSheet:
        return formSheetShape().radius.topLeft;
    default:
        return 0.0;
    }
}

void PagedSheetRoute::dispose()
{
    m_scrollController.reset();
    CardRoute::dispose();
}

RouteFuture showInSheetRoute(QWidget* context, PagedSheetRoute::Builder builder)
{
    // The builder is moved only once a navigator has been found, so the fall-through to a new
    // sheet still has it.
    if (isSheetPage(context)) {
        if (Navigator* nav = Navigator::maybeOf(context))
            return nav->pushRoute(new PagedSheetRoute(std::move(builder)));
    }
    return showSheetRoute(std::move(builder), context);
}

void pushPageFrom(QWidget* context, std::function<QWidget*()> make, PagePushOptions options)
{
    if (!context || !make)
        return;
    if (isSheetPage(context)) {
        (void)showInSheetRoute(context, [make = std::move(make), options](QWidget*) {
            // make runs when the route builds its page, not at the call. The Expanding policy
            // carries the expand flag that pagesRect looks for, so in a side sheet such a page
            // fills the height.
            QWidget* page = make();
            if (page && options.fillSheet)
                page->setSizePolicy(page->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
            return page;
        });
        return;
    }
    QWidget* on = context;
    if (options.onRootNavigator && rootNavigator())
        on = rootNavigator();
    // Outside a sheet make is called at once, and a null page pushes nothing.
    if (QWidget* page = make())
        (void)BaseNavigator::pushPage(on, page);
}

// ---------------------------------------------------------------------------------------------

SheetDragHandle::SheetDragHandle(QWidget* parent) : KitWidget(parent)
{
    // Lets the mouse through to whatever lies beneath the handle.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(10);
}

void SheetDragHandle::setCovered(double covered)
{
    covered = std::clamp(covered, 0.0, 1.0);
    if (assignIfChanged(m_covered, covered))
        update();
}

void SheetDragHandle::paintEvent(QPaintEvent*)
{
    if (m_covered >= 1.0)
        return;
    vantor_ui::SmoothPainter p(this);
    p.setOpacity(1.0 - m_covered);
    const QRectF pill((width() - 28.0) / 2.0, 6.0, 28.0, 4.0);
    AppShape::all(2.0).fill(p, pill, scheme().onSurfaceVariant.toQColor());
}

// ---------------------------------------------------------------------------------------------

NestedPagedSheet::NestedPagedSheet(Args args, QWidget* parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("NestedPagedSheet"));
    // The guard says no to a pop of the sheet's route, so an attempt comes back with didPop false
    // and handlePop decides what it means. A pop that did happen is ignored; handling it too would
    // step back or close a second time.
    m_guard.entry().canPop = [] { return false; };
    QPointer<NestedPagedSheet> self(this);
    m_guard.entry().onPopInvoked = [self](bool didPop) {
        if (self && !didPop)
            self->handlePop();
    };
    // Without a parent there is no surrounding sheet to read; the ParentChange event builds the
    // pages later.
    if (parent)
        build();
}

NestedPagedSheet::~NestedPagedSheet()
{
    qApp->removeEventFilter(this);
    releaseDismiss();
}

// Runs once, with m_pages as the mark that it is done. The type is read first because the scope
// and applyType use it, and applyType also needs the provider, surface and handle to exist. The
// first page is added before routesChanged is connected, so the place() at the end accounts for
// it.
void NestedPagedSheet::build()
{
    if (m_pages)
        return;
    readSheet();
    m_provider = new LayerWidget(nullptr, "PagedSheetPages");
    QPointer<NestedPagedSheet> self(this);
    provideSheet(
        m_provider, m_type,
        [self](std::any result) {
            if (self)
                self->popSheet(std::move(result));
        },
        [self] {
            if (self)
                self->handlePop();
        });
    m_surface = new Surface({}, m_provider, this);
    m_pages = new Navigator(nullptr);
    setSheetPagesNavigator(m_pages, true);
    // The sheet follows the natural height of the page shown, moving between two pages' heights
    // along the transition that moves them.
    m_resizable = new NavigatorResizable(m_pages);
    m_provider->setChild(m_resizable);
    connect(m_resizable->sizes(), &RouteSizes::changed, this, [this] {
        updateGeometry();
        place();
    });
    m_handle = new SheetDragHandle(m_surface);
    applyType();
    m_pages->addRoute(new PagedSheetRoute(m_args.builder));
    connect(m_pages, &Navigator::routesChanged, this, [this] {
        updateGeometry();
        place();
    });
    qApp->installEventFilter(this);
    registerDismiss();
    attachGuard();
    place();
}

void NestedPagedSheet::applyType()
{
    const bool bottom = m_type == SheetType::bottomSheet;
    const AppRadius radius = bottom ? bottomSheetRadiusOf(this) : AppRadius{};
    m_surface->setArgs({.color = sheetColorOf(this),
                        .shape = ShapeBorder{AppShape::of(radius), {}},
                        .clipBehavior = ClipBehavior::antiAlias,
                        .absorbsHits = true});
    // The nearest scope might belong to a sheet further out, so its host is checked before
    // writing. Only the type changes in the copied data, which keeps the pop and back callbacks
    // set in build.
    if (auto* scope = SheetProvider::ScopeType::nearestOf(m_provider); scope && scope->host() == m_provider) {
        SheetScopeData data = scope->value();
        data.type = m_type;
        scope->setValue(data);
    }
    m_handle->setVisible(bottom);
    m_handle->raise();
    place();
}

void NestedPagedSheet::readSheet()
{
    const auto sheet = SheetProvider::of(parentWidget(), false);
    m_type = sheet ? sheet->type : SheetType::page;
}

void NestedPagedSheet::registerDismiss()
{
    SheetDismissNotifier* notifier = SheetDismissScope::of(parentWidget());
    // This runs on each change of parent or scope, so an unchanged notifier needs no work.
    // Otherwise the old registration is given up first, so that a sheet left behind no longer
    // dismisses this one.
    if (notifier == m_registeredDismiss)
        return;
    releaseDismiss();
    if (!notifier)
        return;
    QPointer<NestedPagedSheet> self(this);
    notifier->set(this, [self] {
        if (self)
            self->handleDismiss();
    });
    m_registeredDismiss = notifier;
}

void NestedPagedSheet::releaseDismiss()
{
    if (m_registeredDismiss)
        m_registeredDismiss->clearIf(this);
    m_registeredDismiss = nullptr;
}

void NestedPagedSheet::attachGuard()
{
    m_guard.setRoute(Route::of(this));
}

bool NestedPagedSheet::hasPushedPages() const
{
    // The first page is added in build, so a single route means there is nothing to step back to.
    return m_pages && m_pages->routes().size() > 1;
}

void NestedPagedSheet::handlePop()
{
    if (hasPushedPages()) {
        m_pages->pop();
        return;
    }
    if (m_args.onClose)
        m_args.onClose();
    else
        close();
}

// Unlike handlePop this does not step back: with three pages open and no onDismiss the whole sheet
// closes. A given onDismiss replaces the closing and is told whether pages have been pushed.
void NestedPagedSheet::handleDismiss()
{
    if (!m_args.onDismiss) {
        close();
        return;
    }
    m_args.onDismiss(hasPushedPages());
}

void NestedPagedSheet::close()
{
    popSheet({});
}

void NestedPagedSheet::popSheet(std::any result)
{
    // Looking up from this widget finds the route that holds the whole sheet, since the pages' own
    // routes lie below it. Without a route or navigator nothing happens.
    Route* route = Route::of(this);
    if (route && route->navigator())
        route->navigator()->popRoute(route, std::move(result));
}

QWidget* NestedPagedSheet::currentPage() const
{
    Route* r = m_pages ? m_pages->currentRoute() : nullptr;
    return r ? r->page() : nullptr;
}

int NestedPagedSheet::heightForWidth(int w) const
{
    if (m_resizable) {
        // The reported height is rounded up, so 312.2 becomes 313 and the last row of the page is
        // not cut. The width asked for plays no part in this branch.
        const QSizeF shown = m_resizable->sizes()->value();
        if (RouteSizes::isFinite(shown))
            return static_cast<int>(std::ceil(shown.height()));
    }
    // No page has reported yet: the current page's own height.
    QWidget* page = currentPage();
    // The page of a PagedSheetRoute is a holder, so the content inside it is measured instead.
    if (auto* layer = qobject_cast<LayerWidget*>(page); layer && layer->child())
        page = layer->child();
    if (!page)
        return 0;
    return page->hasHeightForWidth() ? page->heightForWidth(w) : page->sizeHint().height();
}

QSize NestedPagedSheet::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QRect NestedPagedSheet::pagesRect() const
{
    if (m_type == SheetType::bottomSheet || m_type == SheetType::formSheet)
        return rect();
    // In a side sheet or a page the pages stand at the bottom; above them a tap dismisses.
    QWidget* page = currentPage();
    if (auto* layer = qobject_cast<LayerWidget*>(page); layer && layer->child())
        page = layer->child();
    if (page && (page->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag))
        return rect();
    // In a height of 800, pages 300 tall get the strip from 500 to 800; taller ones are capped at
    // the widget's height.
    const int h = std::min(height(), heightForWidth(width()));
    return {0, height() - h, width(), h};
}

void NestedPagedSheet::place()
{
    // A resize can arrive before build has made the surface.
    if (!m_surface)
        return;
    const QRect r = pagesRect();
    // The pages are laid out in all the room the window allows and cut at the sheet's edge, so a
    // page measures its natural height while the sheet moves between two.
    if (m_resizable)
        m_resizable->setLimit(QSize(QWIDGETSIZE_MAX, std::max(height(), window()->height())));
    m_surface->setGeometry(r);
    if (m_handle)
        m_handle->setGeometry(0, 0, r.width(), 10);
}

void NestedPagedSheet::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    place();
}

bool NestedPagedSheet::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        // Carried into another sheet: take its dismissal and its back action.
        if (!m_pages && parentWidget())
            build();
        if (m_pages) {
            const SheetType before = m_type;
            readSheet();
            if (m_type != before)
                applyType();
        }
        registerDismiss();
        attachGuard();
        break;
    case QEvent::LayoutRequest:
        updateGeometry();
        break;
    default:
        if (e->type() == ScopeChangedEvent::eventType()) {
            registerDismiss();
            attachGuard();
        }
        break;
    }
    return QWidget::event(e);
}

bool NestedPagedSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Escape steps back through the pages first; the inner navigator would keep it otherwise.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The filter sits on the application, so only keys sent to the page navigator or widgets
        // inside it count. Qt calls the filter installed last first, so of two sheets nested in
        // each other the one built later takes the key.
        if (w && m_pages && (w == m_pages || m_pages->isAncestorOf(w))) {
            handlePop();
            return true;
        }
    }
    return false;
}

void NestedPagedSheet::mousePressEvent(QMouseEvent* e)
{
    m_pressedOutside = !pagesRect().contains(e->position().toPoint());
    e->accept();
}

// A tap must start and end outside the pages. In a bottom or form sheet pagesRect is the whole
// widget, so a press inside it does not dismiss; there the route around it handles taps beside the
// card.
void NestedPagedSheet::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (m_pressedOutside && !pagesRect().contains(e->position().toPoint()))
        handleDismiss();
    m_pressedOutside = false;
}

} // namespace vantor_ui
