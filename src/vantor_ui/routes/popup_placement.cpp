/*
 * Works out how large a popup may be and where its top-left corner goes, for popups anchored to a
 * rectangle or to a text caret. Limits come from maxChildSize; childOffset then takes the child's
 * actual size, picks a starting corner and clamps it into the box. A pin is the state carried
 * between layouts: an unpinned pass writes it after clamping, and later passes with the same box
 * and inputs read it back, so a popup whose width changes keeps its right edge.
 */
#include "vantor_ui/routes/popup_placement.h"

#include <algorithm>

namespace vantor_ui {

void PopupPin::hold(const PopupLayoutDelegate& d, QSizeF box, QPointF topRight)
{
    m_anchor = d.anchor();
    m_insets = d.viewInsets();
    m_placement = static_cast<int>(d.placement());
    m_avoid = d.avoid();
    m_box = box;
    m_topRight = topRight;
    m_held = true;
}

std::optional<QPointF> PopupPin::topRightFor(const PopupLayoutDelegate& d, QSizeF box) const
{
    if (!m_held || m_box != box)
        return std::nullopt;
    if (m_anchor != d.anchor() || m_insets != d.viewInsets() || m_placement != static_cast<int>(d.placement()) ||
        m_avoid != d.avoid())
        return std::nullopt;
    return m_topRight;
}

PopupLayoutDelegate::PopupLayoutDelegate(QRectF anchor, QMarginsF viewInsets, PopupPlacement placement,
                                         std::optional<QRectF> avoid, PopupPin* pin)
    : m_anchor(anchor), m_insets(viewInsets), m_placement(placement), m_avoid(avoid), m_pin(pin)
{
}

QMarginsF PopupLayoutDelegate::margins() const
{
    return m_insets + QMarginsF(16, 16, 16, 16);
}

bool PopupLayoutDelegate::placesLike(const PopupLayoutDelegate& o) const
{
    return m_anchor == o.m_anchor && m_insets == o.m_insets && m_placement == o.m_placement && m_avoid == o.m_avoid;
}

QSizeF PopupLayoutDelegate::maxChildSize(QSizeF box) const
{
    const QMarginsF m = margins();
    // A box smaller than its margins gives 0, not a negative size: width 20 with no insets leaves
    // 20 - 32 = -12, so 0.
    return QSizeF(std::max(0.0, box.width() - (m.left() + m.right())), std::max(0.0, box.height() - (m.top() + m.bottom())));
}

QPointF PopupLayoutDelegate::childOffset(QSizeF box, QSizeF child) const
{
    const QMarginsF m = margins();
    const double w = child.width();
    const double h = child.height();
    const double bottomLimit = box.height() - m.bottom() - h;
    const QRectF& a = m_anchor;
    double x = 0;
    double y = 0;
    bool pinned = false;
    if (m_pin) {
        if (auto corner = m_pin->topRightFor(*this, box)) {
            // The left edge follows from the held right edge: with the corner at x 300, a child
            // growing from 100 to 120 wide moves from x 200 to 180.
            x = corner->x() - w;
            y = corner->y();
            pinned = true;
        }
    }
    if (!pinned) {
        switch (m_placement) {
        case PopupPlacement::overAnchorEnd:
            x = a.right() - w;
            y = a.top() - 8;
            break;
        case PopupPlacement::overAnchorStart:
            x = a.left();
            y = a.top() - 8;
            break;
        case PopupPlacement::belowPoint: {
            x = a.left();
            bool placed = false;
            if (m_avoid) {
                const QRectF& v = *m_avoid;
                // Above the avoided area is tried first. With its top at 200 and a top margin of
                // 16, a child 100 high fits at y 92; one 180 high would start at 12, so below is
                // tried next.
                if (v.top() - 8 - h >= m.top()) {
                    y = v.top() - 8 - h;
                    placed = true;
                } else if (v.bottom() + 8 <= bottomLimit) {
                    y = v.bottom() + 8;
                    placed = true;
                }
            }
            // Reached without an avoided area or when neither side of it has room. If the anchor
            // has no room either, y starts below it and the final clamp pulls the popup up.
            if (!placed) {
                if (a.bottom() <= bottomLimit)
                    y = a.bottom();
                else if (a.top() - h >= m.top())
                    y = a.top() - h;
                else
                    y = a.bottom();
            }
            break;
        }
        }
    }
    double minTop = m.top();
    // The anchor-covering placements may enter the 16 margin but not the inset: an anchor top of
    // 10 without insets gives y 2, and minTop becomes 2 rather than 16.
    if (m_placement != PopupPlacement::belowPoint)
        minTop = std::max(m_insets.top(), std::min(m.top(), y));
    // std::clamp requires low <= high, so the upper bound is raised to the lower one when the
    // child is too big; the left and top edges then win.
    x = std::clamp(x, m.left(), std::max(m.left(), box.width() - m.right() - w));
    y = std::clamp(y, minTop, std::max(minTop, bottomLimit));
    // Held only after clamping, so later passes start from the corner actually used.
    if (!pinned && m_pin)
        m_pin->hold(*this, box, QPointF(x + w, y));
    return QPointF(x, y);
}

QSizeF CaretPopupLayout::maxChildSize(QSizeF box) const
{
    const QRectF& c = m_caret;
    const QMarginsF& i = m_insets;
    const double below = box.height() - i.bottom() - 8 - (c.bottom() + 4);
    const double above = c.top() - 4 - (i.top() + 8);
    // The roomier side sets the height, up to 400. In a box 600 high without insets, a caret from
    // 300 to 320 has 268 below and 288 above, giving 288.
    const double h = std::clamp(std::max(below, above), 0.0, 400.0);
    const double w = std::min(std::max(0.0, box.width() - (i.left() + i.right()) - 16), 400.0);
    return QSizeF(w, h);
}

QPointF CaretPopupLayout::childOffset(QSizeF box, QSizeF child) const
{
    const QRectF& c = m_caret;
    const QMarginsF& i = m_insets;
    const double topLimit = i.top() + 8;
    const double bottom = box.height() - i.bottom() - 8;
    const double below = bottom - (c.bottom() + 4);
    double y = c.bottom() + 4;
    // Flips only if the child does not fit below and above has more room. With 268 below and 288
    // above, a child 280 high goes to 300 - 4 - 280 = 16.
    if (child.height() > below && below < c.top() - 4 - topLimit)
        y = c.top() - 4 - child.height();
    const double x = std::clamp(c.left(), i.left() + 8, std::max(i.left() + 8, box.width() - i.right() - 8 - child.width()));
    y = std::clamp(y, topLimit, std::max(topLimit, bottom - child.height()));
    return QPointF(x, y);
}

} // namespace vantor_ui
