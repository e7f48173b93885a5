#pragma once

#include "views/records/record_filter.h"
#include "vantor_ui/lists/table_layout.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <variant>
#include <vector>

namespace kolven::views::records {

// How one piece of a painted cell or card line looks. A joiner (the arrow between two proxies of
// a route) is secondary text that belongs to the part after it: it is shown only with that part.
enum class CellRole { normal, secondary, error, chip, errorChip, mono, joiner };

// A run of one cell: text, or a chip that may add a filter when pressed.
struct CellPart {
    QString text;
    CellRole role = CellRole::normal;
    std::optional<RecordFilter> filter;
    bool operator==(const CellPart&) const = default;
};
// A cell is its parts laid out from the start; an empty cell shows a dash.
using RecordCell = std::vector<CellPart>;

[[nodiscard]] inline RecordCell cellText(const QString& text, bool secondary = false)
{
    return {CellPart{text, secondary ? CellRole::secondary : CellRole::normal, std::nullopt}};
}

using SortKey = std::variant<qint64, QString>;

template<typename T>
struct RecordColumn {
    vantor_ui::TableColumn column;
    std::function<RecordCell(const T&)> cell;
    std::function<SortKey(const T&)> sortKey;
    bool descendingFirst = false;
};

struct RecordSort {
    QString columnId;
    bool descending = false;
    bool operator==(const RecordSort&) const = default;
};

// The sort cycle of a header cell: first direction, the other, then unsorted.
template<typename T>
std::optional<RecordSort> nextRecordSort(const std::optional<RecordSort>& current, const RecordColumn<T>& column)
{
    if (!current || current->columnId != column.column.id)
        return RecordSort{column.column.id, column.descendingFirst};
    if (current->descending == column.descendingFirst)
        return RecordSort{column.column.id, !column.descendingFirst};
    return std::nullopt;
}

// Stable sort with one key per record; a reversed list is sorted so that among equal keys the
// newest record (the last) comes first. The last result is kept while list and sort repeat.
template<typename T>
class RecordSorter final {
public:
    using List = std::shared_ptr<const std::vector<T>>;

    List sort(const List& records, const std::vector<RecordColumn<T>>& columns, const std::optional<RecordSort>& sort,
              bool reverse = false)
    {
        if (!sort || !records)
            return records;
        const auto col = std::find_if(columns.begin(), columns.end(),
                                      [&](const auto& c) { return c.column.id == sort->columnId; });
        if (col == columns.end() || !col->sortKey)
            return records;
        if (m_result && records == m_input && sort == m_sort && reverse == m_reverse)
            return m_result;
        const std::vector<T>& in = *records;
        const std::size_t n = in.size();
        // Positions of the work list: the records, backwards when reversed.
        std::vector<std::size_t> work(n);
        for (std::size_t i = 0; i < n; ++i)
            work[i] = reverse ? n - 1 - i : i;
        std::vector<SortKey> keys(n);
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = col->sortKey(in[work[i]]);
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        const bool desc = sort->descending;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (keys[a] == keys[b])
                return false;
            return desc ? keys[b] < keys[a] : keys[a] < keys[b];
        });
        auto out = std::make_shared<std::vector<T>>();
        out->reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            out->push_back(in[work[order[reverse ? n - 1 - i : i]]]);
        m_input = records;
        m_sort = sort;
        m_reverse = reverse;
        m_result = std::move(out);
        return m_result;
    }

private:
    List m_input;
    std::optional<RecordSort> m_sort;
    bool m_reverse = false;
    List m_result;
};

inline constexpr double kRecordTableMinWidth = 720.0;
inline constexpr double kRecordRowInset = 8.0;

[[nodiscard]] inline double recordRowHeight(double textScale) { return textScale * 20.0 + 16.0; }
[[nodiscard]] inline double recordHeaderHeight(double textScale) { return textScale * 16.0 + 16.0; }
[[nodiscard]] inline bool isRecordTableWidth(double width) { return width >= kRecordTableMinWidth; }

template<typename T>
struct RecordTable {
    std::vector<RecordColumn<T>> columns;
    std::vector<vantor_ui::TableColumn> tableColumns;
    std::vector<double> widths;
    double rowHeight = 36.0;

    [[nodiscard]] std::vector<RecordCell> cellsOf(const T& record) const
    {
        std::vector<RecordCell> cells;
        cells.reserve(columns.size());
        for (const auto& c : columns)
            cells.push_back(c.cell(record));
        return cells;
    }
};

// The laid-out table for a width, or none below the table width.
template<typename T>
std::shared_ptr<const RecordTable<T>> buildRecordTable(const std::vector<RecordColumn<T>>& columns,
                                                       const vantor_ui::StoredColumnWidths& stored, double width,
                                                       double textScale)
{
    if (!isRecordTableWidth(width))
        return nullptr;
    auto table = std::make_shared<RecordTable<T>>();
    table->columns = columns;
    for (const auto& c : columns)
        table->tableColumns.push_back(c.column);
    table->widths = vantor_ui::tableColumnWidths(table->tableColumns, stored, width - 2 * kRecordRowInset);
    table->rowHeight = recordRowHeight(textScale);
    return table;
}

} // namespace kolven::views::records
