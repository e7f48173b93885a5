/*
 * Holds the icons as path strings, with closed shapes passed to bodyPath and strokes to linePath.
 * Each accessor builds its glyph in a function-local static on the first call and then returns the
 * same object, so a caller may keep its address, as the icon fields of buttons do.
 */
#include "views/profiles/profiles_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

namespace kolven::views::profiles {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;
using vantor_ui::bodyPath;
using vantor_ui::linePath;

const Glyph& qrCodeGlyph()
{
    static const Glyph g(QStringLiteral("profiles-qr"),
                         {bodyPath("M4 4 H10 V10 H4 Z M14 4 H20 V10 H14 Z M4 14 H10 V20 H4 Z"),
                          linePath("M14 14 H16.5 V16.5 M20 14 V17 M14 20 H17 M19 19.5 H20.2")});
    return g;
}

const Glyph& fileUploadGlyph()
{
    static const Glyph g(QStringLiteral("profiles-file-up"),
                         {bodyPath("M6 3 H14 L19 8 V21 H6 Z"), linePath("M12.5 18 V11 M9.5 13.8 L12.5 10.8 L15.5 13.8")});
    return g;
}

const Glyph& cloudDownloadGlyph()
{
    // The arrow's shaft runs from 10.5 down to 20.5 and crosses the cloud's base at 17.5, so the
    // head hangs below the cloud. Moving the base means moving the arrow with it.
    static const Glyph g(QStringLiteral("profiles-cloud-down"),
                         {bodyPath("M7 17.5 A4.5 4.5 0 0 1 6.6 8.6 A6 6 0 0 1 18 9.6 A4 4 0 0 1 17.5 17.5 Z"),
                          linePath("M12 10.5 V20.5 M9 17.5 L12 20.5 L15 17.5")});
    return g;
}

const Glyph& gridPlusGlyph()
{
    // Three squares leave the lower right quarter free; the plus is centred there at (17, 17),
    // reaching 3.5 each way, from 13.5 to 20.5.
    static const Glyph g(QStringLiteral("profiles-grid-plus"),
                         {bodyPath("M4 4 H10 V10 H4 Z M14 4 H20 V10 H14 Z M4 14 H10 V20 H4 Z"), linePath("M17 13.5 V20.5 M13.5 17 H20.5")});
    return g;
}

const Glyph& linkGlyph()
{
    static const Glyph g(QStringLiteral("profiles-link"),
                         {linePath("M10.5 13.5 L13.5 10.5 M9 11 L7 13 A3.5 3.5 0 0 0 11 17 L13 15 M15 13 L17 11 A3.5 3.5 0 0 0 13 7 L11 9")});
    return g;
}

const Glyph& moreGlyph()
{
    static const Glyph g(QStringLiteral("profiles-more"),
                         {vantor_ui::ring(6, 12, 1.6),
                          vantor_ui::ring(12, 12, 1.6),
                          vantor_ui::ring(18, 12, 1.6)});
    return g;
}

const Glyph& puzzleGlyph()
{
    static const Glyph g(QStringLiteral("profiles-puzzle"),
                         {bodyPath("M5 7 H9 A2.5 2.5 0 1 1 14 7 H18 V11 A2.5 2.5 0 1 1 18 16 V20 H5 Z")});
    return g;
}

} // namespace kolven::views::profiles
