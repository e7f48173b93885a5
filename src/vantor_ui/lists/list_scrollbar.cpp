/*
 * Paints a thumb over the right edge of a list's viewport and turns mouse input on it into
 * scrolling. Offset, range and viewport height are read from the list whenever they are needed,
 * and the bar moves the list only through userScrollTo. Two animated values shape the look:
 * presence fades the thumb, emphasis makes it thicker and stronger under the mouse. The bar
 * depends on being told of changes: contentScrolled shows the thumb and starts the wait before it
 * fades, and relayout fits the bar to the viewport.
 */
#include "vantor_ui/lists/list_scrollbar.h"

#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/runtime/curves.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>

namespace vantor_ui {

namespace {
constexpr Duration kEmphasisDuration = std::chrono::milliseconds(120);
constexpr Duration kFadeDuration = std::chrono::milliseconds(250);
constexpr kolven::runtime::Millis kTimeToFade{1200};
// The width of the widget and so of the area that takes the mouse, whatever the thickness painted.
constexpr int kBarWidth = 14;
} // namespace

namespace ScrollbarMetrics {

ScrollbarThumb thumbOf(double offset, double maxOffset, double viewportExtent, double track)
{
    if (track <= 0)
        return {};
    const double content = maxOffset + viewportExtent;
    const double fraction = content > 0 ? std::clamp(viewportExtent / content, 0.0, 1.0) : 1.0;
    // The outer clamp comes last, so on a track shorter than kMinThumb the thumb fills the track
    // instead of running past it.
    const double length = std::clamp(std::max(fraction * track, kMinThumb), 0.0, track);
    const double progress = maxOffset > 0 ? std::clamp(offset / maxOffset, 0.0, 1.0) : 0.0;
    // The thumb travels only over the track it does not cover. A viewport of 500 with 1500 to
    // scroll on a track of 400 gives a length of 100, if kMinThumb is no larger; at offset 750 it
    // starts at 0.5 * 300 = 150.
    return {progress * (track - length), length};
}

double thicknessAt(double emphasis) { return kRestThickness + (kEmphasisedThickness - kRestThickness) * emphasis; }

Color colorAt(const Color& onSurface, bool dark, double emphasis, double presence)
{
    const Color rest = onSurface.withAlpha(dark ? 0.35 : 0.25);
    const Color strong = onSurface.withAlpha(dark ? 0.65 : 0.5);
    const Color c = Color::lerp(rest, strong, emphasis);
    // Presence scales the blended alpha: a dark thumb at full emphasis and half presence gets 0.65
    // * 0.5 = 0.325.
    return c.withAlpha(c.a * std::clamp(presence, 0.0, 1.0));
}

} // namespace ScrollbarMetrics

ListScrollbar::ListScrollbar(VirtualList* list) : KitWidget(list), m_list(list)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    relayout();
}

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

void ListScrollbar::setHidden(bool hidden)
{
    m_hiddenByOwner = hidden;
    update();
}

void ListScrollbar::setLabelBuilder(std::function<QString(double)> builder) { m_labelBuilder = std::move(builder); }

bool ListScrollbar::hintShown() const { return m_hint && m_hint->isShown(); }

QString ListScrollbar::hintLabel() const
{
    // Also keeps the division below from meeting a range of zero.
    if (!m_labelBuilder || m_list->maxScrollOffset() <= 0)
        return {};
    return m_labelBuilder(std::clamp(m_list->scrollOffset() / m_list->maxScrollOffset(), 0.0, 1.0));
}

void ListScrollbar::showHint(bool shown)
{
    if (!m_labelBuilder)
        return;
    // Made at the first showing, so a list that is never dragged by its bar carries no hint.
    if (!m_hint)
        m_hint = std::make_unique<ScrollbarHint>(m_list, [this] { placeHint(); });
    m_hint->setShown(shown);
}

void ListScrollbar::placeHint()
{
    if (!m_hint)
        return;
    const ScrollbarThumb t = thumb();
    const QRect vp = m_list->viewport()->geometry();
    // The anchor lies 20 left of the viewport's right edge, level with the middle of the thumb.
    m_hint->put(hintLabel(), vp.right() + 1 - 20, vp.top() + m_insets.top() + t.start + t.length / 2, vp.top(),
                vp.top() + std::max(0.0, vp.height() - 8.0));
}

void ListScrollbar::relayout()
{
    QWidget* vp = m_list->viewport();
    const QRect r = vp->geometry();
    // QRect::right is left + width - 1, hence the + 1: a viewport of 300 at 0 puts the bar at 299
    // + 1 - 14 = 286.
    setGeometry(r.right() + 1 - kBarWidth, r.top(), kBarWidth, r.height());
    raise();
    // Qualified because show(bool) hides the base method; that one fades the thumb, this one makes
    // the widget visible.
    QWidget::show();
}

double ListScrollbar::track() const { return height() - m_insets.top() - m_insets.bottom(); }

ScrollbarThumb ListScrollbar::thumb() const
{
    return ScrollbarMetrics::thumbOf(m_list->scrollOffset(), m_list->maxScrollOffset(), m_list->viewport()->height(),
                                     track());
}

void ListScrollbar::show(bool shown)
{
    const double target = shown ? 1.0 : 0.0;
    // The value alone is not enough: a fade that has just begun may still stand at the old end, so
    // a running animation is always redirected.
    if (m_presence.value() == target && !m_presence.animating())
        return;
    // Starts from the present value, so a fade turned round halfway does not jump.
    m_presence.start([this] { update(); }, m_presence.value(), target, kFadeDuration);
    update();
}

void ListScrollbar::contentScrolled()
{
    if (m_list->maxScrollOffset() <= 0)
        return;
    // Scrolling shows the thumb at once.
    m_presence.start([this] { update(); }, 1.0, 1.0, Duration::zero());
    update();
    if (!m_alwaysShown)
        m_fadeTimer.start(kTimeToFade, [this] {
            // Checked when the timer fires, as a hover or drag may have begun during the wait.
            // Leaving the bar or ending a drag calls contentScrolled, which starts a new wait.
            if (!m_dragging && !m_hovered && !m_alwaysShown)
                m_presence.start([this] { update(); }, m_presence.value(), 0.0, kFadeDuration);
        });
}

void ListScrollbar::updateEmphasis()
{
    // A drag keeps the emphasis even when the pointer strays off the narrow bar.
    const double target = (m_hovered || m_dragging) ? 1.0 : 0.0;
    m_emphasis.start([this] { update(); }, m_emphasis.value(), target, kEmphasisDuration, Curves::easeOut());
    update();
}

void ListScrollbar::paintEvent(QPaintEvent*)
{
    if (m_hiddenByOwner || m_list->maxScrollOffset() <= 0)
        return;
    const double presence = m_presence.value();
    if (presence <= 0)
        return;
    const ScrollbarThumb t = thumb();
    const double e = m_emphasis.value();
    const double thickness = ScrollbarMetrics::thicknessAt(e);
    const ColorScheme& s = scheme();
    const Color c = ScrollbarMetrics::colorAt(s.onSurface, s.brightness == Brightness::dark, e, presence);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Anchored at the right margin, so the pill grows to the left as it thickens.
    const QRectF pill(width() - ScrollbarMetrics::kCrossMargin - thickness, m_insets.top() + t.start, thickness,
                      t.length);
    QPainterPath path;
    path.addRoundedRect(pill, thickness / 2, thickness / 2);
    p.fillPath(path, c.toQColor());
}

void ListScrollbar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_list->maxScrollOffset() <= 0) {
        e->ignore();
        return;
    }
    const ScrollbarThumb t = thumb();
    const double y = e->position().y() - m_insets.top();
    if (y < t.start || y > t.start + t.length) {
        // A click on the track pages towards it.
        const double page = m_list->viewport()->height() * 0.9;
        m_list->userScrollTo(m_list->scrollOffset() + (y < t.start ? -page : page));
        return;
    }
    m_dragging = true;
    m_dragStartOffset = m_list->scrollOffset();
    m_dragStartY = e->position().y();
    updateEmphasis();
    showHint(true);
}

void ListScrollbar::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const ScrollbarThumb t = thumb();
    const double free = track() - t.length;
    // A thumb that fills the track has nowhere to go, and the division below would be by zero.
    if (free <= 0)
        return;
    const double dy = e->position().y() - m_dragStartY;
    // Counted from where the drag began, not from the last move, so rounding does not add up. With
    // 300 free and 1500 to scroll, 30 pixels move the list by 150. The range is read again on each
    // move, in case it changed during the drag.
    m_list->userScrollTo(m_dragStartOffset + dy / free * m_list->maxScrollOffset());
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
    if (m_list->maxScrollOffset() > 0)
        show(true);
    updateEmphasis();
}

void ListScrollbar::leaveEvent(QEvent*)
{
    m_hovered = false;
    updateEmphasis();
    // Nothing has scrolled; the call shows the thumb in full and starts the wait before it fades.
    contentScrolled();
}

} // namespace vantor_ui
