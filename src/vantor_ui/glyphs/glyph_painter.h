#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/glyph.h"

#include <QSizeF>

class QPainter;

namespace vantor_ui {

// Paints a glyph into a box from its top-left corner, scaled by the shorter side over 24, at a
// fill from 0 (outlined) to 1 (filled) and a colour.
class GlyphPainter final {
public:
    static constexpr double kDesignBox = 24.0;
    static constexpr double kBaseStroke = 1.8;
    static constexpr double kFullLineStroke = 2.2;
    static constexpr double kDetailSwitch = 0.5;
    static constexpr double kBodyInset = 0.9; // half the base stroke

    GlyphPainter(const Glyph& glyph, double fill, const Color& color) : m_glyph(&glyph), m_fill(fill), m_color(color) {}

    void paint(QPainter& p, const QSizeF& size) const;
    [[nodiscard]] bool shouldRepaint(const GlyphPainter& old) const;

    // Width of line shapes: 1.8 empty, 2.2 full.
    [[nodiscard]] static double lineWidth(double fill);
    // How strongly details show: 1 at fill 0, none at one half, 1 again (as cut-outs) at fill 1.
    [[nodiscard]] static double detailAmount(double fill);
    // The stroke width that, clipped to a body of that shorter side, fills it from the outline in.
    [[nodiscard]] static double bodyFillStroke(double shorterSide, double fill);
    // Translucent colours and cut-outs composite through one layer at the colour's alpha.
    [[nodiscard]] static bool needsLayer(const Color& color, double fill);

private:
    void paintPasses(QPainter& p, const QColor& solid) const;
    const Glyph* m_glyph;
    double m_fill;
    Color m_color;
};

} // namespace vantor_ui
