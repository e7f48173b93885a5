#pragma once

#include "vantor_ui/theme/measure.h"

#include <QMap>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vantor_ui {

// One column of a wide table: a fixed width, or a share (weight) of what the fixed ones leave.
struct TableColumn {
    QString id;
    QString title;
    std::optional<double> width;
    double weight = 0.0;
    // Numbers and durations: cells aligned to the end.
    bool alignEnd = false;
    // The width its widest title or cell takes (padding included); 0 when not measured.
    double needed = 0.0;
    bool operator==(const TableColumn&) const = default;
};

// The widths the user has set, by column id; empty until the first resize. The table's owner
// stores it and passes it back.
using StoredColumnWidths = QMap<QString, double>;

inline constexpr double kMinTableColumnWidth = 48.0;

// One width per column for the available width: stored, else declared widths; the rest shared by
// weight. Once the user has resized and the weighted columns would get less than 48 each (or
// every column has a width), all are scaled to fill the width exactly. Before anything is cut,
// weighted columns with more room than they need lend it to columns short of theirs (a width
// the user set is left as it is).
[[nodiscard]] std::vector<double> tableColumnWidths(const std::vector<TableColumn>& columns,
                                                    const StoredColumnWidths& stored, double available);

// A drag of border i (between column i and i + 1) by delta (positive: towards the end). Growing
// pushes into the following columns one after another, each down to 48; shrinking gives the
// freed width to the next column only. Returns stored with the changed columns updated.
[[nodiscard]] StoredColumnWidths resizedTableColumns(const std::vector<TableColumn>& columns,
                                                     const std::vector<double>& widths,
                                                     const StoredColumnWidths& stored, int border, double delta);

// The cell rectangles of one row of that height, in column order, laid from the start edge.
[[nodiscard]] std::vector<QRectF> tableCellRects(const std::vector<double>& widths, double height,
                                                 double rowWidth, TextDirection direction = TextDirection::ltr);
// The content box of a cell: the cell less the horizontal padding on both sides.
[[nodiscard]] QRectF tableCellContent(const QRectF& cell, double horizontalPadding);
// The x of each border handle's centre (after column i), from the start edge.
[[nodiscard]] std::vector<double> tableBorderPositions(const std::vector<double>& widths, double rowWidth,
                                                       TextDirection direction = TextDirection::ltr);

} // namespace vantor_ui
