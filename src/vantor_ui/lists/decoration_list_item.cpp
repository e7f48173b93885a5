/*
 * Builds a list row from a card that holds the content and a transparent overlay stacked on top
 * that draws the separator. Setters store their value and rebuild the card's options from all
 * stored fields, so metrics, shape, tap and error look are decided in one place. Press, focus and
 * keyboard-focus changes meet in one handler, which repaints this row's line and the line of the
 * row above, because a line depends on the rows on both its sides. Neighbours are found by
 * geometry in the widget tree at each lookup, so no row keeps a pointer to another.
 */
#include "vantor_ui/lists/decoration_list_item.h"

#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/lists/row_separator.h"
#include "vantor_ui/lists/sortable.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/press_machine.h"
#include "vantor_ui/runtime/assign.h"

#include <QEvent>
#include <QPainter>
#include <QAbstractScrollArea>
#include <QWindow>

#include <cmath>

namespace vantor_ui {

namespace {

// Bounds the climb in neighbour(), which also runs while painting, to this many parent levels.
constexpr int kNeighbourDepth = 32;

// Paints the item's separator over its card, never taking input.
class DecorationSeparatorOverlay final : public QWidget {
public:
    explicit DecorationSeparatorOverlay(DecorationListItem* item) : QWidget(item), m_item(item)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Decided at paint time from the current state of this row and the next, so a change
        // elsewhere only has to call update() on the overlay.
        if (!m_item->lineShown())
            return;
        QPainter p(this);
        const ColorScheme& s = Theme::of(m_item)->colorScheme();
        RowSeparator::paint(p, m_item->lineRect(), RowSeparator::colorOf(s.onSurface));
    }

private:
    DecorationListItem* m_item;
};

} // namespace

// The order matters: the overlay is created after the card so that it stacks above it, and
// rebuildCard() needs the states controller, the row and the card to exist. The attach() here is
// paired with the detach() in the destructor.
DecorationListItem::DecorationListItem(QWidget* parent)
    : KitWidget(parent), m_states(new WidgetStatesController(this)), m_row(new ListRow()), m_card(nullptr),
      m_line(nullptr)
{
    m_card = new Card({}, m_row, this);
    m_line = new DecorationSeparatorOverlay(this);
    rebuildCard();
    connect(m_states, &WidgetStatesController::changed, this, &DecorationListItem::highlightMaybeChanged);
    FocusMovedByKey::instance().attach();
    connect(&FocusMovedByKey::instance(), &FocusMovedByKey::changed, this,
            &DecorationListItem::highlightMaybeChanged);
}

DecorationListItem::DecorationListItem(const QString& title, const QString& subtitle, QWidget* parent)
    : DecorationListItem(parent)
{
    m_row->setTitleText(title);
    if (!subtitle.isEmpty())
        m_row->setSubtitleText(subtitle);
}

DecorationListItem::~DecorationListItem() { FocusMovedByKey::instance().detach(); }

void DecorationListItem::setOptions(Options options)
{
    // Options holds a std::function, which cannot be compared, so each call rebuilds. The
    // highlight is checked afterwards because hasError feeds it.
    m_options = std::move(options);
    rebuildCard();
    highlightMaybeChanged();
}

void DecorationListItem::setPosition(std::optional<ItemPosition> position)
{
    if (!assignIfChanged(m_position, position))
        return;
    rebuildCard();
    m_line->update();
}

void DecorationListItem::setDragCopy(std::optional<double> progress)
{
    if (!assignIfChanged(m_dragCopy, progress))
        return;
    rebuildCard();
    m_line->update();
}

void DecorationListItem::setSortIndex(int index)
{
    // Already wrapped by an earlier call: wrapping again would nest one slot in another.
    if (auto* slot = qobject_cast<SortableTrailing*>(m_row->trailing())) {
        slot->setIndex(index);
        return;
    }
    QWidget* trailing = m_row->trailing();
    if (trailing)
        trailing->setParent(nullptr);
    // The old pointer is no longer the row's: detach it before the slot is replaced.
    m_row->releaseTrailing();
    auto* slot = new SortableTrailing(trailing, index);
    // A slot made while sorting is on takes the current mode at once, without animation.
    slot->setSorting(m_sorting, false);
    m_row->setTrailing(slot);
}

void DecorationListItem::setSorting(bool sorting, bool animated)
{
    if (!assignIfChanged(m_sorting, sorting))
        return;
    // With no sortable slot yet the mode is just remembered in m_sorting, and setSortIndex()
    // passes it on when it makes the slot.
    if (auto* slot = qobject_cast<SortableTrailing*>(m_row->trailing()))
        slot->setSorting(sorting, animated);
    if (QWidget* leading = m_row->leading())
        leading->setAttribute(Qt::WA_TransparentForMouseEvents, sorting);
    rebuildCard();
}

void DecorationListItem::rebuildCard()
{
    // Starts from the row's present metrics so that the fields not set below keep their values.
    ListRowMetrics m = m_row->metrics();
    m.padding = m_options.padding.value_or(QMarginsF(16, 0, 16, 0));
    m.horizontalTitleGap = m_options.horizontalTitleGap.value_or(16.0);
    m.minVerticalPadding = m_options.minVerticalPadding.value_or(10.0);
    m.minHeight = 56.0;
    m.alignment = ListRowAlignment::center;
    m_row->setMetrics(m);

    Card::Options o;
    o.padding = QMarginsF();
    o.selected = m_options.selected;
    o.danger = m_options.hasError;
    o.statesController = m_states;
    if (!m_dragCopy)
        o.onPressed = m_options.onTap;
    AppRadius radius = listItemRadiusOf(m_position);
    // A drag copy ignores its place in the block: with a list item radius of 24, progress 0.5
    // rounds all corners by 12.
    if (m_dragCopy)
        radius = AppRadius::all(*m_dragCopy * kListItemRadius);
    o.shape = AppShape::of(radius);
    // While sorting the card keeps its enabled look without a tap of its own.
    if (m_sorting && !o.onPressed)
        o.onPressed = [] {};
    m_card->setOptions(std::move(o));
    // Padding and gaps can change the height for the same width, so the parent layout has to ask
    // again.
    updateGeometry();
}

bool DecorationListItem::separated() const { return isSeparatedAt(m_position, m_dragCopy.has_value()); }

bool DecorationListItem::highlighted() const
{
    return RowSeparator::isHighlighted(m_options.hasError, m_states->contains(WidgetState::pressed),
                                       m_states->contains(WidgetState::focused), FocusMovedByKey::instance().moved());
}

bool DecorationListItem::lineShown() const
{
    const DecorationListItem* next = nextRow();
    return RowSeparator::isDrawn(separated(), highlighted(), next && next->highlighted());
}

QRectF DecorationListItem::lineRect() const
{
    if (!lineShown())
        return {};
    const double dpr = devicePixelRatioF();
    // The row's bottom edge in window coordinates, needed to place the line on whole device pixels
    // wherever the row stands in the window.
    const double globalBottom = mapTo(window(), QPoint(0, height())).y();
    const TextDirection dir = layoutDirection() == Qt::RightToLeft ? TextDirection::rtl : TextDirection::ltr;
    const QPoint titleOrigin = m_row->title() ? m_row->title()->mapTo(this, QPoint(0, 0)) : QPoint();
    std::optional<double> start;
    if (m_row->title())
        start = dir == TextDirection::ltr ? titleOrigin.x() : titleOrigin.x() + m_row->title()->width();
    return RowSeparator::lineRect(size(), start, dir, globalBottom, dpr);
}

void DecorationListItem::highlightMaybeChanged()
{
    const bool h = highlighted();
    // Many state signals leave the result as it was, for example hovering; they stop here without
    // a repaint or a neighbour search.
    if (!assignIfChanged(m_highlighted, h))
        return;
    m_line->update();
    // The line above a highlighted row hides too.
    if (DecorationListItem* prev = previousRow())
        prev->m_line->update();
}

DecorationListItem* DecorationListItem::neighbour(bool next) const
{
    // Up to the widget that stands among siblings, then the sibling just below (or above) it,
    // then down to the row inside it.
    const QWidget* node = this;
    for (int depth = 0; depth < kNeighbourDepth && node && node->parentWidget(); ++depth) {
        const QWidget* parent = node->parentWidget();
        const QRect g = node->geometry();
        const QWidget* best = nullptr;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // isHidden() is true only for widgets hidden themselves, so siblings still count when
            // an ancestor is not shown yet.
            if (!w || w == node || w->isHidden())
                continue;
            const QRect h = w->geometry();
            if (h.width() <= 0 || h.height() <= 0)
                continue;
            // Siblings must touch exactly. QRect::bottom() is top + height - 1, so a row at y 0
            // with height 56 has bottom 55 and its next row must start at 56; a gap of one pixel
            // means no neighbour at this level.
            if (next ? h.top() == g.bottom() + 1 : h.bottom() + 1 == g.top()) {
                best = w;
                break;
            }
        }
        // The first touching sibling settles the search: if it holds no grouped row the result is
        // null, and the climb does not go on.
        if (best) {
            if (auto* row = qobject_cast<const DecorationListItem*>(best))
                return const_cast<DecorationListItem*>(row);
            return best->findChild<DecorationListItem*>();
        }
        node = parent;
        // Stops at the scroll area, so widgets outside the scrolled content are not taken for
        // neighbours.
        if (qobject_cast<const QAbstractScrollArea*>(node))
            break;
    }
    return nullptr;
}

DecorationListItem* DecorationListItem::within(QWidget* widget)
{
    if (auto* item = qobject_cast<DecorationListItem*>(widget))
        return item;
    if (!widget)
        return nullptr;
    QWidget* only = nullptr;
    for (QObject* o : widget->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        // A second child widget makes the wrapper ambiguous, so the answer is none. Children that
        // are not widgets, such as a layout, are not counted.
        if (only)
            return nullptr;
        only = w;
    }
    return qobject_cast<DecorationListItem*>(only);
}

DecorationListItem* DecorationListItem::nextRow() const { return neighbour(true); }
DecorationListItem* DecorationListItem::previousRow() const { return neighbour(false); }

int DecorationListItem::heightForWidth(int width) const { return m_row->heightForWidth(width); }

QSize DecorationListItem::sizeHint() const
{
    // Before the first layout the width may be tiny, and wrapped text would then give a far too
    // tall hint; 320 is the floor.
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

bool DecorationListItem::event(QEvent* e)
{
    // The card's content asked for another height: the layout above must hear of it.
    if (e->type() == QEvent::LayoutRequest && width() > 0 && heightForWidth(width()) != height())
        updateGeometry();
    return KitWidget::event(e);
}

void DecorationListItem::resizeEvent(QResizeEvent*)
{
    m_card->setGeometry(rect());
    m_line->setGeometry(rect());
    // Keeps the line above the card, whose fill covers the same rectangle.
    m_line->raise();
}

// The line's pixel snapping depends on the row's place in the window, so a move without a resize
// still needs a repaint.
void DecorationListItem::moveEvent(QMoveEvent*) { m_line->update(); }

void DecorationListItem::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    // The overlay reads its colour from the theme while painting, so a repaint is enough to pick
    // up a new scheme.
    m_line->update();
}

} // namespace vantor_ui
