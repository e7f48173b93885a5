/*
 * Draws a table's header row and turns mouse input on it into column resizes and sort requests.
 * The widths are not cached: painting and hit testing both work them out again from the columns,
 * the stored widths and the widget's width, so new columns or widths only need storing and a
 * repaint. A left press near a border starts a drag, which changes the stored widths step by step
 * and reports them; elsewhere it waits for a release over the same column. The sort and reset
 * signals only ask: the header changes neither by itself. Rows painted by paintTableCells use the
 * same cell geometry.
 */
#include "vantor_ui/lists/table_header.h"

#include "vantor_ui/lists/row_separator.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantor_ui {

TableHeader::TableHeader(std::vector<TableColumn> columns, QWidget* parent)
    : KitWidget(parent), m_columns(std::move(columns))
{
    // Qt sends moves without a held button only when tracking is on; hovering a border needs them.
    setMouseTracking(true);
    setFixedHeight(40);
}

// The stored widths and the sort stay, as both refer to columns by id; a sort by an id that is
// gone marks no column.
void TableHeader::setColumns(std::vector<TableColumn> columns)
{
    m_columns = std::move(columns);
    update();
}

void TableHeader::setStoredWidths(StoredColumnWidths stored)
{
    m_stored = std::move(stored);
    update();
}

void TableHeader::setSort(std::optional<TableSort> sort)
{
    m_sort = std::move(sort);
    update();
}

TextDirection TableHeader::direction() const
{
    return layoutDirection() == Qt::RightToLeft ? TextDirection::rtl : TextDirection::ltr;
}

std::vector<double> TableHeader::widths() const { return tableColumnWidths(m_columns, m_stored, width()); }

// A border at x = 100 answers from 94 to 106. Where two handles overlap, the lower index wins.
std::optional<int> TableHeader::borderAt(double x) const
{
    const auto borders = tableBorderPositions(widths(), width(), direction());
    for (int i = 0; i < static_cast<int>(borders.size()); ++i)
        if (std::abs(x - borders[i]) <= kHandleWidth / 2)
            return i;
    return std::nullopt;
}

// Starts from the widths in effect, not the stored ones, so a column never resized before can move
// too. In right-to-left text the sign flips: a move of 10 to the left (dx = -10) grows the column
// by 10.
void TableHeader::dragBorder(int border, double dx)
{
    const double s = direction() == TextDirection::rtl ? -1.0 : 1.0;
    m_stored = resizedTableColumns(m_columns, widths(), m_stored, border, dx * s);
    update();
    emit resized(m_stored);
}

void TableHeader::setHovered(std::optional<int> border)
{
    if (!assignIfChanged(m_hovered, border))
        return;
    // A running drag keeps the split cursor, so m_dragging must be cleared before the call that
    // ends it.
    setCursor(border || m_dragging ? Qt::SplitHCursor : Qt::ArrowCursor);
    update();
}

// Uses the font paintEvent draws with, so the two must change together. Room for the arrow is
// counted even when unsorted, so that sorting does not cut the title: an advance of 50.2 gives 51
// + 24 + 14 = 89.
double TableHeader::titleWidth(const QString& title) const
{
    auto* self = const_cast<TableHeader*>(this);
    const QFontMetricsF fm(textStyleOf(AppTextStyle::footnote, self, true).toFont(textScaleOf(self)));
    return std::ceil(fm.horizontalAdvance(title)) + 2 * kCellPadding + kSortArrowWidth;
}

void TableHeader::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = scheme();
    vantor_ui::SmoothPainter p(this);
    const std::vector<double> w = widths();
    const auto cells = tableCellRects(w, height(), width(), direction());
    const TextStyle style = textStyleOf(AppTextStyle::footnote, this, true);
    // Titles at the user's text scale, as the rows under them.
    const QFont font = style.toFont(textScaleOf(this));
    p.setFont(font);
    const QFontMetricsF fm(font);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const TableColumn& c = m_columns[i];
        const QRectF content = tableCellContent(cells[i], kCellPadding);
        const bool sorted = m_sort && m_sort->columnId == c.id;
        const double arrow = sorted ? kSortArrowWidth : 0.0;
        // A cell narrower than its padding has a negative content width, hence the floor at 0.
        const QString title = vantor_ui::elidedText(fm, c.title, std::max(0.0, content.width() - arrow));
        const double tw = fm.horizontalAdvance(title);
        const bool end = c.alignEnd;
        const double x = end ? content.right() - tw - arrow : content.left();
        p.setPen((sorted ? s.onSurface : s.onSurfaceVariant).toQColor());
        p.drawText(QPointF(x, content.center().y() - fm.height() / 2 + fm.ascent()), title);
        // The chevron spans 4.5 to 11.5 after the title, within the 14 reserved for it. As y grows
        // downwards, d = -1 puts the middle point on top.
        if (sorted) {
            // A small chevron after the title: up for ascending, down for descending.
            const QPointF c0(x + tw + 8, content.center().y());
            const double d = m_sort->ascending ? -1.0 : 1.0;
            QPainterPath path;
            path.moveTo(c0 + QPointF(-3.5, -1.75 * d));
            path.lineTo(c0 + QPointF(0, 1.75 * d));
            path.lineTo(c0 + QPointF(3.5, -1.75 * d));
            QPen pen(s.primary.toQColor(), 1.6);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
    }
    // A hairline under the header, on whole device pixels.
    const double dpr = devicePixelRatioF();
    const double t = RowSeparator::thicknessFor(dpr);
    p.fillRect(QRectF(0, height() - t, width(), t), RowSeparator::colorOf(s.onSurface).toQColor());
    // The handle pill of the hovered or dragged border.
    const auto borders = tableBorderPositions(w, width(), direction());
    // Hover is not updated during a drag, so the dragged border goes first. The index is checked
    // because setColumns leaves both values as they were, even if there are fewer borders now.
    const std::optional<int> shown = m_dragging ? m_dragging : m_hovered;
    if (shown && *shown < static_cast<int>(borders.size())) {
        const QRectF pill(borders[*shown] - 1, height() / 2.0 - 8, 2, 16);
        QPainterPath path;
        path.addRoundedRect(pill, 1, 1);
        p.fillPath(path, s.outline.toQColor());
    }
}

void TableHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Borders are tested before cells because their handles lie over the cells; a press there
    // never becomes a sort.
    if (const auto b = borderAt(e->position().x())) {
        m_dragging = b;
        m_lastX = e->position().x();
        update();
        return;
    }
    const auto cells = tableCellRects(widths(), height(), width(), direction());
    for (int i = 0; i < static_cast<int>(cells.size()); ++i)
        if (cells[i].contains(e->position()))
            m_pressedColumn = i;
}

void TableHeader::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging) {
        // The step since the last move, not since the press: m_stored already holds the earlier
        // steps.
        const double dx = e->position().x() - m_lastX;
        m_lastX = e->position().x();
        if (dx != 0)
            dragBorder(*m_dragging, dx);
        return;
    }
    setHovered(borderAt(e->position().x()));
}

void TableHeader::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragging) {
        m_dragging.reset();
        setHovered(borderAt(e->position().x()));
        update();
        // Also sent when the pointer never moved, with the widths unchanged.
        emit resizeEnded(m_stored);
        return;
    }
    if (m_pressedColumn) {
        const int i = *m_pressedColumn;
        m_pressedColumn.reset();
        const auto cells = tableCellRects(widths(), height(), width(), direction());
        // Releasing over another column cancels the sort. The index is checked because the columns
        // may have been replaced since the press.
        if (i < static_cast<int>(cells.size()) && cells[i].contains(e->position()))
            emit sortRequested(m_columns[i].id);
    }
}

// Does not pass the event on to the base class, whose default would treat it as another press: the
// second click starts no drag and asks for no second sort.
void TableHeader::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (borderAt(e->position().x()))
        emit resetRequested();
}

void TableHeader::leaveEvent(QEvent*)
{
    // During a drag the pointer may leave the widget; the release then works out the hover again.
    if (!m_dragging)
        setHovered(std::nullopt);
}

void paintTableCells(QPainter& p, const QRectF& row, const std::vector<TableColumn>& columns,
                     const std::vector<double>& widths, TextLayoutCache& cache,
                     const std::function<QString(int)>& text, const Color& color, TextDirection direction,
                     double padding)
{
    // Laid out from x = 0 and moved to the row's corner afterwards, so right-to-left mirroring
    // needs only the row's width.
    const auto cells = tableCellRects(widths, row.height(), row.width(), direction);
    p.setPen(color.toQColor());
    for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        const QRectF content = tableCellContent(cells[i], padding).translated(row.topLeft());
        if (content.width() <= 0)
            continue;
        // The entry belongs to the cache and is drawn before the next get, which may evict others.
        const auto& e = cache.get(text(static_cast<int>(i)), content.width());
        const double x = columns[i].alignEnd ? content.right() - e.size.width() : content.left();
        e.draw(p, QPointF(x, content.center().y() - e.size.height() / 2));
    }
}

} // namespace vantor_ui
