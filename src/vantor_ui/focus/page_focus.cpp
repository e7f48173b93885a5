/*
 * Moves keyboard focus through a window by Tab in reading order and by arrows according to
 * geometry. A scope widget receives the keys its children leave unhandled and asks the traversal
 * policy for a target; the policy lists the focusable widgets, compares their global rectangles
 * and focuses the winner after scrolling it into view. Arrow moves try the current scope first and
 * then each usable scope around it. When nothing is found, the key goes on to the base class.
 */
#include "vantor_ui/focus/page_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

// Works in two lists: all candidates ahead, and those among them that also overlap the origin
// across the move. For a move down, a band candidate 5 below and 30 aside beats one 8 below and 0
// aside, since distance along is compared first. Stable sorting keeps the candidates' own order on
// a tie.
std::optional<std::size_t> nearestInDirection(const QRectF& o, const std::vector<QRectF>& candidates,
                                              TraversalDirection dir)
{
    const bool vertical = dir == TraversalDirection::up || dir == TraversalDirection::down;
    struct Scored {
        std::size_t index;
        double along;
        double across;
    };
    std::vector<Scored> ahead, inBand;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const QRectF& r = candidates[i];
        const QPointF c = r.center();
        bool isAhead = false;
        double along = 0;
        // Being ahead is judged by the centre, so a candidate may still overlap the origin's edge
        // and give a negative distance. With the origin's bottom at 10, a candidate from 8 to 20
        // has its centre at 14 and counts as ahead for down; its distance of -2 is raised to 0
        // below.
        switch (dir) {
        case TraversalDirection::up: isAhead = c.y() <= o.top(); along = o.top() - r.bottom(); break;
        case TraversalDirection::down: isAhead = c.y() >= o.bottom(); along = r.top() - o.bottom(); break;
        case TraversalDirection::right: isAhead = c.x() >= o.right(); along = r.left() - o.right(); break;
        case TraversalDirection::left: isAhead = c.x() <= o.left(); along = o.left() - r.right(); break;
        }
        if (!isAhead)
            continue;
        const double across = vertical ? std::abs(c.x() - o.center().x()) : std::abs(c.y() - o.center().y());
        const Scored s{i, std::max(0.0, along), across};
        ahead.push_back(s);
        const bool overlaps = vertical ? (r.right() > o.left() && r.left() < o.right())
                                       : (r.bottom() > o.top() && r.top() < o.bottom());
        if (overlaps)
            inBand.push_back(s);
    }
    if (!inBand.empty()) {
        std::stable_sort(inBand.begin(), inBand.end(), [](const Scored& a, const Scored& b) {
            return a.along != b.along ? a.along < b.along : a.across < b.across;
        });
        return inBand.front().index;
    }
    // Only left and right reach the fallback, where the order of the keys is swapped: the smallest
    // offset across wins, and distance along breaks ties.
    if (vertical || ahead.empty())
        return std::nullopt;
    std::stable_sort(ahead.begin(), ahead.end(), [](const Scored& a, const Scored& b) {
        return a.across != b.across ? a.across < b.across : a.along < b.along;
    });
    return ahead.front().index;
}

namespace {
QRectF globalRect(const QWidget* w)
{
    // Global coordinates make widgets with different parents comparable.
    return QRectF(w->mapToGlobal(QPoint(0, 0)), QSizeF(w->size()));
}

bool canTakeFocus(const QWidget* w)
{
    // Visibility is asked relative to the window, so a window not yet shown does not rule out its
    // widgets.
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w->window());
}

// Whether a widget lies in a part that traversal of searched may enter: no skipping scope on the
// way up before reaching searched.
bool uncovered(const QWidget* candidate, const QWidget* searched)
{
    for (const QWidget* w = candidate->parentWidget(); w; w = w->parentWidget()) {
        // This test comes before the skip test, so a skipping scope can still be searched when it
        // is itself the root. The candidate's own skip flag is not looked at either, as the walk
        // starts at its parent.
        if (w == searched)
            return true;
        if (auto* s = qobject_cast<const PageFocusScope*>(w); s && s->skipTraversal())
            return false;
    }
    return true;
}

// Scrolls every scroll area around the widget so it shows.
void scrollIntoView(QWidget* target)
{
    // Goes from the innermost area outwards, so nested areas are each scrolled.
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(target, 0, 0);
}

void focusTarget(QWidget* target)
{
    scrollIntoView(target);
    target->setFocus(Qt::OtherFocusReason);
}

// Focus moves inside the scope only.
bool moveWithin(PageFocusScope* scope, QWidget* current, TraversalDirection dir)
{
    std::vector<QWidget*> inside;
    std::vector<QRectF> rects;
    for (QWidget* w : PageTraversalPolicy::traversalDescendants(scope)) {
        // Widgets whose nearest scope is a nested one are left out here; they can still be reached
        // from an outer search.
        if (w == current || PageFocusScope::enclosing(w) != scope)
            continue;
        inside.push_back(w);
        rects.push_back(globalRect(w));
    }
    const auto best = nearestInDirection(globalRect(current), rects, dir);
    if (!best)
        return false;
    focusTarget(inside[*best]);
    return true;
}
} // namespace

PageFocusScope::PageFocusScope(QWidget* parent) : QWidget(parent) {}

PageFocusScope* PageFocusScope::enclosing(const QWidget* widget)
{
    // The search starts at the parent, so a scope passed in yields the next one outwards, not
    // itself. The outward loop in inDirection relies on this to advance.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* s = qobject_cast<PageFocusScope*>(w))
            return s;
    return nullptr;
}

bool PageFocusScope::focusNextPrevChild(bool next)
{
    // Tab requests climb from the focused child through its parents to this override. At either
    // end of the window there is no target, and the base class decides what happens.
    if (QWidget* target = PageTraversalPolicy::nextInReadingOrder(QApplication::focusWidget(), next)) {
        focusTarget(target);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void PageFocusScope::keyPressEvent(QKeyEvent* e)
{
    std::optional<TraversalDirection> dir;
    switch (e->key()) {
    case Qt::Key_Up: dir = TraversalDirection::up; break;
    case Qt::Key_Down: dir = TraversalDirection::down; break;
    case Qt::Key_Left: dir = TraversalDirection::left; break;
    case Qt::Key_Right: dir = TraversalDirection::right; break;
    default: break;
    }
    QWidget* focus = QApplication::focusWidget();
    // Returning after a successful move leaves the event accepted, so no outer scope handles the
    // same key again. Otherwise the base class ignores it and it travels on to the parent.
    if (dir && e->modifiers() == Qt::NoModifier && focus && isAncestorOf(focus)) {
        if (PageTraversalPolicy::inDirection(focus, *dir))
            return;
    }
    QWidget::keyPressEvent(e);
}

std::vector<QWidget*> PageTraversalPolicy::traversalDescendants(QWidget* root)
{
    std::vector<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (canTakeFocus(w) && uncovered(w, root))
            out.push_back(w);
    // Sorted by top edge, then by left edge, with no tolerance: a widget at x 50, y 10 comes
    // before one at x 10, y 11.
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapToGlobal(QPoint(0, 0)), pb = b->mapToGlobal(QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

QWidget* PageTraversalPolicy::nextInReadingOrder(QWidget* current, bool forward)
{
    if (!current)
        return nullptr;
    const auto order = traversalDescendants(current->window());
    const auto it = std::find(order.begin(), order.end(), current);
    // The current widget may be missing from the list, for instance when it takes focus by click
    // only. Traversal then enters at the first widget, or at the last when going backwards.
    if (it == order.end())
        return order.empty() ? nullptr : (forward ? order.front() : order.back());
    if (forward)
        return std::next(it) == order.end() ? nullptr : *std::next(it);
    return it == order.begin() ? nullptr : *std::prev(it);
}

bool PageTraversalPolicy::inDirection(QWidget* current, TraversalDirection dir)
{
    if (!current)
        return false;
    // A focused scope acts as its own starting scope, so an arrow can move from it to the widgets
    // inside.
    PageFocusScope* scope = qobject_cast<PageFocusScope*>(current);
    if (!scope)
        scope = PageFocusScope::enclosing(current);
    if (!scope) {
        // No page scope: the plain search over the window.
        std::vector<QWidget*> all;
        std::vector<QRectF> rects;
        for (QWidget* w : traversalDescendants(current->window()))
            if (w != current) {
                all.push_back(w);
                rects.push_back(globalRect(w));
            }
        const auto best = nearestInDirection(globalRect(current), rects, dir);
        if (best)
            focusTarget(all[*best]);
        return best.has_value();
    }
    if (moveWithin(scope, current, dir))
        return true;
    const QRectF origin = globalRect(current);
    // Outwards through the enclosing scopes; the window is the root and is never searched.
    for (PageFocusScope* s = PageFocusScope::enclosing(scope); s; s = PageFocusScope::enclosing(s)) {
        // A disabled or hidden scope is passed over, but the walk goes on to the scopes around it.
        if (!s->isEnabled() || !s->isVisibleTo(s->window()))
            continue;
        std::vector<QWidget*> kept;
        std::vector<QRectF> rects;
        for (QWidget* w : traversalDescendants(s)) {
            // The starting scope, its contents and the widgets around it are no targets, since the
            // move has to leave that scope. The origin stays the focused widget's rectangle at
            // each level.
            if (w == scope || scope->isAncestorOf(w) || w->isAncestorOf(scope))
                continue;
            kept.push_back(w);
            rects.push_back(globalRect(w));
        }
        if (const auto best = nearestInDirection(origin, rects, dir)) {
            focusTarget(kept[*best]);
            return true;
        }
    }
    return false;
}

} // namespace vantor_ui
