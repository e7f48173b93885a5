/*
 * Shows a panel at the right edge of the window as a modal route. showModalSideSheet pushes the
 * route on the navigator that holds sheets; buildPage wraps the builder's content in a surface and
 * a drag detector, and a view widget places that panel again when the animation, the drag state or
 * the window size changes. The view also reports the panel's width to the route as the barrier's
 * clip. From push to disposal a SheetCoverLink lets the route beneath follow this route's
 * animation.
 */
#include "vantor_ui/sheets/side_sheet.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/drag_back.h"
#include "vantor_ui/sheets/snap_sheet.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

// Places the panel by the route's animation; the panel itself is built once.
class SideSheetView final : public QWidget {
public:
    SideSheetView(ModalSideSheetRoute* route, QWidget* panel, QWidget* parent)
        : QWidget(parent), m_route(route), m_panel(panel)
    {
        setObjectName(QStringLiteral("SideSheetView"));
        panel->setParent(this);
        connect(route->animation(), &Animation::valueChanged, this, &SideSheetView::place);
    }

    // Moves the panel and cuts the view's mask to it. While the panel is wholly outside, the mask
    // is a single pixel, because Qt treats an empty region as no mask and the view would then
    // catch every click.
    void place()
    {
        if (!m_route || !m_panel)
            return;
        const double w = sideSheetWidthFor(width());
        // Rounding outwards keeps partly covered pixels inside the panel, so its width can vary by
        // a pixel during the slide.
        const QRect r = sideSheetRect(QSizeF(size()), w, m_route->placementValue()).toAlignedRect();
        m_panel->setGeometry(r);
        // The clip depends on the size alone, so sliding does not emit a change for every frame.
        if (r.size() != m_lastSize) {
            m_lastSize = r.size();
            m_route->didChangeBarrierSemanticsClip(QMarginsF(0, 0, r.width(), 0));
        }
        // Outside the panel the pointer reaches the barrier.
        setMask(QRegion(r.intersected(rect()).isEmpty() ? QRect(0, 0, 1, 1) : r));
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The first resize also gives the panel its first position; the constructor does not place
        // it.
        place();
    }

private:
    QPointer<ModalSideSheetRoute> m_route;
    QPointer<QWidget> m_panel;
    QSize m_lastSize;
};

} // namespace

double sideSheetWidthFor(double viewWidth)
{
    // A width of 600 gives 360, 1000 gives 400 and 1600 gives 560.
    return std::clamp(0.4 * viewWidth, 360.0, 560.0);
}

QRectF sideSheetRect(QSizeF view, double sheetWidth, double t)
{
    // In a view 300 wide the minimum of 360 would stick out, so the panel takes 300.
    const double w = std::min(sheetWidth, view.width());
    return {view.width() - w * t, 0.0, w, view.height()};
}

ModalSideSheetRoute::ModalSideSheetRoute(Builder builder, std::optional<Color> backgroundColor, Color barrierColor,
                                         QString label, QObject* parent)
    : Route(parent), m_builder(std::move(builder)), m_backgroundColor(backgroundColor), m_barrierColor(barrierColor),
      m_label(std::move(label))
{
    m_dragBack = std::make_unique<DragBack>(this);
    m_cover = std::make_unique<SheetCoverLink>(this);
}

ModalSideSheetRoute::~ModalSideSheetRoute()
{
    // The page contains the detector made by DragBack, so the widgets go before it.
    destroyHost();
    m_dragBack.reset();
}

bool ModalSideSheetRoute::didChangeBarrierSemanticsClip(const QMarginsF& clip)
{
    if (clip == m_barrierClip)
        return false;
    m_barrierClip = clip;
    emit barrierClipChanged();
    return true;
}

double ModalSideSheetRoute::placementValue() const
{
    const double v = std::clamp(animation()->value(), 0.0, 1.0);
    // During a drag the raw value keeps the panel's movement proportional to the animation; easing
    // would make it run ahead of the pointer.
    if (m_dragBack && m_dragBack->dragging())
        return v;
    return Curves::steepDecelerate()->transform(v);
}

QWidget* ModalSideSheetRoute::buildPage(QWidget* context)
{
    auto* holder = new LayerWidget(context, "SideSheetPage");
    ElevatedSurfaceTheme::install(holder);
    // The fill is settled when the page is built; a background colour given by the caller wins
    // over the theme.
    const Color fill = m_backgroundColor.value_or(colorOf(SurfaceLevel::page, Theme::of(context, false)->colorScheme()));
    auto* content = new LayerWidget(nullptr, "SideSheetContent");
    auto* surface = new Surface({.color = fill, .shape = ShapeBorder{AppShape::all(0.0), {}}, .absorbsHits = true},
                                content);
    QWidget* panel = m_dragBack->detector(surface);
    m_panel = panel;
    auto* view = new SideSheetView(this, panel, nullptr);
    holder->setChild(view);
    // Built once the panel stands in the tree, so the content sees every scope above it.
    if (m_builder)
        content->setChild(m_builder(content));
    // The start or end of a drag switches between raw and eased placement even if the animation
    // value stays the same, so the panel has to be placed again.
    connect(m_dragBack.get(), &DragBack::draggingChanged, view, [view] { static_cast<SideSheetView*>(view)->place(); });
    return holder;
}

QWidget* ModalSideSheetRoute::buildBarrier(QWidget*)
{
    // The barrier's callbacks check this pointer because they may run after the route is gone.
    QPointer<ModalSideSheetRoute> self(this);
    auto* barrier = new SheetBarrier(
        animation(), [self] { return self && !self->isOffstage() ? self->m_barrierColor : Color{}; }, m_label,
        [self] {
            // maybePop acts on the navigator's top route, so a tap must not get through while
            // another route is current.
            if (self && self->isCurrent() && self->navigator())
                self->navigator()->maybePop();
        },
        Curves::ease());
    barrier->setAccessibleDescription(m_label);
    return barrier;
}

void ModalSideSheetRoute::install()
{
    Route::install();
    // Linking follows the base install because followNavigator connects nothing without a
    // navigator.
    m_cover->followNavigator();
}

TickerFuture ModalSideSheetRoute::didPush()
{
    // The cover is linked before the base push, so the route beneath follows the entrance from its
    // start.
    m_cover->previousChanged();
    return Route::didPush();
}

void ModalSideSheetRoute::dispose()
{
    // uncover compares against this route's animation, so it runs before the base class disposes
    // of the route.
    m_cover->uncover();
    if (m_dragBack)
        m_dragBack->abort();
    Route::dispose();
}

RouteFuture showModalSideSheet(QWidget* context, ModalSideSheetRoute::Builder builder,
                               std::optional<Color> barrierColor, std::optional<Color> backgroundColor)
{
    Navigator* nav = sheetNavigatorOf(context);
    if (!nav)
        return RouteFuture::none();
    const QString label = UiLocalizations::of(context)->close();
    // The barrier colour is resolved once at opening and stays fixed for the life of the route.
    const Color barrier =
        barrierColor.value_or(ColorSchemeExtension::alertScrim(Theme::of(context, false)->colorScheme()));
    return nav->pushRoute(new ModalSideSheetRoute(std::move(builder), backgroundColor, barrier, label));
}

} // namespace vantor_ui
