/*
 * Flattens sections into one run of items and answers the list's calls by item index. Headers,
 * gaps and footers are handled here, while rows are passed on to the virtual methods that take a
 * section and a row. Measuring and painting share the two text caches, whose styles come from
 * refresh(), so both must lay text out at the same width. The free functions at the end build the
 * same arrangement from real widgets for short lists.
 */
#include "vantor_ui/lists/sectioned_list.h"

#include "vantor_ui/lists/collapsible_groups.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/theme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vantor_ui {

namespace {
constexpr double kSectionButtonBox = 36.0;
} // namespace

SectionedListDelegate::SectionedListDelegate(QWidget* context) : m_context(context), m_header({}, 2), m_footer({}, 6)
{
    // Made before its context stands under the kit's measurer, it is refreshed by the context
    // once placed.
    if (MeasureScope::ScopeType::nearestOf(m_context))
        refresh();
}

void SectionedListDelegate::refresh()
{
    const double scale = MeasureScope::of(m_context, false)->textScale();
    const TextStyle header = textStyleOf(AppTextStyle::headline, m_context);
    const TextStyle footer = BuildContextExtension::listCaptionStyle(m_context);
    m_header.setStyle(header, scale);
    m_footer.setStyle(footer, scale);
}

// Rebuilds the whole index. For A (title, 2 rows, footer), B (0 rows) and C (closed, 3 rows) the
// items are header A, two rows, footer A, header C, and m_firstItem is {1, -1, -1}.
void SectionedListDelegate::setSections(std::vector<ListSection> sections)
{
    m_sections = std::move(sections);
    m_items.clear();
    // The -1 stays for empty and closed sections, and indexOf relies on it to report that their
    // rows have no place in the list.
    m_firstItem.assign(m_sections.size(), -1);
    for (int s = 0; s < static_cast<int>(m_sections.size()); ++s) {
        const ListSection& sec = m_sections[s];
        if (sec.count <= 0)
            continue;
        // The optional is tested for presence here, not for its value: a folding section without a
        // title still gets a header, since that is what the user presses to open it.
        m_items.push_back({sec.title.isEmpty() && !sec.open ? Item::Type::gap : Item::Type::header, s, 0});
        // Compares with false on purpose: an unset optional is not equal to false, so sections
        // that don't fold go on to add their rows.
        if (sec.open == false)
            continue;
        // Taken before the rows are appended, so it is the list index of row 0, and the others
        // follow without a break.
        m_firstItem[s] = static_cast<int>(m_items.size());
        for (int r = 0; r < sec.count; ++r)
            m_items.push_back({Item::Type::row, s, r});
        if (!sec.footer.isEmpty())
            m_items.push_back({Item::Type::footer, s, 0});
    }
}

int SectionedListDelegate::indexOf(int section, int row) const
{
    if (section < 0 || section >= static_cast<int>(m_firstItem.size()) || m_firstItem[section] < 0)
        return -1;
    if (row < 0 || row >= m_sections[section].count)
        return -1;
    return m_firstItem[section] + row;
}

// Counts the rows of the section alone, so the header and footer around them don't change which
// row is first or last in the block.
ItemPosition SectionedListDelegate::positionOf(const Item& item) const
{
    return itemPositionInGroup(m_sections[item.section].count, item.row);
}

// The default key names a place, not its content: row 3 of section "a" is "a/3" whatever it shows.
// A subclass whose keys should follow rows as they move has to override this.
RowKey SectionedListDelegate::rowKey(int section, int row) const
{
    return m_sections[section].key + QLatin1Char('/') + QString::number(row);
}

int SectionedListDelegate::rowKind(int, int) const { return 0; }
double SectionedListDelegate::estimateRow(double) const { return 64.0; }
// Goes through the virtual estimateRow, so a subclass with fixed row heights needs to override
// only that one.
double SectionedListDelegate::measureRow(int, int, double width, ItemPosition) { return estimateRow(width); }
void SectionedListDelegate::paintRow(QPainter&, int, int, const QRectF&, ItemPosition, const RowPaintContext&) {}
bool SectionedListDelegate::rowEmphasized(int, int) const { return false; }
void SectionedListDelegate::bindRow(QWidget* widget, int, int, ItemPosition position)
{
    if (auto* item = DecorationListItem::within(widget))
        item->setPosition(position);
}
void SectionedListDelegate::activateRow(int, int) {}
void SectionedListDelegate::activateHeader(int) {}

bool SectionedListDelegate::folds(const Item& item) const
{
    return item.type == Item::Type::header && m_sections[item.section].open.has_value();
}

// Header and gap share a prefix, so a section that gains or loses its title keeps the same key for
// its first item.
RowKey SectionedListDelegate::keyOf(int index) const
{
    const Item& it = m_items[index];
    const QString& sec = m_sections[it.section].key;
    switch (it.type) {
    case Item::Type::header:
    case Item::Type::gap:
        return QStringLiteral("header:") + sec;
    case Item::Type::footer:
        return QStringLiteral("footer:") + sec;
    case Item::Type::row:
        break;
    }
    return rowKey(it.section, it.row);
}

// Rough heights that need no text layout: a plain header counts as one line, 24 + 36 = 60. A
// folding header already gets the height that measure() returns.
double SectionedListDelegate::estimateExtent(std::optional<int> index, double width) const
{
    if (!index)
        return 0.0;
    const Item& it = m_items[*index];
    switch (it.type) {
    case Item::Type::header:
        return folds(it) ? foldHeaderHeight(m_header.lineHeight()) : 24 + kSectionButtonBox;
    case Item::Type::gap:
        return 24;
    case Item::Type::footer:
        return 28;
    case Item::Type::row:
        break;
    }
    return estimateRow(width);
}

int SectionedListDelegate::kindOf(int index) const
{
    const Item& it = m_items[index];
    return it.type == Item::Type::row ? rowKind(it.section, it.row) : 0;
}

double SectionedListDelegate::measure(int index, double width)
{
    const Item& it = m_items[index];
    switch (it.type) {
    case Item::Type::header: {
        if (folds(it))
            return foldHeaderHeight(m_header.lineHeight());
        const QMarginsF pad = ListHeader::paddingOf(m_context);
        // The same padding is taken off here and in paint(), so the line count behind the height
        // matches the lines drawn. The max keeps a very narrow list from asking for a negative
        // width.
        const auto& e = m_header.get(m_sections[it.section].title, std::max(0.0, width - pad.left() - pad.right()));
        const int lines = std::max(1, e.lineCount());
        // The box is the lower limit: with a line height of 22, one line takes 36 and two lines
        // take 44, plus padding.
        return pad.top() + std::max(kSectionButtonBox, m_header.lineHeight() * lines) + pad.bottom();
    }
    case Item::Type::gap:
        return ListSectionGap::heightOf(m_context);
    case Item::Type::footer: {
        const QMarginsF pad = ListFooter::paddingOf(m_context);
        const auto& e = m_footer.get(m_sections[it.section].footer, std::max(0.0, width - pad.left() - pad.right()));
        return pad.top() + m_footer.lineHeight() * std::max(1, e.lineCount()) + pad.bottom();
    }
    case Item::Type::row:
        break;
    }
    return measureRow(it.section, it.row, width, positionOf(it));
}

void SectionedListDelegate::paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& context)
{
    const Item& it = m_items[index];
    const ColorScheme& s = context.scheme ? *context.scheme : Theme::of(m_context, false)->colorScheme();
    switch (it.type) {
    case Item::Type::header: {
        if (folds(it)) {
            const ListSection& sec = m_sections[it.section];
            // Works on a copy because the caller's context is const and may carry no scheme; the
            // copy always points to the one resolved above.
            RowPaintContext c = context;
            c.scheme = &s;
            // Reading the optional is valid here because folds() has checked that it holds a
            // value. Openness is either 0 or 1, with no steps between.
            paintFoldHeader(p, rect, {.title = sec.title, .count = sec.count, .openness = *sec.open ? 1.0 : 0.0},
                            m_header.font(), c);
            return;
        }
        const QMarginsF pad = ListHeader::paddingOf(m_context);
        const QRectF inner = rect.marginsRemoved(pad);
        const auto& e = m_header.get(m_sections[it.section].title, inner.width());
        const int lines = std::max(1, e.lineCount());
        const double natural = e.size.height() / lines;
        const double textHeight = m_header.lineHeight() * lines;
        p.setPen(s.onSurfaceVariant.toQColor());
        // Centres the text block, then moves it down by half of what the style's line height has
        // over the laid-out one. With 22 against 18 and the centre at 50, one line starts at 50 -
        // 11 + 2 = 41.
        e.draw(p, QPointF(inner.left(), inner.center().y() - textHeight / 2 + (m_header.lineHeight() - natural) / 2));
        return;
    }
    case Item::Type::gap:
        return;
    case Item::Type::footer: {
        const QMarginsF pad = ListFooter::paddingOf(m_context);
        const QRectF inner = rect.marginsRemoved(pad);
        const auto& e = m_footer.get(m_sections[it.section].footer, inner.width());
        const double natural = e.size.height() / std::max(1, e.lineCount());
        p.setPen(s.onSurfaceVariant.toQColor());
        // The footer hangs from the top of its padding instead of being centred, with the same
        // half-difference shift for its first line.
        e.draw(p, QPointF(inner.left(), inner.top() + (m_footer.lineHeight() - natural) / 2));
        return;
    }
    case Item::Type::row:
        break;
    }
    paintRow(p, it.section, it.row, rect, positionOf(it), context);
}

bool SectionedListDelegate::isEmphasized(int index) const
{
    const Item& it = m_items[index];
    return it.type == Item::Type::row && rowEmphasized(it.section, it.row);
}

// Only rows are bound, as the other items are painted and have no widget.
void SectionedListDelegate::bindRow(QWidget* row, int index)
{
    const Item& it = m_items[index];
    if (it.type == Item::Type::row)
        bindRow(row, it.section, it.row, positionOf(it));
}

// Presses on gaps, footers and headers that don't fold fall through without effect.
void SectionedListDelegate::activate(int index)
{
    const Item& it = m_items[index];
    if (it.type == Item::Type::row)
        activateRow(it.section, it.row);
    else if (folds(it))
        activateHeader(it.section);
}

// The range is checked before the item is read, so the -1 that indexOf can return is answered with
// false.
bool SectionedListDelegate::isFocusable(int index) const
{
    return index >= 0 && index < count() && folds(m_items[index]);
}

QStringList SectionedListDelegate::shownTexts(int index) const
{
    // A folding header is a control a user presses by its title.
    if (index >= 0 && index < count() && folds(m_items[index]))
        return {m_sections[m_items[index].section].title};
    return {};
}

// The column is created without a parent and belongs to the caller; adding the rows to its layout
// makes them its children.
QWidget* generateGroup(const std::vector<QWidget*>& rows)
{
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n; ++i) {
        if (auto* item = DecorationListItem::within(rows[i]))
            item->setPosition(itemPositionInGroup(n, i));
        layout->addWidget(rows[i]);
    }
    return column;
}

namespace {

// A section's column: header (or gap), the block, the footer; nothing without rows.
QWidget* sectionColumnOf(bool empty, QWidget* block, const QString& title, const QString& footer)
{
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (empty) {
        // An unused block never gets a parent, so it is deleted here. The null that
        // generateSection passes for no rows is harmless to delete.
        delete block;
        return column;
    }
    if (title.isEmpty())
        layout->addWidget(new ListSectionGap());
    else
        layout->addWidget(new ListHeader(title));
    layout->addWidget(block);
    if (!footer.isEmpty())
        layout->addWidget(new ListFooter(footer));
    return column;
}

} // namespace

QWidget* generateSection(const std::vector<QWidget*>& rows, const QString& title, const QString& footer)
{
    return sectionColumnOf(rows.empty(), rows.empty() ? nullptr : generateGroup(rows), title, footer);
}

QWidget* generateAnimatedSection(std::vector<AnimatedEntries::Entry> rows, const QString& title,
                                 const QString& footer, AnimatedEntries** entries)
{
    const bool empty = rows.empty();
    auto* block = new AnimatedEntries(true);
    block->setChildren(std::move(rows));
    // Without rows the block is deleted by sectionColumnOf below, so the caller gets null instead
    // of a pointer that would dangle.
    if (entries)
        *entries = empty ? nullptr : block;
    return sectionColumnOf(empty, block, title, footer);
}

} // namespace vantor_ui
