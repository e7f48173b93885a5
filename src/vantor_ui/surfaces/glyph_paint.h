#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/glyph.h"

#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace vantor_ui {

// Paints a glyph into a square at a fill (0 outlined, 1 filled). The icon library installs the
// real painter; until then the few marks the surfaces need are drawn here by name.
using GlyphPaintFn = std::function<bool(QPainter&, const Glyph&, const QRectF&, const Color&, double fill)>;
void setGlyphPainter(GlyphPaintFn fn);
void paintGlyph(QPainter& p, const Glyph& glyph, const QRectF& box, const Color& color, double fill = 1.0);

// The marks of the surfaces, on a 24-unit grid.
namespace Marks {
[[nodiscard]] const Glyph& cross();
[[nodiscard]] const Glyph& check();
// A magnifier: a circle about (10.3, 10.3) of radius 6.9 and a handle from (15.18, 15.18) to (20.6, 20.6).
[[nodiscard]] const Glyph& search();
[[nodiscard]] const Glyph& inbox();
[[nodiscard]] const Glyph& alert();
} // namespace Marks

} // namespace vantor_ui

#include "vantor_ui/theme/kit_widget.h"

namespace vantor_ui {

// A glyph at a size and colour; unset ones come from the icon theme above.
class GlyphMark final : public KitWidget {
    Q_OBJECT
public:
    GlyphMark(const Glyph& glyph, std::optional<double> size = std::nullopt, std::optional<Color> color = std::nullopt,
              double fill = 1.0, QWidget* parent = nullptr);
    void setColor(std::optional<Color> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    [[nodiscard]] double side() const;
    const Glyph* m_glyph;
    std::optional<double> m_size;
    std::optional<Color> m_color;
    double m_fill;
};

} // namespace vantor_ui
