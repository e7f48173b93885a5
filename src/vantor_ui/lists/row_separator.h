#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/theme/measure.h"

#include <QRectF>

#include <optional>

class QPainter;

namespace vantor_ui {

// The hairline under a grouped row: it runs from the start of the title to 14 before the row's
// far edge, about three quarters of a logical pixel thick but always whole device pixels, with
// its bottom on the last whole device pixel at or above the row's bottom edge.
namespace RowSeparator {
inline constexpr double kEndIndent = 14.0;
// onSurface at alpha 0.14.
[[nodiscard]] Color colorOf(const Color& onSurface);
// max(1, round(0.75 × dpr)) / dpr.
[[nodiscard]] double thicknessFor(double devicePixelRatio);
// The fraction of a device pixel by which an edge at global y passes a pixel boundary.
[[nodiscard]] double overhangOf(double globalBottom, double devicePixelRatio);
// The line inside a row of that size whose bottom lies at globalBottom on screen; textStart is
// the title's start edge in the row (none: the row's start edge).
[[nodiscard]] QRectF lineRect(const QSizeF& rowSize, std::optional<double> textStart, TextDirection direction,
                              double globalBottom, double devicePixelRatio);
// A line is drawn only when the row is separated and neither it nor the next row is highlighted.
[[nodiscard]] bool isDrawn(bool separated, bool highlighted, bool nextHighlighted);
// Highlighted: emphasised (selected, error), pressed, or focused by the keyboard.
[[nodiscard]] bool isHighlighted(bool emphasized, bool pressed, bool focused, bool focusMovedByKey);
void paint(QPainter& p, const QRectF& line, const Color& color);
} // namespace RowSeparator

} // namespace vantor_ui
