#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/shapes/app_shape.h"

class QPainter;

namespace vantor_ui {

// One painted edge of a shape: colour, width and where the stroke lies against the outline
// (-1 wholly inside, 0 centred on it, 1 wholly outside; larger values stand further off).
struct BorderSide {
    enum class Style { none, solid };
    Color color = Color::fromArgb32(0xFF000000);
    double width = 1.0;
    Style style = Style::none;
    double strokeAlign = -1.0;

    [[nodiscard]] static BorderSide none() { return {}; }
    [[nodiscard]] static BorderSide solid(const Color& c, double width = 1.0, double strokeAlign = -1.0)
    {
        return {c, width, Style::solid, strokeAlign};
    }
    [[nodiscard]] bool isVisible() const { return style != Style::none && width > 0.0; }
    // A none side reads as a transparent side of zero width, so a side fades in from nothing.
    [[nodiscard]] static BorderSide lerp(const BorderSide& a, const BorderSide& b, double t);
    // Offset of the stroke's centre line from the outline, positive outwards.
    [[nodiscard]] double centreOffset() const { return width / 2.0 * strokeAlign; }

    bool operator==(const BorderSide&) const = default;
};

// Strokes the side along the shape's outline of rect; nothing for an invisible side.
void paintBorder(QPainter& p, const AppShape& shape, const QRectF& rect, const BorderSide& side);
// How far a side reaches outside the outline (0 for sides inside it).
[[nodiscard]] double outsideExtent(const BorderSide& side);

} // namespace vantor_ui
