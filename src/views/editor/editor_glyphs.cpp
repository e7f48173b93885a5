#include "views/editor/editor_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

namespace kolven::views::editor {

using vantor_ui::Glyph;

namespace {

std::shared_ptr<const vantor_ui::GlyphShape> line(const char* path)
{
    return vantor_ui::linePath(QString::fromLatin1(path));
}

std::shared_ptr<const vantor_ui::GlyphShape> body(const char* path)
{
    return std::make_shared<vantor_ui::GlyphPath>(vantor_ui::GlyphRole::body, QString::fromLatin1(path));
}

} // namespace

const Glyph& chevronUpGlyph()
{
    static const Glyph g(QStringLiteral("editor-chevron-up"), {line("M5.5 15.25 L12 8.75 L18.5 15.25")});
    return g;
}

const Glyph& replaceGlyph()
{
    // Two arrows turning into each other: the text found becomes the replacement.
    static const Glyph g(QStringLiteral("editor-replace"),
                         {line("M5 10 V8 A3 3 0 0 1 8 5 H17 M14.5 2.5 L17 5 L14.5 7.5"),
                          line("M19 14 V16 A3 3 0 0 1 16 19 H7 M9.5 16.5 L7 19 L9.5 21.5")});
    return g;
}

const Glyph& matchCaseGlyph()
{
    // "Aa": a capital and a small letter.
    static const Glyph g(QStringLiteral("editor-match-case"),
                         {line("M3 18 L7.5 6 L12 18 M4.7 13.5 H10.3"),
                          line("M20.5 11 V18 M20.5 14.5 A3 3 0 1 0 20.5 14.6")});
    return g;
}

const Glyph& regexGlyph()
{
    // ".*": a dot and an asterisk.
    static const Glyph g(QStringLiteral("editor-regex"),
                         {body("M4 17 A2 2 0 1 0 8 17 A2 2 0 1 0 4 17 Z"),
                          line("M16 4 V14 M11.7 6.5 L20.3 11.5 M20.3 6.5 L11.7 11.5")});
    return g;
}

} // namespace kolven::views::editor
