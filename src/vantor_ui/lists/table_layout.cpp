/*
 * Works out the column widths of a table, applies border drags to them and turns them into cell
 * rectangles and border positions. The functions keep no state. tableColumnWidths gives the widths
 * in effect; resizedTableColumns takes these with the stored ones and returns a new stored map,
 * which the caller passes to the next tableColumnWidths. The geometry functions must get those
 * same widths, or handles and cells drift apart.
 */
#include "vantor_ui/lists/table_layout.h"

#include <algorithm>
#include <numeric>

namespace vantor_ui {

namespace {

// Moves spare width of weighted columns to columns that would cut their text, in proportion to
// what each one lacks; a lender keeps what it needs itself (at least the minimum). Then declared
// columns still short take it from the shared ones.
void lendSpareWidth(const std::vector<TableColumn>& columns, const StoredColumnWidths& stored,
                    std::vector<double>& widths)
{
    std::vector<double> lack(columns.size(), 0.0);
    std::vector<double> spare(columns.size(), 0.0);
    double lacking = 0.0;
    double spared = 0.0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TableColumn& c = columns[i];
        // Columns not measured, or set by the user, neither borrow nor lend in this first step.
        if (c.needed <= 0.0 || stored.contains(c.id))
            continue;
        if (c.needed > widths[i]) {
            lack[i] = c.needed - widths[i];
            lacking += lack[i];
        } else if (!c.width) {
            // Only weighted columns lend; a declared width is never lowered here.
            spare[i] = std::max(widths[i] - std::max(c.needed, kMinTableColumnWidth), 0.0);
            spared += spare[i];
        }
    }
    // The total stays the same. Two weighted columns of 100 and 200 that need 130 and 120 lack 30
    // and can spare 80, so they become 130 and 170.
    if (lacking > 0.0 && spared > 0.0) {
        const double moved = std::min(lacking, spared);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (lack[i] > 0.0) {
                widths[i] += moved * lack[i] / lacking;
                lack[i] -= moved * lack[i] / lacking;
            } else if (spare[i] > 0.0) {
                widths[i] -= moved * spare[i] / spared;
            }
        }
    }
    // A narrow column of a declared width (a label, a kind) that still lacks room would drop its
    // label, while a shared column only cuts a longer text a little more: the shared ones give
    // up to a quarter of their width to it.
    double fixedLack = 0.0;
    // Unlike the first step, this one also takes from shared columns that were not measured or are
    // short themselves. One of 100 gives up to 25; one of 60 only 12, as it must keep 48.
    double give = 0.0;
    std::vector<double> canGive(columns.size(), 0.0);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (stored.contains(columns[i].id))
            continue;
        if (columns[i].width)
            fixedLack += lack[i];
        else
            give += canGive[i] = std::max(std::min(widths[i] / 4, widths[i] - kMinTableColumnWidth), 0.0);
    }
    // Also keeps the divisions below from dividing by zero.
    if (fixedLack <= 0.0 || give <= 0.0)
        return;
    const double moved = std::min(fixedLack, give);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (stored.contains(columns[i].id))
            continue;
        if (columns[i].width)
            widths[i] += moved * lack[i] / fixedLack;
        else
            widths[i] -= moved * canGive[i] / give;
    }
}

} // namespace

std::vector<double> tableColumnWidths(const std::vector<TableColumn>& columns, const StoredColumnWidths& stored,
                                      double available)
{
    std::vector<std::optional<double>> given;
    given.reserve(columns.size());
    double fixed = 0.0;
    int weighted = 0;
    double weights = 0.0;
    for (const auto& c : columns) {
        std::optional<double> g;
        if (auto it = stored.constFind(c.id); it != stored.constEnd())
            g = it.value();
        else if (c.width)
            g = c.width;
        given.push_back(g);
        if (g) {
            fixed += *g;
        } else {
            ++weighted;
            weights += c.weight;
        }
    }
    std::vector<double> out(columns.size(), 0.0);
    // With nothing stored, this branch is taken even if the fixed widths exceed the available one;
    // the weighted columns then start at 0. For 400 available, a fixed 100 and weights 1 and 2
    // give 100, 100 and 200 before lending.
    if (stored.isEmpty() || (weighted > 0 && available - fixed >= kMinTableColumnWidth * weighted)) {
        const double remaining = std::max(available - fixed, 0.0);
        for (std::size_t i = 0; i < columns.size(); ++i)
            out[i] = given[i] ? *given[i] : (weights > 0 ? columns[i].weight * remaining / weights : 0.0);
        lendSpareWidth(columns, stored, out);
        return out;
    }
    double provisional = 0.0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        out[i] = given[i] ? *given[i] : kMinTableColumnWidth;
        provisional += out[i];
    }
    if (provisional > 0) {
        // Scaling can go below the minimum: a stored 304 and two weighted columns at 48 make 400,
        // so 300 available scales by 0.75 to 228, 36 and 36.
        const double scale = available / provisional;
        for (double& w : out)
            w *= scale;
    }
    return out;
}

StoredColumnWidths resizedTableColumns(const std::vector<TableColumn>& columns, const std::vector<double>& widths,
                                       const StoredColumnWidths& stored, int border, double delta)
{
    StoredColumnWidths result = stored;
    const int n = static_cast<int>(std::min(columns.size(), widths.size()));
    // The last column has no border after it, so an index there or beyond changes nothing.
    if (border < 0 || border + 1 >= n)
        return result;
    std::vector<double> w(widths.begin(), widths.begin() + n);
    if (delta > 0) {
        double left = delta;
        for (int j = border + 1; j < n && left > 0; ++j) {
            const double take = std::min(left, std::max(w[j] - kMinTableColumnWidth, 0.0));
            w[j] -= take;
            left -= take;
        }
        // Grows only by what the following columns gave. Widths 100, 60, 100 with border 0 dragged
        // by 30 take 12 and then 18, giving 130, 48, 82.
        w[border] += delta - left;
    } else {
        const double take = std::min(-delta, std::max(w[border] - kMinTableColumnWidth, 0.0));
        w[border] -= take;
        w[border + 1] += take;
    }
    // Exact comparison works because w began as a copy. Columns the drag did not touch are not
    // stored, so they keep their declared width or weight.
    for (int i = 0; i < n; ++i)
        if (w[i] != widths[i])
            result.insert(columns[i].id, w[i]);
    return result;
}

std::vector<QRectF> tableCellRects(const std::vector<double>& widths, double height, double rowWidth,
                                   TextDirection direction)
{
    std::vector<QRectF> out;
    out.reserve(widths.size());
    double x = 0.0;
    for (double w : widths) {
        // Right-to-left mirrors within rowWidth: widths 100 and 50 in a row of 200 start at 100
        // and 50.
        const double left = direction == TextDirection::ltr ? x : rowWidth - x - w;
        out.emplace_back(left, 0.0, w, height);
        x += w;
    }
    return out;
}

// The result has a negative width when the cell is narrower than both paddings, so callers must
// check for that.
QRectF tableCellContent(const QRectF& cell, double horizontalPadding)
{
    return cell.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
}

// Gives one position fewer than there are columns, and none for a single column or no columns. In
// right-to-left text the values are mirrored like the cells, so they compare directly with a mouse
// x.
std::vector<double> tableBorderPositions(const std::vector<double>& widths, double rowWidth, TextDirection direction)
{
    std::vector<double> out;
    double x = 0.0;
    for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
        x += widths[i];
        out.push_back(direction == TextDirection::ltr ? x : rowWidth - x);
    }
    return out;
}

} // namespace vantor_ui
