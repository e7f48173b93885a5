/*
 * Lays out, scrolls and paints a row of tabs, and turns pointer and wheel input into scrolling or
 * a callback. The scroll range, hit testing, painting and fade all derive from the measured tab
 * extents and the strip width. The offset changes through setStripOffset, which clamps it to the
 * current range, so stale extents have to be dropped before it runs. A click or a menu choice is
 * just reported through m_onSelect; the highlight moves when setSelected is called, which also
 * scrolls that tab towards the middle.
 */
#include "views/proxies/group_tabs.h"

#include "l10n/app_localizations.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/surfaces/tooltip.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kolven::views::proxies {

using namespace std::chrono_literals;

// Widths 64, 100 and 64 give starts 0, 72 and 180. No widths give no starts, which total() relies
// on to return 0.
std::vector<double> tabStartsOf(const std::vector<double>& widths)
{
    std::vector<double> starts;
    starts.reserve(widths.size());
    double at = 0;
    for (double w : widths) {
        starts.push_back(at);
        at += w + GroupTabs::kGap;
    }
    return starts;
}

// With widths 64, 100, 64 and a viewport of 200, tab 1 has its middle at 72 + 16 + 50 = 138, so
// the strip scrolls to 38. Tabs near either end cannot be centred and stop at the clamp. An index
// without a tab yields 0, the start of the strip.
double revealOffsetOf(const TabExtents& e, int i, double viewport, double maxOffset)
{
    if (i < 0 || i >= int(e.widths.size()))
        return 0;
    const double target = e.starts[std::size_t(i)] + GroupTabs::kEdge + e.widths[std::size_t(i)] / 2 - viewport / 2;
    return std::clamp(target, 0.0, std::max(0.0, maxOffset));
}

// With 12 pixels left to scroll the result is 0.5; from 24 upwards it stays 1, and at the end it
// is 0.
double endFadeOf(double maxExtent, double offset)
{
    return std::clamp(std::max(0.0, maxExtent - offset) / 24, 0.0, 1.0);
}

GroupTabs::GroupTabs(QWidget* parent) : KitWidget(parent), m_label({}, 1, 1024)
{
    // Without tracking, move events arrive only while a button is held, and hover would not show.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(36);
}

QSize GroupTabs::sizeHint() const
{
    return {320, 36};
}

void GroupTabs::setGroups(QStringList names)
{
    if (names == m_names)
        return;
    m_names = std::move(names);
    // The old widths go first, because setStripOffset below reads the new scroll range through
    // extents(). The selection is kept by index, not by name, and falls back to the last tab when
    // the list gets shorter, or to 0 when it is empty.
    m_extents.reset();
    m_selected = std::clamp(m_selected, 0, std::max(0, int(m_names.size()) - 1));
    setStripOffset(m_offset);
    update();
}

// Returns the cached widths, measuring them on first use. The empty result given before a scope
// exists is not stored, so a later call can still measure.
const TabExtents& GroupTabs::extents()
{
    // Tabs are measured where the strip stands: until then it has none (it measures when shown).
    if (!m_extents && !vantor_ui::MeasureScope::ScopeType::nearestOf(this)) {
        static const TabExtents none;
        return none;
    }
    if (!m_extents) {
        auto measure = vantor_ui::MeasureScope::of(this, false);
        m_label.setFont(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::subheadline, this, true).toFont(measure->textScale()));
        TabExtents e;
        // The 32 is 16 of padding on each side, which paintEvent takes off again to get the
        // label's room. Rounding up keeps that room from falling just short of the text.
        for (const QString& name : m_names)
            e.widths.push_back(std::max(64.0, std::ceil(m_label.get(name, 1e5).size.width()) + 32));
        e.starts = tabStartsOf(e.widths);
        m_extents = std::move(e);
    }
    return *m_extents;
}

double GroupTabs::stripWidth()
{
    // The more button takes the end while the tabs overflow.
    const double full = width();
    const double content = extents().total() + 2 * kEdge;
    // At a width of 320 an overflowing strip is 260 wide: the button spans 268 to 304, with 8
    // before it and 16 after it.
    return content > full ? std::max(0.0, full - kMoreButton - 8 - 16) : full;
}

bool GroupTabs::overflowing()
{
    return extents().total() + 2 * kEdge > width();
}

// Tabs totalling 400 in a widget 320 wide give 16 + 400 - 260 = 156. The end inset counts only
// when everything fits, and then the result is 0.
double GroupTabs::maxStripOffset()
{
    const double endInset = overflowing() ? 0 : kEdge;
    return std::max(0.0, kEdge + extents().total() + endInset - stripWidth());
}

double GroupTabs::endFade()
{
    return endFadeOf(maxStripOffset(), m_offset);
}

QRectF GroupTabs::moreRect()
{
    return QRectF(width() - 16 - kMoreButton, (height() - kMoreButton) / 2, kMoreButton, kMoreButton);
}

void GroupTabs::setStripOffset(double offset)
{
    // Callers pass raw positions and rely on this clamp, also to pull the offset back in after the
    // range has shrunk.
    const double clamped = std::clamp(offset, 0.0, maxStripOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    update();
}

void GroupTabs::reveal(bool jump)
{
    const double target = revealOffsetOf(extents(), m_selected, stripWidth(), maxStripOffset());
    if (jump) {
        // A glide still running would overwrite the offset on its next step.
        m_glide.stop();
        setStripOffset(target);
        return;
    }
    // Starts from the current offset, so a new selection during a glide continues from where the
    // strip stands. Each step passes through the clamp.
    m_glide.start([this] { setStripOffset(m_glide.value()); }, m_offset, target, 300ms, vantor_ui::Curves::easeOutCubic());
}

void GroupTabs::setSelected(int index, bool jump)
{
    // A jump to the tab already selected still goes through, which brings it back into view after
    // manual scrolling.
    if (index == m_selected && !jump)
        return;
    m_selected = index;
    update();
    reveal(jump);
}

std::optional<int> GroupTabs::tabAt(const QPointF& pos)
{
    // Tabs scrolled past the strip's end lie beneath the more button and must not react there. The
    // gaps between tabs belong to no tab either.
    if (pos.x() > stripWidth())
        return std::nullopt;
    const TabExtents& e = extents();
    const double x = pos.x() + m_offset - kEdge;
    for (std::size_t i = 0; i < e.widths.size(); ++i)
        if (x >= e.starts[i] && x < e.starts[i] + e.widths[i])
            return int(i);
    return std::nullopt;
}

void GroupTabs::paintEvent(QPaintEvent*)
{
    const vantor_ui::ColorScheme s = scheme();
    const TabExtents& e = extents();
    const double strip = stripWidth();
    // Tabs go into a separate transparent layer because the fade multiplies the alpha of what is
    // already painted; done straight on the widget, it would also erase the background. The layer
    // is sized in device pixels to stay sharp on scaled screens.
    QImage layer(QSize(int(std::ceil(strip * devicePixelRatioF())), int(std::ceil(height() * devicePixelRatioF()))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        const vantor_ui::Color rest = vantor_ui::colorOf(vantor_ui::SurfaceScope::raisedOf(this), s);
        for (std::size_t i = 0; i < e.widths.size(); ++i) {
            const QRectF r(kEdge + e.starts[i] - m_offset, 0, e.widths[i], height());
            if (r.right() < 0 || r.left() > strip)
                continue;
            const bool selected = int(i) == m_selected;
            vantor_ui::Color fill = selected ? s.primary : rest;
            // The stronger pressed tint needs hover as well, so it disappears while the pointer is
            // dragged off the tab.
            if (m_hover == int(i))
                fill = vantor_ui::Color::lerp(fill, selected ? s.onPrimary : s.onSurface, m_press == int(i) ? 0.12 : 0.05);
            vantor_ui::AppShape::all(1000).fill(p, r, fill.toQColor());
            p.setPen((selected ? s.onPrimary : s.onSurfaceVariant).toQColor());
            const auto& t = m_label.get(m_names[qsizetype(i)], r.width() - 32);
            t.draw(p, QPointF(r.left() + 16, (height() - t.size.height()) / 2));
        }
        if (overflowing()) {
            // Fade the last 24 pixels while tabs stay hidden past the end.
            const double fade = endFade();
            QLinearGradient g(0, 0, strip, 0);
            g.setColorAt(0, Qt::black);
            g.setColorAt(std::max(0.0, 1 - 24 / std::max(1.0, strip)), Qt::black);
            g.setColorAt(1, QColor(0, 0, 0, int(255 * (1 - fade))));
            // DestinationIn keeps the tabs' colours and scales their alpha by the gradient's, so
            // black serves purely as a mask. At the end of the scroll range the last stop is
            // opaque and nothing fades.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(0, 0, strip, height()), g);
        }
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), layer);
    if (overflowing()) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF more = moreRect();
        vantor_ui::Color fill = vantor_ui::colorOf(vantor_ui::SurfaceScope::raisedOf(this), s);
        if (m_moreHover)
            fill = vantor_ui::Color::lerp(fill, s.onSurface, 0.05);
        vantor_ui::AppShape::all(more.height() / 2).fill(p, more, fill.toQColor());
        vantor_ui::paintGlyph(p, vantor_ui::Glyphs::chevronDown(),
                              QRectF(more.center() - QPointF(10, 10), QSizeF(20, 20)), s.onSurface, 0.0);
    }
}

void GroupTabs::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    setStripOffset(m_offset);
    // A new width changes both the strip and its range, so the selected tab is centred again and
    // any manual scroll position is given up.
    reveal(true);
}

void GroupTabs::showEvent(QShowEvent* e)
{
    KitWidget::showEvent(e);
    setStripOffset(m_offset);
    // Before a scope existed the extents were empty and the offset had no range, so an earlier
    // reveal could not take effect and is repeated here.
    reveal(true);
}

void GroupTabs::scopeChanged(const QByteArray& key)
{
    // Label widths depend on the text style and scale found through the scopes, so they are
    // measured again on next use.
    m_extents.reset();
    KitWidget::scopeChanged(key);
}

void GroupTabs::wheelEvent(QWheelEvent* e)
{
    // Touchpads usually report pixels; otherwise a standard wheel notch of 120 becomes 60 pixels.
    // Sideways movement wins over vertical, so a plain wheel scrolls the strip too.
    const QPoint d = e->pixelDelta().isNull() ? e->angleDelta() / 2 : e->pixelDelta();
    m_glide.stop();
    setStripOffset(m_offset - (d.x() != 0 ? d.x() : d.y()));
    e->accept();
}

void GroupTabs::mousePressEvent(QMouseEvent* e)
{
    m_press = tabAt(e->position());
    update();
}

void GroupTabs::mouseReleaseEvent(QMouseEvent* e)
{
    if (overflowing() && moreRect().contains(e->position())) {
        openMore();
        return;
    }
    const auto at = tabAt(e->position());
    const auto pressed = std::exchange(m_press, std::nullopt);
    update();
    // Press and release must hit the same tab. The test on at is needed because two empty
    // optionals compare equal, which would pass a click in a gap.
    if (at && at == pressed && m_onSelect)
        m_onSelect(*at);
}

void GroupTabs::mouseMoveEvent(QMouseEvent* e)
{
    const auto at = tabAt(e->position());
    const bool more = overflowing() && moreRect().contains(e->position());
    if (at != m_hover || more != m_moreHover) {
        m_hover = at;
        m_moreHover = more;
        update();
    }
    setCursor(at || more ? Qt::PointingHandCursor : Qt::ArrowCursor);
    vantor_ui::Tooltip::showPart(this, more ? l10n::AppLocalizations().proxyGroup() : QString(), e->position());
}

void GroupTabs::leaveEvent(QEvent* e)
{
    KitWidget::leaveEvent(e);
    vantor_ui::Tooltip::showPart(this, QString());
    m_hover.reset();
    m_moreHover = false;
    update();
}

void GroupTabs::openMore()
{
    std::vector<vantor_ui::PopupMenuItemRef> items;
    for (int i = 0; i < int(m_names.size()); ++i) {
        vantor_ui::PopupMenuItem item;
        item.label = m_names[i];
        item.checked = i == m_selected;
        // The index is captured by value, while the callback is looked up when the item is
        // pressed.
        item.onPressed = [this, i] {
            if (m_onSelect)
                m_onSelect(i);
        };
        items.push_back(vantor_ui::PopupMenuItem::make(std::move(item)));
    }
    const QRectF more = moreRect();
    vantor_ui::showPopupMenuAt(this, more.bottomRight(), std::move(items), more);
}

} // namespace kolven::views::proxies
