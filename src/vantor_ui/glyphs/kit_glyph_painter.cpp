/*
 * Installs a callback that moves the painter to the target box and draws the glyph with
 * GlyphPainter. It returns false, with nothing drawn, when no shapes can be found for the glyph.
 */
#include "vantor_ui/glyphs/kit_glyph_painter.h"

#include "vantor_ui/glyphs/glyph_painter.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/glyph_paint.h"

#include <QPainter>

namespace vantor_ui {

namespace {
const Glyph* drawable(const Glyph& glyph)
{
    if (!glyph.shapes().empty())
        return &glyph;
    // Marks without shapes are recognised by address, so a copy of one would not match.
    if (&glyph == &Marks::cross())
        return &Glyphs::cross();
    if (&glyph == &Marks::check())
        return &Glyphs::check();
    if (&glyph == &Marks::search())
        return &Glyphs::search();
    return nullptr;
}
} // namespace

void installGlyphPainter()
{
    setGlyphPainter([](QPainter& p, const Glyph& glyph, const QRectF& box, const Color& color, double fill) {
        const Glyph* g = drawable(glyph);
        if (!g)
            return false;
        p.save();
        p.translate(box.topLeft());
        GlyphPainter(*g, fill, color).paint(p, box.size());
        p.restore();
        return true;
    });
}

} // namespace vantor_ui
