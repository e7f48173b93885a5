/*
 * Builds the map from highlight class to text style that colours the code. atomOneTheme() fills a
 * fixed palette for dark or light, and editorHighlightTheme() starts from it, copies styles to
 * further class names and replaces the root with the scheme's colours. Later writes to a class
 * win, so the order of the steps matters.
 */
#include "edrovin/view/highlight_theme.h"

#include "vantor_ui/color/color_scheme.h"

#include <initializer_list>

namespace kolven::edrovin {

namespace {

EditorTextStyle colored(QRgb rgb, bool italic = false)
{
    EditorTextStyle s;
    // The palette literals carry no alpha, and fromRgb() ignores it, so the colours come out
    // opaque.
    s.color = QColor::fromRgb(rgb);
    if (italic)
        s.italic = true;
    return s;
}

void put(HighlightTheme& theme, std::initializer_list<const char*> names, const EditorTextStyle& style)
{
    for (const char* name : names)
        theme[QString::fromLatin1(name)] = style;
}

} // namespace

HighlightTheme atomOneTheme(bool dark)
{
    HighlightTheme t;
    EditorTextStyle root = colored(dark ? 0xABB2BF : 0x383A42);
    root.backgroundColor = QColor::fromRgb(dark ? 0x282C34 : 0xFAFAFA);
    t[QStringLiteral("root")] = root;
    put(t, {"comment", "quote"}, colored(dark ? 0x5C6370 : 0xA0A1A7, true));
    put(t, {"doctag", "keyword", "formula"}, colored(dark ? 0xC678DD : 0xA626A4));
    put(t, {"section", "name", "selector-tag", "deletion", "subst"}, colored(dark ? 0xE06C75 : 0xE45649));
    put(t, {"literal"}, colored(dark ? 0x56B6C2 : 0x0184BB));
    put(t, {"string", "regexp", "addition", "attribute", "meta-string"}, colored(dark ? 0x98C379 : 0x50A14F));
    put(t, {"attr", "variable", "template-variable", "type", "selector-class", "selector-attr", "selector-pseudo", "number"},
        colored(dark ? 0xD19A66 : 0x986801));
    put(t, {"symbol", "bullet", "link", "meta", "selector-id", "title"}, colored(dark ? 0x61AEEE : 0x4078F2));
    put(t, {"built_in", "title.class_"}, colored(dark ? 0xE6C07B : 0xC18401));
    // Sets the weight alone and leaves the colour unset.
    EditorTextStyle strong;
    strong.weight = 700;
    t[QStringLiteral("strong")] = strong;
    EditorTextStyle emphasis;
    emphasis.italic = true;
    t[QStringLiteral("emphasis")] = emphasis;
    return t;
}

HighlightTheme editorHighlightTheme(const vantor_ui::ColorScheme& scheme, SyntaxLanguage language)
{
    HighlightTheme t = atomOneTheme(scheme.isDark());
    // Overwrites the target if it already has a style, and does nothing when the source class is
    // missing.
    const auto copy = [&t](const char* to, const char* from) {
        if (const auto it = t.find(QString::fromLatin1(from)); it != t.end())
            t[QString::fromLatin1(to)] = it->second;
    };
    // Replaces the palette's own "attr" style: in dark, 0xD19A66 gives way to 0xE06C75.
    copy("attr", "name");
    copy("property", "name");
    copy("title.function", "title");
    copy("title.class", "title.class_");
    copy("title.class.inherited", "title.class_");
    copy("variable.language", "built_in");
    // For JSON alone, keywords take the literal colour.
    if (language.id() == SyntaxLanguage::Id::json)
        copy("keyword", "literal");
    EditorTextStyle root;
    root.color = scheme.onSurface.toQColor();
    root.backgroundColor = scheme.surface.toQColor();
    // Replaces the whole root style, so nothing of the palette's root remains.
    t[QStringLiteral("root")] = root;
    return t;
}

} // namespace kolven::edrovin
