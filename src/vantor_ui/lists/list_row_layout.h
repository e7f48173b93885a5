#pragma once

#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme_data.h"

#include <QMarginsF>
#include <QRectF>

#include <functional>
#include <optional>

namespace vantor_ui {

// Where leading and trailing sit vertically: centred on the row, or at the minimum padding.
enum class ListRowAlignment { center, top };

// The numbers of the kit's four-slot row (leading, title, subtitle, trailing).
struct ListRowMetrics {
    QMarginsF padding{16, 0, 16, 0};
    VisualDensity density;
    TextDirection direction = TextDirection::ltr;
    double horizontalTitleGap = 16.0;
    double minVerticalPadding = 10.0;
    double minHeight = 56.0;
    ListRowAlignment alignment = ListRowAlignment::center;

    // Grouped-section rows and dense record rows.
    [[nodiscard]] static ListRowMetrics grouped() { return {}; }
    [[nodiscard]] static ListRowMetrics record()
    {
        return {.padding = {16, 10, 16, 12}, .horizontalTitleGap = 12, .minVerticalPadding = 0, .minHeight = 0,
                .alignment = ListRowAlignment::top};
    }
    bool operator==(const ListRowMetrics&) const = default;
};

// A laid-out text slot: its height and alphabetic baseline (none: the bottom counts).
struct ListRowText {
    double height = 0.0;
    std::optional<double> baseline;
};

// The children as measuring functions; an empty function is an empty slot (the title is required).
struct ListRowChildren {
    std::function<QSizeF(const BoxConstraints&)> leading;
    std::function<ListRowText(double width)> title;
    std::function<ListRowText(double width)> subtitle;
    std::function<QSizeF(const BoxConstraints&)> trailing;
};

struct ListRowGeometry {
    QSizeF size;
    QRectF content;
    std::optional<QRectF> leading;
    QRectF title;
    std::optional<QRectF> subtitle;
    std::optional<QRectF> trailing;
    double textWidth = 0.0;
    // The title's baseline from the row's top.
    double baseline = 0.0;
};

// Lays the row out within the parent's constraints: a one-line row is as tall as the larger of
// the minimum height and the title plus twice the minimum padding; a two-line row keeps the
// baselines 32 and 52 below the content top until its text no longer fits.
// A row's padding inside a view with safe-area insets: the sides keep clear of the insets,
// top and bottom are the row's own (never negative).
[[nodiscard]] QMarginsF listRowPadding(const QMarginsF& padding, const QMarginsF& safeArea);

[[nodiscard]] ListRowGeometry computeListRow(const ListRowMetrics& m, const BoxConstraints& constraints,
                                             const ListRowChildren& children);

} // namespace vantor_ui
