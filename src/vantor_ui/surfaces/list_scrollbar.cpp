/*
 * Lays a thin scrollbar over the edge of a viewport, fades it in and out and lets the user drag or
 * page with it. The position and range are read through the functions of a ScrollbarSource, and
 * the thumb is computed anew for each paint and mouse event, so no copy can go stale. Scrolling,
 * hovering and dragging drive two animations: m_presence for the fade and m_emphasis for thickness
 * and strength. The constructor taking a scroll area connects to that area's own bar, which keeps
 * the real position. During a drag an optional hint beside the thumb shows a label for the
 * position.
 */
#include "vantor_ui/surfaces/list_scrollbar.h"

#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <chrono>

namespace vantor_ui {

namespace {
constexpr Duration kEmphasisDuration = std::chrono::milliseconds(120);
constexpr Duration kFadeDuration = std::chrono::milliseconds(250);
// The wait between the last scroll and the start of the fade.
constexpr kolven::runtime::Millis kTimeToFade{1200};
constexpr int kBarWidth = 14;
} // namespace

namespace ScrollbarMetrics {

// With a viewport and track of 200 and a maxOffset of 600, the thumb is a quarter of the track, 50
// long, if kMinThumb is no larger. At offset 300 it starts at 0.5 * 150 = 75.
ScrollbarThumb thumbOf(double offset, double maxOffset, double viewportExtent, double track)
{
    if (track <= 0)
        return {};
    const double content = maxOffset + viewportExtent;
    const double fraction = content > 0 ? std::clamp(viewportExtent / content, 0.0, 1.0) : 1.0;
    // The outer clamp comes last so that the minimum length cannot exceed a very short track.
    const double length = std::clamp(std::max(fraction * track, kMinThumb), 0.0, track);
    const double progress = maxOffset > 0 ? std::clamp(offset / maxOffset, 0.0, 1.0) : 0.0;
    // The thumb travels over the track less its own length, so it touches the end exactly at the
    // last offset even when the minimum has lengthened it.
    return {progress * (track - length), length};
}

double thicknessAt(double emphasis) { return kRestThickness + (kEmphasisedThickness - kRestThickness) * emphasis; }

Color colorAt(const Color& onSurface, bool dark, double emphasis, double presence)
{
    const Color rest = onSurface.withAlpha(dark ? 0.35 : 0.25);
    const Color strong = onSurface.withAlpha(dark ? 0.65 : 0.5);
    const Color c = Color::lerp(rest, strong, emphasis);
    // Presence scales the alpha already chosen, so a fade looks the same at any emphasis.
    return c.withAlpha(c.a * std::clamp(presence, 0.0, 1.0));
}

} // namespace ScrollbarMetrics

namespace {

QScrollBar* ownBarOf(QAbstractScrollArea* area, Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
}

// The area's own bar keeps the range and takes the wheel and keys; the source reads and moves it.
ScrollbarSource sourceOf(QAbstractScrollArea* area, Qt::Orientation orientation)
{
    // Offsets count from the bar's minimum: a range of -100 to 300 gives a maxOffset of 400, and
    // the value 0 is offset 100.
    const auto maxOffset = [area, orientation] {
        const QScrollBar* bar = ownBarOf(area, orientation);
        return double(std::max(0, bar->maximum() - bar->minimum()));
    };
    return {
        .offset =
            [area, orientation] {
                const QScrollBar* bar = ownBarOf(area, orientation);
                return double(bar->value() - bar->minimum());
            },
        .maxOffset = maxOffset,
        .viewportExtent =
            [area, orientation] {
                return double(orientation == Qt::Horizontal ? area->viewport()->width() : area->viewport()->height());
            },
        .scrollTo =
            [area, orientation, maxOffset](double to) {
                QScrollBar* bar = ownBarOf(area, orientation);
                // The range is read again at each call, so the target is clamped to the content as
                // it is now.
                bar->setValue(bar->minimum() + int(std::lround(std::clamp(to, 0.0, maxOffset()))));
            },
    };
}

} // namespace

ListScrollbar::ListScrollbar(ScrollbarSource source, QWidget* parent) : KitWidget(parent), m_source(std::move(source))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

ListScrollbar::ListScrollbar(ScrollbarSource source, QWidget* parent, QWidget* viewport)
    : ListScrollbar(std::move(source), parent)
{
    m_viewport = viewport;
    relayout();
}

ListScrollbar::ListScrollbar(QAbstractScrollArea* area, Qt::Orientation orientation)
    : ListScrollbar(sourceOf(area, orientation), area)
{
    // Must be set before relayout, which chooses the edge by it.
    m_orientation = orientation;
    // Only the area's own bar's drawing goes.
    if (orientation == Qt::Horizontal)
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = ownBarOf(area, orientation);
    connect(bar, &QScrollBar::valueChanged, this, [this] { contentScrolled(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        // With nothing to scroll, clicks pass through to what lies below the strip.
        setAttribute(Qt::WA_TransparentForMouseEvents, maxOffset() <= 0);
        update();
    });
    // The signal reports later changes only, so the present range is applied here.
    setAttribute(Qt::WA_TransparentForMouseEvents, maxOffset() <= 0);
    // The area places its viewport in its own resize handler, after a filter has seen the area's
    // resize: the viewport's own resize and move tell where the bar goes.
    m_viewport = area->viewport();
    m_viewport->installEventFilter(this);
    relayout();
}

bool ListScrollbar::eventFilter(QObject* watched, QEvent* e)
{
    if (m_viewport && watched == m_viewport && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
        relayout();
    // The event is only observed; the viewport still handles it.
    return KitWidget::eventFilter(watched, e);
}

QWidget* ListScrollbar::host() const { return parentWidget(); }

// In the parent's coordinates, as the hint is placed on the parent.
QRect ListScrollbar::hintArea() const { return m_viewport ? m_viewport->geometry() : geometry(); }

QSize ListScrollbar::sizeHint() const { return horizontal() ? QSize(0, kBarWidth) : QSize(kBarWidth, 0); }

void ListScrollbar::setInsets(const QMarginsF& insets)
{
    m_insets = insets;
    relayout();
}

void ListScrollbar::setAlwaysShown(bool shown)
{
    m_alwaysShown = shown;
    show(shown);
}

// Stops only the painting. The presence and the geometry carry on, so the thumb comes back in its
// current state.
void ListScrollbar::setHidden(bool hidden)
{
    m_hiddenByOwner = hidden;
    update();
}

void ListScrollbar::setLabelBuilder(std::function<QString(double)> builder) { m_labelBuilder = std::move(builder); }

bool ListScrollbar::hintShown() const { return m_hint && m_hint->isShown(); }

QString ListScrollbar::hintLabel() const
{
    if (!m_labelBuilder || maxOffset() <= 0)
        return {};
    // The builder gets the position as a fraction from 0 at the start to 1 at the end.
    return m_labelBuilder(std::clamp(offset() / maxOffset(), 0.0, 1.0));
}

void ListScrollbar::showHint(bool shown)
{
    if (!m_labelBuilder || !host())
        return;
    // Built on the first drag that needs it, so a scrollbar without a label builder never has one.
    if (!m_hint)
        m_hint = std::make_unique<ScrollbarHint>(host(), [this] { placeHint(); });
    m_hint->setShown(shown);
}

void ListScrollbar::placeHint()
{
    if (!m_hint)
        return;
    const ScrollbarThumb t = thumb();
    const QRect vp = hintArea();
    // QRect's right() is one less than the true edge, hence the + 1. The hint is given a point 6
    // pixels left of the strip at the height of the thumb's middle, then the limits of the
    // viewport, ending 8 pixels above its bottom.
    m_hint->put(hintLabel(), vp.right() + 1 - kBarWidth - 6, vp.top() + m_insets.top() + t.start + t.length / 2, vp.top(),
                vp.top() + std::max(0.0, vp.height() - 8.0));
}

void ListScrollbar::relayout()
{
    if (!m_viewport)
        return;
    // This geometry is in the coordinates of the viewport's parent, so the scrollbar must have
    // that same parent. A viewport 300 wide at x = 0 puts a vertical strip at 286.
    const QRect r = m_viewport->geometry();
    if (horizontal())
        setGeometry(r.left(), r.bottom() + 1 - kBarWidth, r.width(), kBarWidth);
    else
        setGeometry(r.right() + 1 - kBarWidth, r.top(), kBarWidth, r.height());
    // The viewport is a sibling and would otherwise be able to cover the strip.
    raise();
    // Qualified because show(bool) in this class is the fade and hides the widget's own show.
    QWidget::show();
}

double ListScrollbar::track() const
{
    return horizontal() ? width() - m_insets.left() - m_insets.right() : height() - m_insets.top() - m_insets.bottom();
}

// Measured from the start of the track, as the thumb's start is, so the two can be compared
// directly.
double ListScrollbar::along(const QPointF& p) const { return horizontal() ? p.x() - m_insets.left() : p.y() - m_insets.top(); }

ScrollbarThumb ListScrollbar::thumb() const
{
    return ScrollbarMetrics::thumbOf(offset(), maxOffset(), m_source.viewportExtent(), track());
}

void ListScrollbar::show(bool shown)
{
    const double target = shown ? 1.0 : 0.0;
    // Being at the target is not enough: a fade that has just begun may still have that value and
    // must be turned round.
    if (m_presence.value() == target && !m_presence.animating())
        return;
    // Starts from the current value, so reversing a fade halfway does not jump.
    m_presence.start([this] { update(); }, m_presence.value(), target, kFadeDuration);
    update();
}

void ListScrollbar::contentScrolled()
{
    if (maxOffset() <= 0)
        return;
    // Scrolling shows the thumb at once.
    m_presence.start([this] { update(); }, 1.0, 1.0, Duration::zero());
    update();
    if (!m_alwaysShown)
        m_fadeTimer.start(kTimeToFade, [this] {
            // Checked when the wait ends, not when it starts, so a hover or drag begun meanwhile
            // keeps the thumb. Leaving and releasing call contentScrolled again, which begins a
            // new wait.
            if (!m_dragging && !m_hovered && !m_alwaysShown)
                m_presence.start([this] { update(); }, m_presence.value(), 0.0, kFadeDuration);
        });
}

void ListScrollbar::updateEmphasis()
{
    // Either one is enough, so the thumb stays thick when a drag takes the pointer outside the
    // strip.
    const double target = (m_hovered || m_dragging) ? 1.0 : 0.0;
    m_emphasis.start([this] { update(); }, m_emphasis.value(), target, kEmphasisDuration, Curves::easeOut());
    update();
}

void ListScrollbar::paintEvent(QPaintEvent*)
{
    if (m_hiddenByOwner || maxOffset() <= 0)
        return;
    const double presence = m_presence.value();
    if (presence <= 0)
        return;
    const ScrollbarThumb t = thumb();
    const double e = m_emphasis.value();
    const double thickness = ScrollbarMetrics::thicknessAt(e);
    const ColorScheme& s = scheme();
    const Color c = ScrollbarMetrics::colorAt(s.onSurface, s.brightness == Brightness::dark, e, presence);
    vantor_ui::SmoothPainter p(this);
    // The gap to the outer edge is fixed, so the thumb thickens inwards over the content.
    const QRectF pill = horizontal()
        ? QRectF(m_insets.left() + t.start, height() - ScrollbarMetrics::kCrossMargin - thickness, t.length, thickness)
        : QRectF(width() - ScrollbarMetrics::kCrossMargin - thickness, m_insets.top() + t.start, thickness, t.length);
    QPainterPath path;
    path.addRoundedRect(pill, thickness / 2, thickness / 2);
    p.fillPath(path, c.toQColor());
}

void ListScrollbar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || maxOffset() <= 0) {
        // An ignored press goes on to the parent widget.
        e->ignore();
        return;
    }
    const ScrollbarThumb t = thumb();
    const double y = along(e->position());
    if (y < t.start || y > t.start + t.length) {
        // A click on the track pages towards it.
        const double page = m_source.viewportExtent() * 0.9;
        m_source.scrollTo(offset() + (y < t.start ? -page : page));
        return;
    }
    m_dragging = true;
    // The drag is measured from this offset and pointer position, not from the previous move, so
    // rounding does not add up.
    m_dragStartOffset = offset();
    m_dragStartAlong = along(e->position());
    updateEmphasis();
    showHint(true);
}

void ListScrollbar::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const ScrollbarThumb t = thumb();
    const double free = track() - t.length;
    // A thumb that fills the track has no room to move, and the division below would be by zero.
    if (free <= 0)
        return;
    const double dy = along(e->position()) - m_dragStartAlong;
    // With 150 pixels of free track and a maxOffset of 600, moving 15 pixels scrolls by 60.
    m_source.scrollTo(m_dragStartOffset + dy / free * maxOffset());
    // After the scroll, so the hint takes its label and place from the new offset.
    placeHint();
}

void ListScrollbar::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragging)
        return;
    // Cleared first, because updateEmphasis reads it to choose its target.
    m_dragging = false;
    updateEmphasis();
    contentScrolled();
    showHint(false);
    emit dragEnded();
}

void ListScrollbar::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    if (maxOffset() > 0)
        show(true);
    updateEmphasis();
}

void ListScrollbar::leaveEvent(QEvent*)
{
    m_hovered = false;
    updateEmphasis();
    // Shows the thumb fully once more and starts the wait before it fades.
    contentScrolled();
}

} // namespace vantor_ui
