#pragma once

#include "vantor_ui/shapes/app_shape.h"

#include <optional>

namespace vantor_ui {

// The place of a row in the rounded block of its section.
enum class ItemPosition { start, middle, end, startAndEnd };

// n rows, row i: startAndEnd for one row, then end, middle, start.
[[nodiscard]] ItemPosition itemPositionInGroup(int count, int index);
// 24 at the top for start and startAndEnd, 24 at the bottom for end and startAndEnd; no position
// (a row outside any section) gives square corners.
[[nodiscard]] AppRadius listItemRadiusOf(std::optional<ItemPosition> position);
// The last row of a block draws no line under it; neither does the floating copy of a drag.
[[nodiscard]] bool isSeparatedAt(std::optional<ItemPosition> position, bool isDragCopy = false);

inline constexpr double kListItemRadius = 24.0;

} // namespace vantor_ui
