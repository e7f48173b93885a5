/*
 * Turns line heights, widths and fold state into the card heights, lane and column counts and
 * scroll offsets of the proxies views, keeping no state of its own. Width fixes the lanes first,
 * then the columns inside one lane; columns and row height then give each group's offset. The sums
 * hold only while rows and headers are painted at exactly these heights.
 */
#include "views/proxies/proxies_geometry.h"

#include "vantor_ui/theme/measure.h"

#include <algorithm>
#include <cmath>

namespace kolven::views::proxies {

ProxiesLineHeights ProxiesLineHeights::of(vantor_ui::Measure& measure)
{
    using vantor_ui::AppTextStyle;
    ProxiesLineHeights l;
    l.subheadline = measure.textHeight(AppTextStyle::subheadline);
    l.footnote = measure.textHeight(AppTextStyle::footnote);
    l.caption2 = measure.textHeight(AppTextStyle::caption2);
    l.callout = measure.textHeight(AppTextStyle::callout);
    l.caption1 = measure.textHeight(AppTextStyle::caption1);
    return l;
}

// With subheadline 20, footnote 16 and caption2 14, standard gives 84, compact 64 and loose 104.
double getItemHeight(models::ProxyCardType type, const ProxiesLineHeights& l)
{
    // Name block, gap, type line, insets; loose cards add the delay line under the type.
    const double base = 2 * l.subheadline + 16 + l.footnote + 8 + 4;
    switch (type) {
    case models::ProxyCardType::compact: return base - l.subheadline;
    case models::ProxyCardType::loose: return base + l.caption2 + 6;
    case models::ProxyCardType::standard: break;
    }
    return base;
}

double getRowExtent(models::ProxyCardType type, const ProxiesLineHeights& lines)
{
    return getItemHeight(type, lines) + 8;
}

double listHeaderHeight(const ProxiesLineHeights& l)
{
    return l.callout + 20 + 2 + l.caption1 + 2;
}

std::optional<double> selectedRowOffset(int columns, const std::vector<models::Proxy>& proxies,
                                        const QString& selectedName, double rowExtent)
{
    // Integer division drops the column: index 7 in 3 columns is row 2. The first of duplicate
    // names wins.
    for (std::size_t i = 0; i < proxies.size(); ++i)
        if (proxies[i].name == selectedName)
            return double(int(i) / std::max(1, columns)) * rowExtent;
    return std::nullopt;
}

namespace {

// Callers pass at least 2, so loose still leaves one column.
int movedByLayout(int n, models::ProxiesLayout layout)
{
    switch (layout) {
    case models::ProxiesLayout::tight: return n + 1;
    case models::ProxiesLayout::loose: return n - 1;
    case models::ProxiesLayout::standard: break;
    }
    return n;
}

} // namespace

int tabColumns(double width, models::ProxiesLayout layout)
{
    const int n = std::max(2, int(std::ceil(std::max(0.0, width - 32) / 250)));
    return movedByLayout(n, layout);
}

int proxiesColumns(models::ProxiesLayout layout, double width)
{
    return movedByLayout(std::max(2, int(std::ceil(width / 250))), layout);
}

double cardSpacing(int viewModeIndex, double adaptiveScale)
{
    static constexpr double kByMode[] = {8, 12, 16};
    return kByMode[std::clamp(viewModeIndex, 0, 2)] * std::min(adaptiveScale, 1.0);
}

ListLayout listLayoutFor(double width, double spacing, bool mobile, models::ProxiesLayout layout)
{
    ListLayout out;
    out.spacing = spacing;
    const double c = std::max(width - 32, 0.0);
    // One spacing is added on both sides because n lanes have n - 1 gaps. Width 1200 with spacing
    // 16 gives 1184 / 376, so 3 lanes.
    out.lanes = mobile ? 1 : std::clamp(int(std::floor((c + spacing) / (360 + spacing))), 1, 3);
    out.laneWidth = std::max((c - (out.lanes - 1) * spacing) / out.lanes - 20, 0.0);
    out.columns = std::max(1, proxiesColumns(layout, out.laneWidth));
    return out;
}

int rowsOf(int count, int columns)
{
    columns = std::max(1, columns);
    // Rounds up: 7 cards in 3 columns take 3 rows, and 0 cards take none.
    return (count + columns - 1) / columns;
}

double GroupOffsets::offsetOf(const QString& name) const
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i < offsets.size() ? offsets[i] : 0.0;
    // An unknown name gives the same 0 as the first group of a lane.
    return 0.0;
}

GroupOffsets groupOffsetsFor(const std::vector<models::Group>& groups, const std::set<QString>& unfolded, int lanes,
                             int columns, double headerHeight, double rowExtent, double spacing)
{
    GroupOffsets out;
    lanes = std::max(1, lanes);
    std::vector<double> totals(std::size_t(lanes), 0.0);
    out.names.reserve(groups.size());
    out.offsets.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Groups are dealt to lanes in turn, so with 3 lanes group 3 sits below group 0.
        double& total = totals[i % std::size_t(lanes)];
        out.names.push_back(groups[i].name);
        out.offsets.push_back(total);
        total += headerHeight + spacing;
        if (unfolded.contains(groups[i].name)) {
            const int rows = rowsOf(int(groups[i].all.size()), columns);
            // Must agree with Section::rowsExtent in the canvas, or offsets drift from the
            // laid-out sections.
            if (rows > 0)
                total += rows * rowExtent + 2;
        }
    }
    return out;
}

std::optional<double> scrollToMakeVisibleWithPadding(double visible, double end, double p, double start)
{
    const double bottom = p + visible;
    if (start >= p && end <= bottom)
        return std::nullopt;
    if (end <= p)
        return start;
    if (start >= bottom)
        return end - visible + 24;
    // The item crosses an edge. With p 100 and visible 400, an item at 450 to 530 gives 154, and
    // one at 60 to 140 gives 60. The result is not clamped to the scroll range.
    return std::abs(end - p) >= std::abs(bottom - start) ? end - visible + 24 : start;
}

} // namespace kolven::views::proxies
