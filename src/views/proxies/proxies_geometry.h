#pragma once

#include "models/group.h"
#include "models/theme_props.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vantor_ui {
class Measure;
}

namespace kolven::views::proxies {

// One-line heights of the type-scale members the cards and headers are made of, from the
// application's text measurer (they already include the user's text scale).
struct ProxiesLineHeights {
    double subheadline = 20;
    double footnote = 18;
    double caption2 = 13;
    double callout = 21;
    double caption1 = 16;

    [[nodiscard]] static ProxiesLineHeights of(vantor_ui::Measure& measure);
    bool operator==(const ProxiesLineHeights&) const = default;
};

// Every card cell, row and header gets exactly these heights whatever its content would take,
// so scroll targets are known without laying anything out.
[[nodiscard]] double getItemHeight(models::ProxyCardType type, const ProxiesLineHeights& lines);
[[nodiscard]] double getRowExtent(models::ProxyCardType type, const ProxiesLineHeights& lines);
[[nodiscard]] double listHeaderHeight(const ProxiesLineHeights& lines);
// (index of the first proxy of that name / columns) whole rows down; none when it is absent.
[[nodiscard]] std::optional<double> selectedRowOffset(int columns, const std::vector<models::Proxy>& proxies,
                                                      const QString& selectedName, double rowExtent);

// Grid columns of the tab pages: ceil(max(0, W - 32) / 250), at least 2, then one more for a
// tight layout and one fewer for a loose one.
[[nodiscard]] int tabColumns(double width, models::ProxiesLayout layout);
// max(ceil(width / 250), 2), moved by the layout as above.
[[nodiscard]] int proxiesColumns(models::ProxiesLayout layout, double width);
// 8, 12 or 16 by view mode index (mobile, laptop, desktop), times min(adaptive scale, 1).
[[nodiscard]] double cardSpacing(int viewModeIndex, double adaptiveScale);

// How the list spreads its sections over side-by-side lanes.
struct ListLayout {
    int lanes = 1;
    int columns = 1;
    double laneWidth = 0;
    double spacing = 0;
    bool operator==(const ListLayout&) const = default;
};
[[nodiscard]] ListLayout listLayoutFor(double width, double spacing, bool mobile, models::ProxiesLayout layout);

// The scroll offset of each group's section top, from the top of the first section.
struct GroupOffsets {
    std::vector<QString> names;
    std::vector<double> offsets;
    // 0 for a name no group has.
    [[nodiscard]] double offsetOf(const QString& name) const;
};
[[nodiscard]] GroupOffsets groupOffsetsFor(const std::vector<models::Group>& groups, const std::set<QString>& unfolded,
                                           int lanes, int columns, double headerHeight, double rowExtent,
                                           double spacing);

// Where to jump so that a header from start to end shows within a visible extent at offset p:
// none when it already shows; else brought in at the top when it lies above or is cut by the top
// edge, and 24 clear of the bottom when it lies below or is cut by the bottom edge. Unclamped.
[[nodiscard]] std::optional<double> scrollToMakeVisibleWithPadding(double visible, double end, double p, double start);

// The number of rows a group of n proxies takes at a column count.
[[nodiscard]] int rowsOf(int count, int columns);

} // namespace kolven::views::proxies
