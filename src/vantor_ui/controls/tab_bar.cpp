/*
 * Shows a scrolling row of pill tabs that follows a controller. A tap or arrow key only asks the
 * controller to move; its signals come back through handleAnimation, which picks the highlighted
 * tab, restyles the old and new one and scrolls the new one towards the centre. Scrolling goes
 * through setOffset, which clamps the offset, moves the content and refreshes the edge fades. Tab
 * widths are measured once per set of inputs and cached, and the offset limits read that cache and
 * the strip's current width, so layoutStrip has to run before a reveal can land correctly.
 */
#include "vantor_ui/controls/tab_bar.h"

#include "vantor_ui/controls/emoji_text.h"
#include "vantor_ui/controls/tab_controller.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/assign.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
constexpr auto kTabLabelFade = std::chrono::milliseconds(200);
constexpr auto kTabReveal = std::chrono::milliseconds(300);
} // namespace

// Places tabs one after another with the gap between them. Text widths 30.2 and 10 with a minimum
// of 48, insets of 32 and a gap of 8 give widths 63 and 48 and starts 0 and 71. Text is rounded up
// so it is not cut off, and a negative or non-finite width counts as 0.
TabExtents tabExtentsOf(const std::vector<double>& textWidths, double minimumWidth, double insets, double gap)
{
    TabExtents e;
    e.widths.reserve(textWidths.size());
    e.starts.reserve(textWidths.size());
    double start = 0.0;
    for (double t : textWidths) {
        const double text = std::isfinite(t) ? std::max(0.0, t) : 0.0;
        const double w = std::max(minimumWidth, std::ceil(text) + insets);
        e.starts.push_back(start);
        e.widths.push_back(w);
        start += w + gap;
    }
    return e;
}

std::optional<double> tabRevealOffset(const TabExtents& extents, int i, double leadingInset, double viewportWidth,
                                      double maxOffset)
{
    if (i < 0 || i >= int(extents.widths.size()) || !std::isfinite(viewportWidth))
        return std::nullopt;
    // Puts the tab's middle at the viewport's middle. Start 200, inset 16, width 80 and a viewport
    // of 300 give 106; with a largest offset of 90 the clamp returns 90, and early tabs that come
    // out negative give 0.
    const double target = extents.starts[i] + leadingInset + extents.widths[i] / 2.0 - viewportWidth / 2.0;
    return std::clamp(target, 0.0, std::max(0.0, maxOffset));
}

// Full strength while at least fadeExtent is still hidden, then falling to 0 at the end: limit
// 100, offset 90 and extent 20 give 0.5.
double tabEndFade(double maxOffset, double offset, double fadeExtent)
{
    if (!(fadeExtent > 0))
        return 0.0;
    const double remaining = std::max(0.0, maxOffset - offset);
    return std::clamp(remaining / fadeExtent, 0.0, 1.0);
}

// ---------------------------------------------------------------------------------------------

TabBar::TabBar(TabController* controller, QStringList labels, QWidget* parent, Style style)
    : KitWidget(parent), m_style(style), m_labels(std::move(labels))
{
    m_viewport = new QWidget(this);
    m_viewport->setObjectName(QStringLiteral("TabStrip"));
    m_content = new QWidget(m_viewport);
    setFixedHeight(int(std::lround(m_style.height)));
    // The tabs must exist before the controller is attached, since following it restyles them by
    // index.
    rebuildTabs();
    setController(controller);
}

// The handlers capture this and the controller may outlive the bar, so they are cut before the
// members go.
TabBar::~TabBar()
{
    disconnect(m_animationConnection);
    disconnect(m_changedConnection);
}

void TabBar::setController(TabController* controller)
{
    disconnect(m_animationConnection);
    disconnect(m_changedConnection);
    m_controller = controller;
    follow();
}

// Takes over the controller's state at once, without a fade or scroll. With no controller the
// selection becomes -1, and the tab that was highlighted before is restyled to lose it.
void TabBar::follow()
{
    const int before = m_selected;
    m_selected = m_controller ? m_controller->index() : -1;
    if (m_controller) {
        if (AnimationController* a = m_controller->animation())
            m_animationConnection = connect(a, &Animation::valueChanged, this, [this] { handleAnimation(); });
        m_changedConnection = connect(m_controller, &TabController::changed, this, [this] { handleAnimation(); });
    }
    for (int i = 0; i < count(); ++i) {
        if (i == before || i == m_selected)
            restyleTab(i, false);
    }
    reveal(true);
    if (before != m_selected)
        emit selectedChanged(m_selected);
}

// Runs on every animation tick but acts only when the target tab changes. In a swipe from tab 1 to
// tab 2, 1.4 still rounds to 1 and 1.5 switches to 2.
void TabBar::handleAnimation()
{
    if (!m_controller || !m_controller->animation())
        return;
    // A tap moves the highlight at once; a swipe once the page passes the half-way point.
    const int target = m_controller->indexIsChanging() ? m_controller->index()
                                                       : int(std::lround(m_controller->animation()->value()));
    if (target == m_selected)
        return;
    const int before = m_selected;
    // Set before the restyling, because restyleTab decides a tab's look by comparing it with
    // m_selected.
    m_selected = target;
    if (before >= 0 && before < count())
        restyleTab(before, true);
    if (m_selected >= 0 && m_selected < count())
        restyleTab(m_selected, true);
    reveal(false);
    emit selectedChanged(m_selected);
}

void TabBar::select(int index)
{
    if (m_controller && index >= 0 && index < count())
        m_controller->animateTo(index);
}

void TabBar::setLabels(const QStringList& labels)
{
    if (!assignIfChanged(m_labels, labels))
        return;
    rebuildTabs();
    reveal(true);
}

// Rebuilds three parallel lists, so index i means the same tab in each. The press handlers capture
// that index, which holds because changed labels replace all the cards.
void TabBar::rebuildTabs()
{
    for (PressSurface* c : m_tabs)
        delete c;
    m_tabs.clear();
    m_texts.clear();
    m_colors.clear();
    for (int i = 0; i < count(); ++i) {
        auto* text = new EmojiText(m_labels[i]);
        text->setAlignment(Qt::AlignCenter);
        // A pill card as tall as the strip: the strip, not the card minimum, sets the height.
        PressSurface::Args a;
        a.shape = AppShape::all(1000);
        a.look = PressLook::ink;
        a.padding = Card::paddingOf(this, QMarginsF(m_style.tabInset, 0, m_style.tabInset, 0));
        a.onPressed = [this, i] { select(i); };
        a.hoverTint = true;
        a.childFills = true;
        auto* card = new PressSurface(a, text, m_content);
        card->setAccessibleName(m_labels[i]);
        // Lets the bar see key presses on a focused card, for the arrow, Home and End handling in
        // eventFilter.
        card->installEventFilter(this);
        m_tabs.push_back(card);
        m_texts.push_back(text);
        m_colors.push_back(std::make_unique<SimpleAnimation>());
        // Comes after all three lists have grown, as it reads entry i of each.
        restyleTab(i, false);
    }
    layoutStrip();
}

// The fill changes immediately and only the label's colour fades. An index out of range is
// ignored.
void TabBar::restyleTab(int i, bool animated)
{
    if (i < 0 || i >= int(m_tabs.size()))
        return;
    const bool selected = i == m_selected;
    PressSurface* card = m_tabs[i];
    PressSurface::Args a = card->args();
    const ColorScheme s = scheme();
    const Color fill = selected ? s.primary : colorOf(SurfaceScope::raisedOf(this), s);
    // The card gets new arguments only if its selection or fill differs, so restyling an unchanged
    // tab leaves the card alone.
    if (a.selected != selected || !(a.color == fill)) {
        a.selected = selected;
        a.color = fill;
        a.inkColor = selected ? std::optional<Color>(s.onPrimary) : std::nullopt;
        card->setArgs(std::move(a));
    }
    SimpleAnimation& color = *m_colors[i];
    // Reads the scheme and selection afresh on each tick, so a fade in progress picks up a theme
    // change. At t = 0.25 a newly selected label is a quarter of the way from onSurfaceVariant to
    // onPrimary.
    const auto apply = [this, i] {
        const ColorScheme s = scheme();
        const bool sel = i == m_selected;
        const double t = m_colors[i]->value();
        const Color from = sel ? s.onSurfaceVariant : s.onPrimary;
        const Color to = sel ? s.onPrimary : s.onSurfaceVariant;
        m_texts[i]->setStyle(textStyleOf(AppTextStyle::subheadline, this, true).withColor(t >= 1.0 ? to : Color::lerp(from, to, t)));
    };
    const Duration d = animated ? BuildContextExtension::motionDuration(this, Duration(kTabLabelFade)) : Duration(0);
    // Without a duration the value starts at 1, the final colour; the direct apply below shows the
    // first colour without waiting for a tick.
    color.start(apply, d > Duration(0) ? 0.0 : 1.0, 1.0, d);
    apply();
}

const TabExtents& TabBar::extents()
{
    // Tabs are measured where the bar stands: until then it has none (it lays out when shown).
    if (!MeasureScope::ScopeType::nearestOf(this))
        return m_extents;
    TextStyle style = textStyleOf(AppTextStyle::subheadline, this, true);
    // Colour does not affect width, so it is kept out of the key and a colour change alone does
    // not measure again.
    style.color.reset();
    const MeasureRef measure = MeasureScope::of(this, false);
    const QMarginsF pad = Card::paddingOf(this, QMarginsF(m_style.tabInset, 0, m_style.tabInset, 0));
    ExtentsKey key{m_labels, style, measure->textScale(), layoutDirection(), Card::minimumOf(this).minWidth,
                   pad.left() + pad.right()};
    // Every input that was measured with is in the key; a match returns the cached widths.
    if (m_extentsKey && *m_extentsKey == key)
        return m_extents;
    std::vector<double> textWidths;
    textWidths.reserve(m_labels.size());
    for (const QString& label : m_labels)
        textWidths.push_back(EmojiText::widthOf(this, label, style));
    const double before = m_extents.total();
    m_extents = tabExtentsOf(textWidths, key.minimumWidth, key.insets, m_style.gap);
    m_extentsKey = std::move(key);
    // The size hint follows the widths: a layout that asked before they were measured asks again.
    if (m_extents.total() != before)
        updateGeometry();
    return m_extents;
}

// When the trailing widget is showing, the strip ends at its gap, so the tabs need no inset of
// their own there.
double TabBar::endInset() const
{
    return m_overflowing && m_trailing ? 0.0 : m_style.edgeInset;
}

double TabBar::stripWidth() const
{
    return m_viewport->width();
}

// Uses the cached widths without measuring. An inset of 16 on both sides, 500 of tabs and a strip
// of 400 give 132; content that fits gives 0.
double TabBar::maxOffset() const
{
    const double content = m_style.edgeInset + m_extents.total() + endInset();
    return std::max(0.0, content - stripWidth());
}

void TabBar::layoutStrip()
{
    const TabExtents& e = extents();
    const int h = height();
    // Decide the overflow on the full width first: the trailing widget only comes with it.
    const double fullContent = m_style.edgeInset + e.total() + m_style.edgeInset;
    const bool overflowing = fullContent > width() + 0.5 && width() > 0;
    const bool changed = overflowing != m_overflowing;
    // Stored before the content width is computed below, since endInset depends on it.
    m_overflowing = overflowing;
    int stripW = width();
    if (m_trailing) {
        m_trailing->setVisible(m_overflowing);
        if (m_overflowing) {
            const QSize hint = m_trailing->sizeHint().expandedTo(m_trailing->minimumSize());
            const int tw = hint.width() > 0 ? hint.width() : h;
            const int x = int(width() - m_style.trailingInset - tw);
            m_trailing->setGeometry(QRect(x, (h - h) / 2, tw, h));
            stripW = std::max(0, int(x - m_style.trailingGap));
        }
    }
    // Resized before the offset is clamped, because maxOffset reads the strip's width from this
    // widget.
    m_viewport->setGeometry(0, 0, stripW, h);
    const double contentW = m_style.edgeInset + e.total() + endInset();
    // At least as wide as the strip, so that short right-to-left content still starts at the right
    // edge.
    m_content->resize(int(std::ceil(std::max<double>(contentW, stripW))), h);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < int(m_tabs.size()) && i < int(e.widths.size()); ++i) {
        const double x = m_style.edgeInset + e.starts[i];
        const double w = e.widths[i];
        // Mirrors the position: in content 500 wide, a tab at 16 with width 80 has its left edge
        // at 404.
        const double left = rtl ? m_content->width() - x - w : x;
        m_tabs[i]->setGeometry(QRectF(left, 0, w, h).toAlignedRect());
    }
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    updateMetrics();
    // Announced only after the geometry is in place; the strip's width may have changed too, so
    // the selected tab is centred again.
    if (changed) {
        emit overflowChanged(m_overflowing);
        reveal(true);
    }
}

void TabBar::setOffset(double offset)
{
    m_offset = std::clamp(std::isfinite(offset) ? offset : 0.0, 0.0, maxOffset());
    updateMetrics();
}

void TabBar::updateMetrics()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Offset 0 shows the leading end. Right to left with content 600 and strip 400, that is x =
    // -200, and offset 200 brings x to 0.
    const int x = int(std::lround(rtl ? -(m_content->width() - stripWidth()) + m_offset : -m_offset));
    m_content->move(x, 0);
    m_endFade = tabEndFade(maxOffset(), m_offset, m_style.fadeExtent);
    // The same formula seen from the other end: the distance left to the start is the offset
    // itself.
    m_startFade = tabEndFade(maxOffset(), maxOffset() - m_offset, m_style.fadeExtent);
    updateMask();
}

void TabBar::updateMask()
{
    // With nothing to fade the effect is removed, so the strip is painted directly.
    if ((m_endFade <= 0.0 && m_startFade <= 0.0) || stripWidth() <= 0) {
        if (m_mask) {
            m_viewport->setGraphicsEffect(nullptr); // deletes it
            m_mask = nullptr;
        }
        return;
    }
    if (!m_mask) {
        m_mask = new QGraphicsOpacityEffect(m_viewport);
        m_mask->setOpacity(1.0);
        m_viewport->setGraphicsEffect(m_mask);
    }
    // Up from 1 - start fade at the leading edge, opaque between the fades, then down to
    // 1 - end fade at the trailing edge.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = stripWidth();
    QLinearGradient g(rtl ? QPointF(w, 0) : QPointF(0, 0), rtl ? QPointF(0, 0) : QPointF(w, 0));
    // Capped at half so the two fades cannot cross: an extent of 20 on a strip of 30 would reach
    // 0.67 from each side.
    const double reach = std::min(0.5, m_style.fadeExtent / w);
    g.setColorAt(0.0, QColor(0, 0, 0, int(std::lround(255 * (1.0 - m_startFade)))));
    g.setColorAt(reach, QColor(0, 0, 0, 255));
    g.setColorAt(1.0 - reach, QColor(0, 0, 0, 255));
    g.setColorAt(1.0, QColor(0, 0, 0, int(std::lround(255 * (1.0 - m_endFade)))));
    m_mask->setOpacityMask(QBrush(g));
}

// Centres the selected tab, at once for a jump or when motion has no duration. A strip without
// width is skipped; showing or resizing the bar reveals again.
void TabBar::reveal(bool jump)
{
    if (m_selected < 0 || m_selected >= count() || stripWidth() <= 0)
        return;
    const std::optional<double> target = tabRevealOffset(extents(), m_selected, m_style.edgeInset, stripWidth(), maxOffset());
    if (!target)
        return;
    const Duration d = jump ? Duration(0) : BuildContextExtension::motionDuration(this, Duration(kTabReveal));
    if (d <= Duration(0)) {
        // A scroll still running would overwrite the jump on its next tick.
        m_scroll.stop();
        setOffset(*target);
        return;
    }
    // Starts from the current offset, so a new selection during a scroll continues from where the
    // strip is.
    m_scroll.start([this] { setOffset(m_scroll.value()); }, m_offset, *target, d, Curves::easeOutCubic());
}

void TabBar::setTrailing(QWidget* trailing)
{
    if (!replaceChild(m_trailing, trailing, m_overflowing))
        return;
    layoutStrip();
}

// Asks for room for all tabs with both insets. It reads the cached widths, and extents() calls
// updateGeometry when they change.
QSize TabBar::sizeHint() const
{
    const double content = m_style.edgeInset + m_extents.total() + m_style.edgeInset;
    return QSize(int(std::ceil(content)), int(m_style.height));
}

// No minimum width, so a layout may squeeze the bar and the tabs scroll instead.
QSize TabBar::minimumSizeHint() const
{
    return QSize(0, int(m_style.height));
}

void TabBar::showEvent(QShowEvent*)
{
    // Built before it stood under its theme and measurer: take the real scheme and widths now.
    for (int i = 0; i < count(); ++i)
        restyleTab(i, false);
    layoutStrip();
    reveal(true);
}

void TabBar::resizeEvent(QResizeEvent*)
{
    layoutStrip();
    reveal(true);
}

void TabBar::scopeChanged(const QByteArray& key)
{
    // The text style, scale or density may have changed the widths.
    layoutStrip();
    for (int i = 0; i < count(); ++i)
        restyleTab(i, false);
    KitWidget::scopeChanged(key);
}

void TabBar::wheelEvent(QWheelEvent* e)
{
    if (maxOffset() <= 0) {
        // Nothing to scroll, so the event is left for a parent.
        e->ignore();
        return;
    }
    // Either wheel axis scrolls the strip.
    const QPoint px = e->pixelDelta();
    const QPoint angle = e->angleDelta();
    double delta = 0.0;
    // Pixel deltas are used as they are; otherwise a standard wheel notch of 120 becomes 48
    // pixels.
    if (!px.isNull())
        delta = std::abs(px.x()) > std::abs(px.y()) ? px.x() : px.y();
    else
        delta = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 120.0 * 48.0;
    // Stops a running reveal, which would pull the strip back against the wheel.
    m_scroll.stop();
    setOffset(m_offset - delta);
    e->accept();
}

// Moves along the row from the card that has the key press. Left and Right follow the screen, so
// right to left Left goes to the next index. Other keys pass through to the card.
bool TabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* card = qobject_cast<PressSurface*>(watched);
    const auto it = std::find(m_tabs.begin(), m_tabs.end(), card);
    if (it == m_tabs.end())
        return false;
    const int i = int(it - m_tabs.begin());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int to = -1;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
        to = rtl ? i + 1 : i - 1;
        break;
    case Qt::Key_Right:
        to = rtl ? i - 1 : i + 1;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count() - 1;
        break;
    default:
        return false;
    }
    // A step past either end does not wrap, and the key is consumed so the card does not handle
    // it.
    if (to < 0 || to >= count())
        return true;
    // Focus and selection move together along the row.
    m_tabs[to]->setFocus(Qt::TabFocusReason);
    select(to);
    return true;
}

} // namespace vantor_ui
