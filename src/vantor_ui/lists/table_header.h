#pragma once

#include "vantor_ui/lists/table_layout.h"
#include "vantor_ui/lists/text_layout_cache.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <optional>

namespace vantor_ui {

// Which column a table is sorted by.
struct TableSort {
    QString columnId;
    bool ascending = true;
    bool operator==(const TableSort&) const = default;
};

// The header row of a wide table: column titles (end-aligned for number columns), the sorted
// column marked with an arrow, and a 12-wide drag handle over every border between columns. A
// drag pushes the border (into the following columns when growing, each down to 48) and reports
// the widths to store; a double click on any handle asks to reset them; a click on a title asks
// to sort by it. UI thread only.
class TableHeader final : public KitWidget {
    Q_OBJECT
public:
    static constexpr double kHandleWidth = 12.0;
    static constexpr double kCellPadding = 12.0;
    static constexpr double kSortArrowWidth = 14.0;

    explicit TableHeader(std::vector<TableColumn> columns, QWidget* parent = nullptr);

    void setColumns(std::vector<TableColumn> columns);
    [[nodiscard]] const std::vector<TableColumn>& columns() const { return m_columns; }
    void setStoredWidths(StoredColumnWidths stored);
    [[nodiscard]] const StoredColumnWidths& storedWidths() const { return m_stored; }
    void setSort(std::optional<TableSort> sort);
    [[nodiscard]] const std::optional<TableSort>& sort() const { return m_sort; }
    // The width a column's title takes in this header: padding and the sort arrow included.
    [[nodiscard]] double titleWidth(const QString& title) const;
    // The widths at the header's width.
    [[nodiscard]] std::vector<double> widths() const;
    // The border under a point (within half the handle width of it), or none.
    [[nodiscard]] std::optional<int> borderAt(double x) const;
    [[nodiscard]] std::optional<int> hoveredBorder() const { return m_hovered; }
    // A drag of border i by dx on screen (mirrored in right-to-left text).
    void dragBorder(int border, double dx);

    QSize sizeHint() const override { return {400, 40}; }

signals:
    void resized(const vantor_ui::StoredColumnWidths& stored);
    void resizeEnded(const vantor_ui::StoredColumnWidths& stored);
    void resetRequested();
    void sortRequested(const QString& columnId);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    [[nodiscard]] TextDirection direction() const;
    void setHovered(std::optional<int> border);

    std::vector<TableColumn> m_columns;
    StoredColumnWidths m_stored;
    std::optional<TableSort> m_sort;
    std::optional<int> m_hovered;
    std::optional<int> m_dragging;
    double m_lastX = 0.0;
    std::optional<int> m_pressedColumn;
};

// Paints one row of cells to the widths: each cell's text inside its padding, centred
// vertically, aligned to the end for number columns, elided when it does not fit.
void paintTableCells(QPainter& p, const QRectF& row, const std::vector<TableColumn>& columns,
                     const std::vector<double>& widths, TextLayoutCache& cache,
                     const std::function<QString(int column)>& text, const Color& color,
                     TextDirection direction = TextDirection::ltr, double padding = TableHeader::kCellPadding);

} // namespace vantor_ui
