/*
 * Paints a thumb over the scroll controller and turns mouse input into jumps of its offset. Two
 * animations drive the look: m_presence fades the thumb and m_emphasis thickens it. Only range
 * changes are connected here, so the code that scrolls the text calls contentScrolled(), which
 * shows the thumb, repaints and arms the fade. The controller is not owned and must outlive the
 * bar.
 */
#include "edrovin/view/edrovin_scrollbar.h"

#include "edrovin/view/edrovin_scroll_controller.h"

#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

namespace kolven::edrovin {

namespace {
constexpr vantor_ui::Duration kEmphasisDuration = std::chrono::milliseconds(120);
constexpr vantor_ui::Duration kFadeDuration = std::chrono::milliseconds(250);
constexpr runtime::Millis kTimeToFade{1200};
} // namespace

EdrovinScrollbar::EdrovinScrollbar(EdrovinScrollController& scroll, QWidget* parent)
    : KitWidget(parent), m_scroll(&scroll)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_scroll, &EdrovinScrollController::dimensionsChanged, this, [this] { update(); });
}

void EdrovinScrollbar::setLabelBuilder(std::function<QString()> builder)
{
    m_labelBuilder = std::move(builder);
}

void EdrovinScrollbar::showHint(bool shown)
{
    // The hint is a child of the bar's parent, since it sits outside the bar's own rectangle, and
    // is created on first use.
    if (!m_labelBuilder || !parentWidget())
        return;
    if (!m_hint)
        m_hint = std::make_unique<vantor_ui::ScrollbarHint>(parentWidget(), [this] { placeHint(); });
    m_hint->setShown(shown);
}

void EdrovinScrollbar::placeHint()
{
    if (!m_hint)
        return;
    const vantor_ui::ScrollbarThumb t = thumb();
    const QRect bar = geometry();
    // The thumb is in the bar's coordinates, so bar.top() moves its middle into the parent's.
    // QRect::bottom() is one less than top plus height, hence the + 1.
    m_hint->put(hintLabel(), bar.left() - 6, bar.top() + t.start + t.length / 2, bar.top(), bar.bottom() + 1 - 8.0);
}

vantor_ui::ScrollbarThumb EdrovinScrollbar::thumb() const
{
    return vantor_ui::ScrollbarMetrics::thumbOf(m_scroll->offset(), m_scroll->maxExtent(), m_scroll->viewportExtent(),
                                                height());
}

void EdrovinScrollbar::show(bool shown)
{
    const double target = shown ? 1.0 : 0.0;
    if (m_presence.value() == target && !m_presence.animating())
        return;
    m_presence.start([this] { update(); }, m_presence.value(), target, kFadeDuration);
    update();
}

void EdrovinScrollbar::contentScrolled()
{
    if (m_scroll->maxExtent() <= 0)
        return;
    // Equal ends and no duration put the thumb at full presence at once, replacing a fade that is
    // under way.
    m_presence.start([this] { update(); }, 1.0, 1.0, vantor_ui::Duration::zero());
    update();
    m_fadeTimer.start(kTimeToFade, [this] {
        // Checked when the timer fires, not when it is armed. A bar still hovered or dragged stays
        // visible, and leaving or releasing calls contentScrolled() to arm the fade again.
        if (!m_dragging && !m_hovered)
            m_presence.start([this] { update(); }, m_presence.value(), 0.0, kFadeDuration);
    });
}

void EdrovinScrollbar::updateEmphasis()
{
    const double target = (m_hovered || m_dragging) ? 1.0 : 0.0;
    m_emphasis.start([this] { update(); }, m_emphasis.value(), target, kEmphasisDuration,
                     vantor_ui::Curves::easeOut());
    update();
}

void EdrovinScrollbar::paintEvent(QPaintEvent*)
{
    if (m_scroll->maxExtent() <= 0 || m_presence.value() <= 0)
        return;
    const vantor_ui::ScrollbarThumb t = thumb();
    const double e = m_emphasis.value();
    const double thickness = vantor_ui::ScrollbarMetrics::thicknessAt(e);
    const vantor_ui::ColorScheme& s = scheme();
    const vantor_ui::Color c = vantor_ui::ScrollbarMetrics::colorAt(
        s.onSurface, s.brightness == vantor_ui::Brightness::dark, e, m_presence.value());
    vantor_ui::SmoothPainter p(this);
    const QRectF pill(width() - vantor_ui::ScrollbarMetrics::kCrossMargin - thickness, t.start, thickness, t.length);
    QPainterPath path;
    path.addRoundedRect(pill, thickness / 2, thickness / 2);
    p.fillPath(path, c.toQColor());
}

void EdrovinScrollbar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_scroll->maxExtent() <= 0) {
        e->ignore();
        return;
    }
    const vantor_ui::ScrollbarThumb t = thumb();
    const double y = e->position().y();
    if (y < t.start || y > t.start + t.length) {
        // A track click moves nine tenths of the viewport, so some text stays in view: with a
        // viewport of 500 the offset moves by 450.
        const double page = m_scroll->viewportExtent() * 0.9;
        m_scroll->jumpTo(m_scroll->offset() + (y < t.start ? -page : page));
        return;
    }
    m_dragging = true;
    m_dragStartOffset = m_scroll->offset();
    m_dragStartY = y;
    updateEmphasis();
    showHint(true);
}

void EdrovinScrollbar::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const double free = height() - thumb().length;
    if (free <= 0)
        return;
    // Measured from the press, so rounding in the controller does not add up over a drag. With 300
    // pixels of free track and a range of 900, moving 30 pixels scrolls by 90.
    m_scroll->jumpTo(m_dragStartOffset + (e->position().y() - m_dragStartY) / free * m_scroll->maxExtent());
    placeHint();
}

void EdrovinScrollbar::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragging)
        return;
    // Cleared first, because updateEmphasis() reads it to choose its target.
    m_dragging = false;
    updateEmphasis();
    contentScrolled();
    showHint(false);
}

void EdrovinScrollbar::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    if (m_scroll->maxExtent() > 0)
        show(true);
    updateEmphasis();
}

void EdrovinScrollbar::leaveEvent(QEvent*)
{
    m_hovered = false;
    updateEmphasis();
    contentScrolled();
}

} // namespace kolven::edrovin
