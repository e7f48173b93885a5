/*
 * Shows a form as a card above a barrier: the route builds the page, and the page places the card
 * and tells the route about taps beside it. The card's rectangle comes from the window, the safe
 * area and the height the content asks for, and is worked out again on a resize or a layout
 * request. Route and page refer to each other through guarded pointers, so each can notice that
 * the other has gone. Dismissal prefers a handler registered from inside the content to popping
 * the route.
 */
#include "vantor_ui/sheets/form_sheet.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
constexpr double kFormMaxWidth = 440.0;
constexpr double kFormMaxHeight = 720.0;
} // namespace

QString formSheetLayoutName(FormSheetLayout layout)
{
    return layout == FormSheetLayout::centered ? QStringLiteral("FormSheetLayout.centered")
                                               : QStringLiteral("FormSheetLayout.bottomAligned");
}

// One shared instance, so callers may keep the reference.
const AppShape& formSheetShape()
{
    static const AppShape shape = AppShape::all(34.0);
    return shape;
}

// Room that comes out negative is clamped to a size of 0. In a window of 1000 by 800 without safe
// area or keyboard, content 500 tall gives a centred card of 440 by 500 at (280, 150). Bottom
// aligned, the area ends at 800 - 8 = 792, so the top is at 292.
QRectF formSheetCardRect(QSizeF window, QMarginsF safeArea, FormSheetLayout layout, double keyboard,
                         double contentHeight)
{
    QMarginsF m = layout == FormSheetLayout::bottomAligned ? QMarginsF(40, 12, 40, 8) : QMarginsF(40, 40, 40, 40);
    m.setBottom(m.bottom() + keyboard);
    const QRectF area = QRectF(QPointF(), window).marginsRemoved(safeArea).marginsRemoved(m);
    const double w = std::clamp(area.width(), 0.0, kFormMaxWidth);
    const double h = std::clamp(std::min(contentHeight, area.height()), 0.0, kFormMaxHeight);
    const double x = area.left() + (area.width() - w) / 2.0;
    const double y = layout == FormSheetLayout::bottomAligned ? area.bottom() - h : area.top() + (area.height() - h) / 2.0;
    return {x, y, w, h};
}

// ---------------------------------------------------------------------------------------------

FormSheetRoute::FormSheetRoute(Color barrierColor, QString barrierLabel, Builder builder, FormSheetLayout layout,
                               std::optional<Color> backgroundColor, QObject* parent)
    : AlertRoute({}, barrierColor, true, std::move(barrierLabel), parent), m_formBuilder(std::move(builder)),
      m_layout(layout), m_backgroundColor(backgroundColor), m_dismissHandler(new SheetDismissNotifier(this))
{
    m_cover = std::make_unique<SheetCoverLink>(this);
}

FormSheetRoute::~FormSheetRoute()
{
    // Done here because after this body the members and overrides of this class are gone by the
    // time the base destructor runs.
    destroyHost();
}

QWidget* FormSheetRoute::card() const
{
    return m_sheet ? static_cast<QWidget*>(m_sheet->card()) : nullptr;
}

void FormSheetRoute::dismiss()
{
    if (m_dismissHandler->hasHandler()) {
        m_dismissHandler->run();
        return;
    }
    // maybePop is not told which route to pop, so the isCurrent test keeps a dismissal from
    // reaching a route above this one.
    if (navigator() && isCurrent())
        navigator()->maybePop();
}

QWidget* FormSheetRoute::buildPage(QWidget* context)
{
    auto* sheet = new FormSheet(this, m_backgroundColor, context);
    // Stored before build, so card() already works while the form's builder runs.
    m_sheet = sheet;
    sheet->build(m_formBuilder);
    return sheet;
}

namespace {

// Moves the form sheet's page down by the part of the card's height the animation has not yet
// covered; while it moves, nothing shows outside the card's final place.
class FormSlideTransition final : public QWidget {
public:
    FormSlideTransition(FormSheetRoute* route, QWidget* page) : m_route(route), m_page(page)
    {
        setObjectName(QStringLiteral("FormSlideTransition"));
        setAttribute(Qt::WA_TranslucentBackground);
        page->setParent(this);
        connect(route->animation(), &Animation::valueChanged, this, [this] { place(); });
        connect(route->animation(), &Animation::statusChanged, this, [this](AnimationStatus) { place(); });
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place()
    {
        if (!m_page)
            return;
        const double v = m_route ? m_route->animation()->value() : 1.0;
        // With a card 400 tall and an eased value of 0.75 the lift is 100; at 1 it is 0 and the
        // mask goes. Once the route is gone the value counts as 1, which leaves the page in its
        // final place.
        const double t = std::clamp(Curves::easeOutCubic()->transform(std::clamp(v, 0.0, 1.0)), 0.0, 1.0);
        QWidget* card = m_route ? m_route->card() : nullptr;
        const int lift = card ? int(std::lround(card->height() * (1.0 - t))) : 0;
        m_page->setGeometry(0, lift, width(), height());
        // The card's geometry is relative to the page, which comes to rest at (0, 0), so the same
        // rectangle marks the card's final place here while the page itself is still lowered.
        if (lift > 0 && card)
            setMask(QRegion(card->geometry()));
        else
            clearMask();
    }

    QPointer<FormSheetRoute> m_route;
    QPointer<QWidget> m_page;
};

} // namespace

QWidget* FormSheetRoute::buildTransition(QWidget* context, QWidget* page)
{
    if (!m_slideFromBottom)
        return AlertRoute::buildTransition(context, page);
    if (MediaQuery::of(context, false).disableAnimations)
        return page;
    return new FormSlideTransition(this, page);
}

void FormSheetRoute::install()
{
    AlertRoute::install();
    m_cover->followNavigator();
}

TickerFuture FormSheetRoute::didPush()
{
    m_cover->previousChanged();
    return AlertRoute::didPush();
}

void FormSheetRoute::dispose()
{
    m_cover->uncover();
    AlertRoute::dispose();
}

// ---------------------------------------------------------------------------------------------

FormSheet::FormSheet(FormSheetRoute* route, std::optional<Color> backgroundColor, QWidget* parent)
    : QWidget(parent), m_route(route)
{
    setObjectName(QStringLiteral("FormSheet"));
    ElevatedSurfaceTheme::install(this);
    const Color fill = backgroundColor.value_or(colorOf(SurfaceLevel::page, Theme::of(this, false)->colorScheme()));
    // The holder comes first because the surface takes it as its content. The two scopes put on it
    // below tell widgets inside that they are in a form sheet and lead them to the route's dismiss
    // handler, where a NestedPagedSheet registers.
    m_holder = new LayerWidget(nullptr, "FormSheetContent");
    m_card = new Surface({.color = fill,
                          .shape = ShapeBorder{formSheetShape(), {}},
                          .clipBehavior = ClipBehavior::antiAlias,
                          .absorbsHits = true},
                         m_holder, this);
    provideSheet(m_holder, SheetType::formSheet);
    SheetDismissScope::install(m_holder, route->dismissHandler());
}

void FormSheet::build(const std::function<QWidget*(QWidget*)>& builder)
{
    if (builder)
        m_holder->setChild(builder(m_holder));
    m_holder->installEventFilter(this);
    relayout();
}

void FormSheet::relayout()
{
    const MediaData media = MediaQuery::of(this, false);
    QWidget* child = m_holder->child();
    // The content's height can depend on its width, so a first pass with the largest height yields
    // the width, which the content does not influence. The second pass uses the measured height.
    // No child, or a size hint of -1, gives a card of height 0.
    const QRectF probe = formSheetCardRect(QSizeF(size()), media.padding, m_route ? m_route->layout()
                                                                                  : FormSheetLayout::centered,
                                           0.0, kFormMaxHeight);
    double contentHeight = 0.0;
    if (child) {
        const int w = int(std::lround(probe.width()));
        contentHeight = child->hasHeightForWidth() ? child->heightForWidth(w) : child->sizeHint().height();
    }
    const QRectF r = formSheetCardRect(QSizeF(size()), media.padding,
                                       m_route ? m_route->layout() : FormSheetLayout::centered, 0.0, contentHeight);
    m_card->setGeometry(r.toAlignedRect());
}

void FormSheet::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    relayout();
}

bool FormSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The content asked for another size (a pushed page, a grown form).
    if (event->type() == QEvent::LayoutRequest && watched == m_holder)
        relayout();
    return false;
}

void FormSheet::mousePressEvent(QMouseEvent* e)
{
    m_pressedOutside = !m_card->geometry().contains(e->position().toPoint());
    e->accept();
}

// A tap counts when both press and release fall beside the card, so a drag that ends on the card
// closes nothing.
void FormSheet::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (!m_pressedOutside)
        return;
    // Cleared before dismiss, which may take this page down.
    m_pressedOutside = false;
    if (m_route && m_route->isCurrent() && !m_card->geometry().contains(e->position().toPoint()))
        m_route->dismiss();
}

} // namespace vantor_ui
