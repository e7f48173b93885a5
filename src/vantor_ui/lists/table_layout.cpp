#include "vantor_ui/lists/table_layout.h"

#include <algorithm>
#include <numeric>

namespace vantor_ui {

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
    if (stored.isEmpty() || (weighted > 0 && available - fixed >= kMinTableColumnWidth * weighted)) {
        const double remaining = std::max(available - fixed, 0.0);
        for (std::size_t i = 0; i < columns.size(); ++i)
            out[i] = given[i] ? *given[i] : (weights > 0 ? columns[i].weight * remaining / weights : 0.0);
        return out;
    }
    double provisional = 0.0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        out[i] = given[i] ? *given[i] : kMinTableColumnWidth;
        provisional += out[i];
    }
    if (provisional > 0) {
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
        w[border] += delta - left;
    } else {
        const double take = std::min(-delta, std::max(w[border] - kMinTableColumnWidth, 0.0));
        w[border] -= take;
        w[border + 1] += take;
    }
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
        const double left = direction == TextDirection::ltr ? x : rowWidth - x - w;
        out.emplace_back(left, 0.0, w, height);
        x += w;
    }
    return out;
}

QRectF tableCellContent(const QRectF& cell, double horizontalPadding)
{
    return cell.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
}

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
