#include "views/editor/editor_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

namespace kolven::views::editor {

using vantor_ui::Glyph;

using vantor_ui::bodyPath;
using vantor_ui::linePath;

const Glyph& chevronUpGlyph()
{
    static const Glyph g(QStringLiteral("editor-chevron-up"), {linePath("M5.5 15.25 L12 8.75 L18.5 15.25")});
    return g;
}

const Glyph& replaceGlyph()
{
    // Two arrows turning into each other: the text found becomes the replacement.
    static const Glyph g(QStringLiteral("editor-replace"),
                         {linePath("M5 10 V8 A3 3 0 0 1 8 5 H17 M14.5 2.5 L17 5 L14.5 7.5"),
                          linePath("M19 14 V16 A3 3 0 0 1 16 19 H7 M9.5 16.5 L7 19 L9.5 21.5")});
    return g;
}

const Glyph& matchCaseGlyph()
{
    // "Aa": a capital and a small letter.
    static const Glyph g(QStringLiteral("editor-match-case"),
                         {linePath("M3 18 L7.5 6 L12 18 M4.7 13.5 H10.3"),
                          linePath("M20.5 11 V18 M20.5 14.5 A3 3 0 1 0 20.5 14.6")});
    return g;
}

const Glyph& regexGlyph()
{
    // ".*": a dot and an asterisk.
    static const Glyph g(QStringLiteral("editor-regex"),
                         {bodyPath("M4 17 A2 2 0 1 0 8 17 A2 2 0 1 0 4 17 Z"),
                          linePath("M16 4 V14 M11.7 6.5 L20.3 11.5 M20.3 6.5 L11.7 11.5")});
    return g;
}

} // namespace kolven::views::editor
