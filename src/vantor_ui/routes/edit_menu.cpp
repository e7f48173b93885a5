/*
 * Shows a floating menu as a one-line bar that, when its items don't all fit, can unfold into a
 * card with one row per item. relayout() measures the labels and has editMenuLayout() compute bar
 * and card; boxNow() blends the two by the unfold value and scales the result by the opening
 * value. The mask, hit testing and painting take that same box, so they stay in step. Model
 * changes, both animations and resizes lead back to relayout(). An outside event that
 * closingPointOf() recognises still reaches its target and dismisses the route afterwards.
 */
#include "vantor_ui/routes/edit_menu.h"

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/closing_point.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/assign.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <numeric>

namespace vantor_ui {

namespace {
constexpr double kBarHeight = 44.0;
constexpr double kCardRow = 42.0;

CurveRef openCurve()
{
    static const CurveRef c = std::make_shared<SpringCurve>(SpringDescription{1.0, 522.9, 38.87}, 0.405);
    return c;
}

CurveRef unfoldCurve()
{
    static const CurveRef c = std::make_shared<SpringCurve>(SpringDescription{1.0, 300.0, 30.0}, 0.45);
    return c;
}

} // namespace

// Returns how many cells the bar shows and whether that is the full set. The 8 is the bar's
// padding, and 44 adds the 36 of the "more" button. Cells of 100, 100 and 100 in 300 need 308, so
// the button comes in: 144 and 244 fit, 344 doesn't, and the answer is {2, false}. A non-empty
// list shows at least one cell, even one that is too wide.
std::pair<int, bool> editMenuFittingCells(const std::vector<double>& cells, double available)
{
    const double sum = std::accumulate(cells.begin(), cells.end(), 0.0);
    if (8.0 + sum <= available)
        return {static_cast<int>(cells.size()), true};
    int count = 0;
    double running = 0.0;
    for (double w : cells) {
        if (44.0 + running + w > available)
            break;
        running += w;
        ++count;
    }
    return {std::max(count, cells.empty() ? 0 : 1), false};
}

EditMenuGeometry editMenuLayout(const std::vector<double>& labelWidths, QRectF anchor, QSizeF screen, QMarginsF padding,
                                QMarginsF viewInsets)
{
    EditMenuGeometry g;
    const double w = screen.width();
    const double h = screen.height();
    const double top = padding.top();
    // The max calls here and below keep the safe area from turning inside out on a tiny screen,
    // which would also hand std::clamp a lower bound above its upper one.
    const double right = std::max(w - 16.0, 16.0);
    const double bottom = std::max(h - std::max(padding.bottom(), viewInsets.bottom()), top);
    const double available = right - 16.0;
    g.safe = QRectF(QPointF(16.0, top), QPointF(right, bottom));
    // A label 41.3 wide gets a cell of 42 + 32 = 74.
    for (double lw : labelWidths)
        g.cellWidths.push_back(std::ceil(lw) + 32.0);
    const auto [shown, all] = editMenuFittingCells(g.cellWidths, available);
    g.shownCells = shown;
    g.allFit = all;
    double barWidth = 8.0;
    for (int i = 0; i < shown; ++i)
        barWidth += g.cellWidths[i];
    // With a single cell too wide for the screen, the sum can exceed the room, so the bar is cut
    // to it.
    if (!all)
        barWidth = std::min(barWidth + 36.0, available);
    // 59 is the bar's height of 44 plus a gap of 15 to the anchor.
    const bool aboveFits = anchor.top() - 59.0 >= top;
    const bool belowFits = anchor.bottom() + 59.0 <= bottom;
    const double safeCentre = (top + bottom) / 2.0;
    // An anchor in the lower half prefers the bar above and one in the upper half prefers it
    // below. The preference yields only if that side lacks room and the other has it; when neither
    // fits, it stands and the clamp below moves the bar into the safe area.
    if (anchor.center().y() >= safeCentre)
        g.above = !(!aboveFits && belowFits);
    else
        g.above = !belowFits && aboveFits;
    double barTop = g.above ? anchor.top() - 59.0 : anchor.bottom() + 15.0;
    barTop = std::clamp(barTop, top, std::max(top, bottom - kBarHeight));
    const double barLeft = std::clamp(anchor.center().x() - barWidth / 2.0, 16.0, std::max(right - barWidth, 16.0));
    g.bar = QRectF(barLeft, barTop, barWidth, kBarHeight);
    const double cardW = std::min(available, 250.0);
    const double n = static_cast<double>(labelWidths.size());
    const double cardH = std::min(n * kCardRow + 16.0, bottom - top);
    const double cardLeft = std::clamp(anchor.center().x() - cardW / 2.0, 16.0, std::max(right - cardW, 16.0));
    // The card opens from the bar's top and moves up only as far as it must. With the bottom at
    // 800, a bar at 700 and five items (5 * 42 + 16 = 226), it starts at 574.
    const double cardTop = std::max(std::min(barTop, std::max(top, bottom - cardH)), top);
    g.card = QRectF(cardLeft, cardTop, cardW, cardH);
    // The card counts only when some items are left out, since the "more" button that unfolds it
    // exists only then.
    g.bounds = all ? g.bar : g.bar.united(g.card);
    g.bounds.adjust(-4, -4, 4, 4);
    return g;
}

void EditMenuModel::setItems(std::vector<PopupMenuItemRef> items)
{
    m_items = std::move(items);
    emit itemsChanged();
}

// Unlike setItems(), which always signals, this stays silent when the anchor is unchanged and so
// spares a relayout.
void EditMenuModel::setAnchor(QRectF anchor)
{
    if (assignIfChanged(m_anchor, anchor))
        emit anchorChanged();
}

// ---------------------------------------------------------------------------------------------

EditMenuRoute::EditMenuRoute(std::shared_ptr<EditMenuModel> model, bool elevated, QObject* parent)
    : Route(parent), m_model(std::move(model)), m_elevated(elevated)
{
}

// The host goes in the destructor's body, while the route's own members, the model among them,
// still exist.
EditMenuRoute::~EditMenuRoute()
{
    destroyHost();
}

QWidget* EditMenuRoute::buildPage(QWidget* context)
{
    auto* menu = new EditMenu(this);
    m_menu = menu;
    if (m_elevated)
        ElevatedSurfaceTheme::install(menu);
    // The level announced to the menu's children follows the same dark or light choice as the pane
    // colour in paintEvent().
    const bool dark = Theme::of(context, false)->colorScheme().isDark();
    SurfaceScope::install(menu, dark ? SurfaceLevel::block : SurfaceLevel::card);
    return menu;
}

void EditMenuRoute::dispose()
{
    Route::dispose();
}

// Does nothing unless the route is current, so repeated requests queued by the menu can't pop
// another route.
void EditMenuRoute::dismiss()
{
    if (navigator() && isCurrent())
        navigator()->popRoute(this);
}

// ---------------------------------------------------------------------------------------------

EditMenu::EditMenu(EditMenuRoute* route, QWidget* parent) : QWidget(parent), m_route(route)
{
    setObjectName(QStringLiteral("EditMenu"));
    m_unfold = std::make_unique<AnimationController>(Duration(450'000));
    m_opened = new CurvedAnimation(route->animation(), openCurve(), Curves::easeIn(), this);
    // Both animations change the box, and the mask is cut from it, so a new value needs relayout()
    // and not just a repaint.
    connect(m_opened, &Animation::valueChanged, this, [this] { relayout(); });
    connect(m_unfold.get(), &Animation::valueChanged, this, [this] { relayout(); });
    if (route->model()) {
        connect(route->model().get(), &EditMenuModel::itemsChanged, this, [this] {
            m_unfold->setValue(0.0); // a new set of items always shows as a bar
            relayout();
        });
        connect(route->model().get(), &EditMenuModel::anchorChanged, this, [this] { relayout(); });
    }
    // Installed on the application because events outside the menu are never delivered to the menu
    // itself.
    qApp->installEventFilter(this);
}

EditMenu::~EditMenu()
{
    qApp->removeEventFilter(this);
}

double EditMenu::unfoldedValue() const
{
    return unfoldCurve()->transform(m_unfold->value());
}

double EditMenu::openedValue() const
{
    return m_opened ? m_opened->value() : 1.0;
}

void EditMenu::unfold()
{
    m_unfold->forward();
}

// The scale runs from 0.2 to 1 around the edge that faces the anchor, so the menu grows out of it:
// the bottom edge when it sits above, the top edge when below. With the opening value at 0.5 the
// scale is 0.6, and a bar of 200 by 44 measures 120 by 26.4.
QRectF EditMenu::boxNow() const
{
    const double t = unfoldedValue();
    const EditMenuGeometry& g = m_geometry;
    const QRectF box(lerp(g.bar.left(), g.card.left(), t), lerp(g.bar.top(), g.card.top(), t),
                     lerp(g.bar.width(), g.card.width(), t), lerp(kBarHeight, g.card.height(), t));
    const double s = 0.2 + 0.8 * openedValue();
    const QPointF pivot = g.above ? QPointF(box.center().x(), box.bottom()) : QPointF(box.center().x(), box.top());
    return QRectF(pivot + (box.topLeft() - pivot) * s, pivot + (box.bottomRight() - pivot) * s);
}

void EditMenu::relayout()
{
    if (!m_route || !m_route->model())
        return;
    // Must stay the style and text scale that paintEvent() uses for the bar, or the labels no
    // longer match their cells.
    const TextStyle style = textStyleOf(AppTextStyle::subheadline, this);
    const double scale = MeasureScope::of(this, false)->textScale();
    const QFontMetricsF fm(style.toFont(scale));
    std::vector<double> widths;
    for (const auto& item : m_route->model()->items())
        widths.push_back(fm.horizontalAdvance(item->label));
    const MediaData media = MediaQuery::of(this, false);
    m_geometry = editMenuLayout(widths, m_route->model()->anchor(), QSizeF(size()), media.padding, QMarginsF());
    // Presses outside the menu reach the page below.
    const QRegion region(boxNow().adjusted(-4, -4, 4, 4).toAlignedRect());
    setMask(region);
    // The host needs the mask too; otherwise it would catch the presses that the menu lets
    // through.
    if (QWidget* host = m_route->host())
        host->setMask(region);
    update();
}

void EditMenu::resizeEvent(QResizeEvent*)
{
    relayout();
}

// Returns the item under the point, or -1; the "more" button also gives -1 but sets the flag. From
// an unfold value of 0.5 on, points are read as card rows, before that as bar cells.
int EditMenu::cellAt(QPointF p, bool& more) const
{
    more = false;
    const QRectF box = boxNow();
    if (!box.contains(p) || !m_route || !m_route->model())
        return -1;
    const auto& items = m_route->model()->items();
    const double t = unfoldedValue();
    if (t >= 0.5) {
        // A point 100 below the top gives 92 / 42, so row 2. floor matters in the top padding: 2
        // below the top gives -0.14, which becomes -1 and is refused, where a bare cast would make
        // it row 0.
        const int i = static_cast<int>(std::floor((p.y() - box.top() - 8.0) / kCardRow));
        return (i >= 0 && i < static_cast<int>(items.size())) ? i : -1;
    }
    double x = box.left() + 4.0;
    for (int i = 0; i < m_geometry.shownCells; ++i) {
        if (p.x() >= x && p.x() < x + m_geometry.cellWidths[i])
            return i;
        x += m_geometry.cellWidths[i];
    }
    if (!m_geometry.allFit && p.x() >= box.right() - 4.0 - 36.0)
        more = true;
    return -1;
}

void EditMenu::mousePressEvent(QMouseEvent* e)
{
    bool more = false;
    // Besides an index, m_pressedCell holds -1 for a press on no item, -3 for the "more" button
    // and -2 after a release.
    m_pressedCell = cellAt(e->position(), more);
    if (more)
        m_pressedCell = -3;
    update();
    e->accept();
}

void EditMenu::mouseReleaseEvent(QMouseEvent* e)
{
    bool more = false;
    const int cell = cellAt(e->position(), more);
    const int pressed = m_pressedCell;
    m_pressedCell = -2;
    update();
    // Press and release must both land on the button, or below on the same item, so sliding off
    // before letting go cancels.
    if (pressed == -3 && more) {
        unfold();
        return;
    }
    if (pressed >= 0 && pressed == cell && m_route && m_route->model()) {
        // A copy of the list, because the handler may replace the model's items while it runs. The
        // press state is already cleared, and nothing of the menu is touched after the call.
        const auto items = m_route->model()->items();
        if (cell < static_cast<int>(items.size()) && items[cell]->onPressed)
            items[cell]->onPressed();
    }
}

// Watches for events that close the menu. It returns false on every path, so the event is never
// swallowed. Events in other windows are ignored.
bool EditMenu::eventFilter(QObject* watched, QEvent* event)
{
    const std::optional<QPointF> global = closingPointOf(event);
    if (!global)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w == this || !m_route || w->window() != window())
        return false;
    if (boxNow().contains(mapFromGlobal(*global)))
        return false;
    QPointer<EditMenuRoute> route = m_route;
    // Queued, so the menu isn't torn down inside its own event filter; the guarded pointer covers
    // a route that is gone by then.
    QMetaObject::invokeMethod(this, [route] {
        if (route)
            route->dismiss();
    }, Qt::QueuedConnection);
    return false;
}

void EditMenu::paintEvent(QPaintEvent*)
{
    if (!m_route || !m_route->model())
        return;
    vantor_ui::SmoothPainter p(this);
    const ColorScheme& s = Theme::of(this)->colorScheme();
    const bool dark = s.isDark();
    // The opening curve is a spring and can pass 1, while the painter's opacity must stay within 0
    // and 1.
    const double o = std::clamp(openedValue(), 0.0, 1.0);
    const double t = unfoldedValue();
    const QRectF box = boxNow();
    const double scale = 0.2 + 0.8 * openedValue();
    // 22 is half the bar's height, which makes its ends round; the card reaches 24. The radius
    // shrinks with the box while it opens.
    const double radius = (22.0 + 2.0 * t) * scale;
    const QPainterPath pane = AppShape::all(radius).path(box);
    p.setOpacity(o);
    // The pane: glass where it is on, a raised surface otherwise.
    if (LiquidGlassScope::of(this)) {
        p.fillPath(pane.translated(0, 2), s.shadow.withAlpha(0.04).toQColor());
        p.fillPath(pane, QColor::fromRgba(dark ? 0x85454545 : 0x85FFFFFF));
    } else {
        // Builds a soft shadow from three widened copies of the pane, the widest first. They
        // overlap near the edge, so the shade is densest there and thins outwards.
        for (int i = 3; i >= 1; --i) {
            QPainterPathStroker stroker;
            stroker.setWidth(i * 3.0);
            p.fillPath(stroker.createStroke(pane).united(pane).translated(0, i), s.shadow.withAlpha(0.6 * 0.06).toQColor());
        }
        p.fillPath(pane, colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, s).toQColor());
    }
    p.setClipPath(pane);
    p.translate(box.topLeft());
    // From here on the contents are drawn in full-size coordinates from the box's corner, and the
    // painter applies the opening scale. It must equal the one in boxNow().
    p.scale(scale, scale);
    const auto& items = m_route->model()->items();
    const TextStyle style = textStyleOf(AppTextStyle::subheadline, this);
    const double textScale = MeasureScope::of(this, false)->textScale();
    const QFont font = style.toFont(textScale);
    const QColor pressedOverlay = QColor::fromRgba(dark ? 0x40CCCCCC : 0x66BCBCBC);
    if (t < 1.0) {
        p.save();
        // Bar and card contents cross-fade: at an unfold value of 0.25 the bar has 0.75 of the
        // menu's opacity and the card 0.25.
        p.setOpacity(o * std::clamp(1.0 - t, 0.0, 1.0));
        double x = 4.0;
        p.setFont(font);
        for (int i = 0; i < m_geometry.shownCells && i < static_cast<int>(items.size()); ++i) {
            const double w = m_geometry.cellWidths[i];
            const QRectF cell(x, 0, w, kBarHeight);
            if (m_pressedCell == i)
                p.fillPath(AppShape::all(16).path(cell.adjusted(2, 6, -2, -6)), pressedOverlay);
            p.setPen(s.onSurface.toQColor());
            p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, items[i]->label);
            if (i > 0)
                p.fillRect(QRectF(x - 0.5, (kBarHeight - 18) / 2, 1.0, 18.0), s.onSurface.withAlpha(0.14).toQColor());
            x += w;
        }
        if (!m_geometry.allFit) {
            // The same 40 pixels from the right edge that cellAt() tests for the button.
            const QRectF more(m_geometry.bar.width() - 4.0 - 36.0, (kBarHeight - 36) / 2, 36, 36);
            p.setPen(Qt::NoPen);
            p.setBrush((m_pressedCell == -3 ? pressedOverlay : s.onSurface.withAlpha(0.05).toQColor()));
            p.drawEllipse(more);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(s.onSurface.toQColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(menuChevronPath(QRectF(more.center() - QPointF(9, 9), QSizeF(18, 18)), layoutDirection() == Qt::RightToLeft));
        }
        p.restore();
    }
    if (t > 0.0) {
        p.save();
        p.setOpacity(o * std::clamp(t, 0.0, 1.0));
        const TextStyle body = textStyleOf(AppTextStyle::body, this);
        const QFont bodyFont = body.toFont(textScale);
        const QFontMetricsF fm(bodyFont);
        p.setFont(bodyFont);
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            // The offset of 8 and the row height must match the arithmetic in cellAt(), or presses
            // hit the wrong item.
            const QRectF row(8, 8 + i * kCardRow, m_geometry.card.width() - 16, kCardRow);
            if (m_pressedCell == i)
                p.fillPath(AppShape::all(16).path(row), pressedOverlay);
            double x = row.left() + 12;
            if (items[i]->glyph) {
                paintGlyph(p, *items[i]->glyph, QRectF(x, row.center().y() - 10, 20, 20), s.onSurface);
                x += 32;
            }
            p.setPen(s.onSurface.toQColor());
            // On a card 250 wide the row ends at 242, so the text gets 210 without a glyph and 178
            // with one; longer labels are elided.
            const QRectF text(x, row.top(), row.right() - 12 - x, row.height());
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, vantor_ui::elidedText(fm, items[i]->label, text.width()));
        }
        p.restore();
    }
}

} // namespace vantor_ui
