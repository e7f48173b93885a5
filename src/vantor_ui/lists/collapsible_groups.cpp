/*
 * Flattens foldable groups into the items of a VirtualList and draws the fold between closed and
 * open. Changes to groups or open keys go through rebuild, which derives m_items from m_groups,
 * m_open and m_motion; measuring, painting and activation then look items up by index. While a key
 * is in m_motion, one unfolding item stands in for all the rows of its group, with a height and
 * look that follow openness. When the motion ends, settle removes the key and the rows return or
 * disappear.
 */
#include "vantor_ui/lists/collapsible_groups.h"

#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/elision.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace UnfoldMotion {

// How far the middle of row j lies from the middle of v visible rows, as a share of half the view
// and at most 1. With v = 4, row 1 gives |2 - 1 - 0.5| / 2 = 0.25 and row 0 gives 0.75. No visible
// rows gives 1, which also avoids dividing by zero.
double centreDistance(int j, double v)
{
    if (v <= 0)
        return 1.0;
    return std::min(1.0, std::abs(v / 2 - j - 0.5) / (v / 2));
}

// Each row fades over half of the motion, and starts later the farther it is from the centre. At a
// distance of 0.25 the fade runs from 0.125 to 0.625, so a = 0.375 gives an opacity of 0.5. The
// span is 0.5 for any row, so the division is never by zero.
double opacityAt(int j, double v, double a)
{
    const double c = centreDistance(j, v);
    const double begin = 0.5 * c;
    const double end = 0.5 + 0.5 * c;
    return std::clamp((a - begin) / (end - begin), 0.0, 1.0);
}

// The offset is in row heights. At a = 0 it puts each row, if all are equally high, half a row
// above the top of the body, and the rows fan out to their places from there: row 2 at a = 0.2 is
// 2.5 * 0.8 = 2 rows too high.
double slideAt(int j, double a) { return (-j - 0.5) * (1.0 - a); }

int unfoldingRows(int count, double viewHeight)
{
    // Limits the work for long groups to about one screenful: a view 480 high gives at most 10 + 1
    // = 11 rows.
    return std::min(count, static_cast<int>(std::floor(viewHeight / 48.0)) + 1);
}

} // namespace UnfoldMotion

namespace {
constexpr double kHeaderOuterTop = 12.0;
constexpr double kHeaderOuterSide = 8.0;
constexpr double kHeaderInner = 8.0;
constexpr double kChevron = 20.0;
} // namespace

CollapsibleGroupsDelegate::CollapsibleGroupsDelegate(VirtualList* list, double estimatedExtent)
    : m_list(list), m_estimate(estimatedExtent), m_title({}, 1), m_trailing({}, 1)
{
    // Made before its list stands under the kit's measurer, it is refreshed by the list's owner
    // once placed.
    if (MeasureScope::ScopeType::nearestOf(m_list))
        refresh();
}

CollapsibleGroupsDelegate::~CollapsibleGroupsDelegate()
{
    // The tick callbacks capture this, so none may run once the delegate is gone.
    for (auto& m : m_motion)
        m->value.stop();
}

void CollapsibleGroupsDelegate::refresh()
{
    const double scale = MeasureScope::of(m_list, false)->textScale();
    const TextStyle title = textStyleOf(AppTextStyle::headline, m_list);
    const TextStyle trailing = toTabular(textStyleOf(AppTextStyle::caption1, m_list));
    m_title.setStyle(title, scale);
    m_trailing.setStyle(trailing, scale);
}

void CollapsibleGroupsDelegate::setGroups(std::vector<CollapsibleGroup> groups)
{
    m_groups = std::move(groups);
    rebuild();
}

void CollapsibleGroupsDelegate::setCollapsible(bool collapsible)
{
    if (collapsible == m_collapsible)
        return;
    // The moves are collected before m_collapsible changes, because isOpen reads it. Only groups
    // missing from m_open move, since the others are open in both modes.
    std::vector<std::pair<QString, bool>> moves;
    for (const auto& g : m_groups) {
        const bool before = isOpen(g.key);
        const bool after = !collapsible || m_open.contains(g.key);
        if (before != after)
            moves.emplace_back(g.key, after);
    }
    m_collapsible = collapsible;
    for (const auto& [key, open] : moves)
        move(key, open);
    rebuild();
}

// setCollapsible leaves m_open alone, so earlier choices apply again when collapsing is turned
// back on.
bool CollapsibleGroupsDelegate::isOpen(const QString& key) const { return !m_collapsible || m_open.contains(key); }

double CollapsibleGroupsDelegate::openness(const QString& key) const
{
    // During a motion isOpen already tells the target, so the running value has to be looked up
    // first.
    if (auto it = m_motion.constFind(key); it != m_motion.constEnd()) {
        const double v = (*it)->value.value();
        return (*it)->opening ? Curves::easeOutCubic()->transform(v) : Curves::easeInCubic()->transform(v);
    }
    return isOpen(key) ? 1.0 : 0.0;
}

void CollapsibleGroupsDelegate::toggle(int group)
{
    if (!m_collapsible || group < 0 || group >= static_cast<int>(m_groups.size()))
        return;
    const QString key = m_groups[group].key;
    const bool open = !m_open.contains(key);
    if (open)
        m_open.insert(key);
    else
        m_open.remove(key);
    // The motion must exist before rebuild, or the group would jump straight to its final rows
    // instead of getting an unfolding item.
    move(key, open);
    rebuild();
    openChanged();
}

// The key need not belong to a group yet: it is kept in m_open and applies once a group with that
// key is set.
void CollapsibleGroupsDelegate::setOpen(const QString& key, bool open, bool animated)
{
    if (open == m_open.contains(key))
        return;
    if (open)
        m_open.insert(key);
    else
        m_open.remove(key);
    if (animated && m_collapsible)
        move(key, open);
    rebuild();
    openChanged();
}

// Groups without rows do not count, as opening them shows nothing.
bool CollapsibleGroupsDelegate::anyOpen() const
{
    return std::any_of(m_groups.begin(), m_groups.end(),
                       [this](const CollapsibleGroup& g) { return g.count > 0 && isOpen(g.key); });
}

void CollapsibleGroupsDelegate::move(const QString& key, bool open)
{
    auto& motion = m_motion[key];
    if (!motion) {
        motion = std::make_shared<Motion>();
        // A new motion starts from the state the group is leaving, and the start without duration
        // makes value() below return it.
        motion->raw = open ? 0.0 : 1.0;
        motion->value.start({}, motion->raw, motion->raw, Duration::zero());
    }
    motion->opening = open;
    const double from = motion->value.value();
    const double to = open ? 1.0 : 0.0;
    // A running fold turns around from where it is.
    const Duration d(static_cast<Duration::rep>(UnfoldMotion::kDuration.count() * std::abs(to - from)));
    // The callback is held by the animation inside the Motion, so a shared pointer here would make
    // the Motion keep itself alive.
    std::weak_ptr<Motion> weak = motion;
    motion->value.start(
        [this, key, weak] {
            auto m = weak.lock();
            if (!m)
                return;
            if (!m->value.animating()) {
                settle(key);
                return;
            }
            // The group is looked up by key on each tick, because setGroups may have moved or
            // removed it since the motion began.
            for (int g = 0; g < static_cast<int>(m_groups.size()); ++g) {
                if (m_groups[g].key != key)
                    continue;
                // The body's height follows the fold; the header's chevron turns with it.
                if (const int index = itemIndexOf(Item::Type::unfolding, g); index >= 0)
                    m_list->rowsChanged(index, 1);
                m_list->viewport()->update();
            }
        },
        from, to, d);
}

void CollapsibleGroupsDelegate::settle(const QString& key)
{
    if (!m_motion.contains(key))
        return;
    // Removed after this callback returns: the animation is still on the stack.
    auto motion = m_motion.take(key);
    // With the key out of m_motion, an open group gets its rows back and a closed one keeps just
    // its header.
    rebuild();
    // The empty call exists only to hold the last reference until the event loop runs it.
    QMetaObject::invokeMethod(m_list, [motion] {}, Qt::QueuedConnection);
}

// Gives -1 when there is no such item, as for an empty group in motion, which has a header but no
// unfolding item.
int CollapsibleGroupsDelegate::itemIndexOf(Item::Type type, int group) const
{
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        if (m_items[i].type == type && m_items[i].group == group)
            return i;
    return -1;
}

// An open group of 2 rows, a closed one and a moving one of 5 rows give header, row, row, header,
// header, unfolding. The list is told last, when the keys it can ask for match the new items.
// Indexes from before a rebuild are no longer valid.
void CollapsibleGroupsDelegate::rebuild()
{
    m_items.clear();
    for (int g = 0; g < static_cast<int>(m_groups.size()); ++g) {
        const CollapsibleGroup& group = m_groups[g];
        m_items.push_back({Item::Type::header, g, 0});
        if (m_motion.contains(group.key)) {
            if (group.count > 0)
                m_items.push_back({Item::Type::unfolding, g, 0});
        } else if (isOpen(group.key)) {
            for (int r = 0; r < group.count; ++r)
                m_items.push_back({Item::Type::row, g, r});
        }
    }
    m_list->applyKeys();
}

// Rows are identified by their place, as in "a/3" for row 3 of group "a", so a row inserted in
// front shifts the keys of those after it.
RowKey CollapsibleGroupsDelegate::rowKey(int group, int row) const
{
    return m_groups[group].key + QLatin1Char('/') + QString::number(row);
}

double CollapsibleGroupsDelegate::measureRow(int, int, double, ItemPosition) { return m_estimate; }
void CollapsibleGroupsDelegate::paintRow(QPainter&, int, int, const QRectF&, ItemPosition, const RowPaintContext&) {}
void CollapsibleGroupsDelegate::activateRow(int, int) {}

RowKey CollapsibleGroupsDelegate::keyOf(int index) const
{
    const Item& it = m_items[index];
    switch (it.type) {
    case Item::Type::header:
        // The prefixes keep the header and the unfolding body of one group apart.
        return QStringLiteral("group:") + m_groups[it.group].key;
    case Item::Type::unfolding:
        return QStringLiteral("unfolding:") + m_groups[it.group].key;
    case Item::Type::row:
        break;
    }
    return rowKey(it.group, it.row);
}

double CollapsibleGroupsDelegate::headerHeight() const
{
    return foldHeaderHeight(m_title.lineHeight());
}

double CollapsibleGroupsDelegate::estimateExtent(std::optional<int> index, double) const
{
    if (!index)
        return 0.0;
    const Item& it = m_items[*index];
    if (it.type == Item::Type::header)
        return headerHeight();
    if (it.type == Item::Type::unfolding)
        return 0.0;
    return m_estimate;
}

double CollapsibleGroupsDelegate::measure(int index, double width)
{
    const Item& it = m_items[index];
    if (it.type == Item::Type::header)
        return headerHeight();
    const int n = m_groups[it.group].count;
    if (it.type == Item::Type::row) {
        const double h = measureRow(it.group, it.row, width, itemPositionInGroup(n, it.row));
        // Kept for paintUnfolding, which places the rows by these heights when the group folds.
        m_rowHeights.insert(rowKey(it.group, it.row), h);
        return h;
    }
    // Only the rows that paintUnfolding draws are measured, at full height, and the sum is scaled
    // by the fold: 3 rows of 50 at an openness of 0.4 take 60.
    const int built = UnfoldMotion::unfoldingRows(n, m_list->viewport()->height());
    double natural = 0.0;
    for (int r = 0; r < built; ++r) {
        const double h = measureRow(it.group, r, width, itemPositionInGroup(n, r));
        m_rowHeights.insert(rowKey(it.group, r), h);
        natural += h;
    }
    return natural * openness(m_groups[it.group].key);
}

void CollapsibleGroupsDelegate::paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& context)
{
    const Item& it = m_items[index];
    switch (it.type) {
    case Item::Type::header:
        paintHeader(p, rect, it.group, context);
        return;
    case Item::Type::unfolding:
        paintUnfolding(p, rect, it.group, context);
        return;
    case Item::Type::row:
        break;
    }
    paintRow(p, it.group, it.row, rect, itemPositionInGroup(m_groups[it.group].count, it.row), context);
}

void CollapsibleGroupsDelegate::paintHeader(QPainter& p, const QRectF& rect, int group, const RowPaintContext& ctx)
{
    const CollapsibleGroup& g = m_groups[group];
    const TextLayoutCache::Entry* trailing = g.trailing.isEmpty() ? nullptr : &m_trailing.get(g.trailing, 1e4);
    paintFoldHeader(p, rect,
                    {.title = g.title,
                     .count = g.count,
                     .trailing = trailing,
                     .openness = m_collapsible ? openness(g.key) : 1.0,
                     .interactive = m_collapsible},
                    m_title.font(), ctx);
}

// A title line of 28 gives 12 + 16 + 28 = 56; one of 16 is lower than the chevron, so the result
// is 12 + 16 + 20 = 48. The paddings must match those in paintFoldHeader.
double foldHeaderHeight(double titleLine)
{
    return kHeaderOuterTop + kHeaderInner * 2 + std::max(titleLine, kChevron);
}

void paintFoldHeader(QPainter& p, const QRectF& rect, const FoldHeader& header, const QFont& titleFont,
                     const RowPaintContext& ctx)
{
    const ColorScheme& s = *ctx.scheme;
    // The gap above belongs to the item but not to the box, so highlight and focus ring leave it
    // free.
    const QRectF box = rect.adjusted(kHeaderOuterSide, kHeaderOuterTop, -kHeaderOuterSide, 0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (header.interactive && (ctx.hovered || ctx.pressed)) {
        QPainterPath path;
        path.addRoundedRect(box, 16, 16);
        p.fillPath(path, s.onSurface.withAlpha(ctx.pressed ? 0.1 : 0.04).toQColor());
    }
    if (header.interactive && ctx.focused) {
        // The kit's focus ring, drawn inside the header's shape.
        const BorderSide ring = focusRingSide(s);
        // A stroke is centred on its path, so moving the path in by half the width keeps the whole
        // ring inside the box. The radius shrinks by the same amount to keep the corners parallel.
        const double half = ring.width / 2;
        QPainterPath path;
        path.addRoundedRect(box.adjusted(half, half, -half, -half), 16 - half, 16 - half);
        p.strokePath(path, QPen(ring.color.toQColor(), ring.width));
    }
    const QRectF inner = box.adjusted(kHeaderInner, kHeaderInner, -kHeaderInner, -kHeaderInner);
    // The chevron at the end, pointing right when closed and down when open.
    const QRectF chevron(inner.right() - kChevron, inner.center().y() - kChevron / 2, kChevron, kChevron);
    double right = chevron.left() - 8;
    if (header.trailing) {
        const double w = std::ceil(header.trailing->size.width());
        p.setPen(s.onSurfaceVariant.toQColor());
        header.trailing->draw(p, QPointF(right - w, inner.center().y() - header.trailing->size.height() / 2));
        // From here on, right is where the title and count must end: a trailing text 40 wide moves
        // it 48 to the left, gap included.
        right -= w + 8;
    }
    // Title and count on one line; when they do not fit the title gives way and the count stays
    // whole, unless not even a few letters of the title would be left beside it.
    const QString count = QStringLiteral(" (%1)").arg(header.count);
    QFont countFont = titleFont;
    countFont.setWeight(QFont::Normal);
    const QFontMetricsF tf(titleFont);
    const QFontMetricsF cf(countFont);
    const double avail = std::max(0.0, right - inner.left());
    // drawText expects the baseline, so the top of the centred line is moved down by the ascent.
    const double baseline = inner.center().y() - tf.height() / 2 + tf.ascent();
    QString title = header.title;
    QString countText = count;
    if (tf.horizontalAdvance(title) + cf.horizontalAdvance(count) > avail) {
        const double titleRoom = avail - cf.horizontalAdvance(count);
        // With an average letter of 8 and an ellipsis of 10 the title needs 34. If the count takes
        // 30, a width of 100 leaves 70 and only the title is cut; a width of 60 leaves 30, so
        // title and count are cut as one text.
        if (titleRoom >= 3 * tf.averageCharWidth() + tf.horizontalAdvance(QStringLiteral("…"))) {
            title = vantor_ui::elidedText(tf, header.title, titleRoom);
        } else {
            countText.clear();
            title = vantor_ui::elidedText(tf, header.title + count, avail);
        }
    }
    p.setFont(titleFont);
    p.setPen(s.onSurface.toQColor());
    p.drawText(QPointF(inner.left(), baseline), title);
    if (!countText.isEmpty()) {
        p.setFont(countFont);
        p.setPen(s.onSurfaceVariant.toQColor());
        p.drawText(QPointF(inner.left() + tf.horizontalAdvance(title), baseline), countText);
    }
    // The path below points down, which is the open state. An openness of 0 turns it by -90
    // degrees to point right, and 0.5 by -45.
    const double turns = -0.25 * (1.0 - header.openness);
    p.translate(chevron.center());
    p.rotate(turns * 360.0);
    // The path is drawn in a 24 unit square shifted by 12, so it turns about its own middle. The
    // scale also thins the pen, from 2 to about 1.67.
    p.scale(kChevron / 24.0, kChevron / 24.0);
    QPen pen(s.onSurfaceVariant.toQColor(), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(5.5 - 12, 8.75 - 12);
    path.lineTo(12 - 12, 15.25 - 12);
    path.lineTo(18.5 - 12, 8.75 - 12);
    p.drawPath(path);
    p.restore();
}

void CollapsibleGroupsDelegate::paintUnfolding(QPainter& p, const QRectF& rect, int group, const RowPaintContext& ctx)
{
    const CollapsibleGroup& g = m_groups[group];
    const int n = g.count;
    const double viewHeight = m_list->viewport()->height();
    const int built = UnfoldMotion::unfoldingRows(n, viewHeight);
    // This may be a fraction, and it uses the estimated row height, so the centre of the fade does
    // not shift with the measured heights.
    const double visible = std::min<double>(n, viewHeight / m_estimate);
    const double a = openness(g.key);
    p.save();
    // Rows are painted at full height while rect has only the folded share of it, so they would
    // run over the items below.
    p.setClipRect(rect);
    double y = rect.top();
    for (int r = 0; r < built; ++r) {
        // A row with no stored height falls back to the estimate.
        const double h = m_rowHeights.value(rowKey(group, r), m_estimate);
        const double opacity = UnfoldMotion::opacityAt(r, visible, a);
        if (opacity > 0) {
            const QRectF row(rect.left(), y + UnfoldMotion::slideAt(r, a) * h, rect.width(), h);
            p.save();
            p.setOpacity(p.opacity() * opacity);
            RowPaintContext c = ctx;
            // Hover and press apply to the unfolding item as a whole and would light up all its
            // rows.
            c.hovered = false;
            c.pressed = false;
            // Moves the bottom from that of the item to that of the row: with an item ending at
            // 500, a globalBottom of 700 and a row ending at 450, the row gets 650.
            c.globalBottom = ctx.globalBottom - rect.bottom() + row.bottom();
            paintRow(p, group, r, row, itemPositionInGroup(n, r), c);
            p.restore();
        }
        // Advances by the full height even for invisible rows; the slide shifts just the painted
        // rectangle.
        y += h;
    }
    p.restore();
}

// An unfolding body ignores activation, but its header still works and turns the fold around.
void CollapsibleGroupsDelegate::activate(int index)
{
    const Item& it = m_items[index];
    if (it.type == Item::Type::header)
        toggle(it.group);
    else if (it.type == Item::Type::row)
        activateRow(it.group, it.row);
}

// Rows never take focus here, and headers do so only while they can be folded. Unlike measure or
// activate, this accepts an index out of range.
bool CollapsibleGroupsDelegate::isFocusable(int index) const
{
    return m_collapsible && index >= 0 && index < count() && m_items[index].type == Item::Type::header;
}

} // namespace vantor_ui
