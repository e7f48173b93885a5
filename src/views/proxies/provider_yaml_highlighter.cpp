/*
 * Colours YAML block by block: a separate lexer object formats each line, and part of each format
 * is copied onto the document. setScheme() has to come first, since it builds that lexer from the
 * table made by themeOf(); until then highlightBlock() leaves the text plain. A later scheme that
 * yields an equal table changes nothing, while a different one replaces the lexer and colours the
 * text again.
 */
#include "views/proxies/provider_yaml_highlighter.h"

#include <QFont>
#include <QTextCharFormat>

namespace kolven::views::proxies {

// The cast picks the base constructor that takes a mere parent, so the document is attached by
// setDocument() below.
ProviderYamlHighlighter::ProviderYamlHighlighter(QTextDocument* document, QObject* owner)
    : QSyntaxHighlighter(document ? static_cast<QObject*>(document) : owner)
{
    if (document)
        setDocument(document);
}

ProviderYamlHighlighter::~ProviderYamlHighlighter() = default;

edrovin::HighlightTheme ProviderYamlHighlighter::themeOf(const vantor_ui::ColorScheme& s)
{
    using edrovin::EditorTextStyle;
    auto colored = [](const vantor_ui::Color& c) {
        EditorTextStyle style;
        style.color = c.toQColor();
        return style;
    };
    EditorTextStyle comment = colored(s.onSurfaceVariant.withAlpha(0.8));
    comment.italic = true;
    EditorTextStyle key = colored(s.primary);
    key.weight = QFont::Medium;
    const EditorTextStyle value = colored(s.tertiary);
    const EditorTextStyle constant = colored(vantor_ui::ColorSchemeExtension::warning(s));
    return {
        {QStringLiteral("root"), colored(s.onSurface)},
        {QStringLiteral("attr"), key},
        {QStringLiteral("string"), colored(vantor_ui::ColorSchemeExtension::success(s))},
        {QStringLiteral("number"), constant},
        {QStringLiteral("literal"), constant},
        {QStringLiteral("comment"), comment},
        {QStringLiteral("bullet"), colored(s.onSurfaceVariant)},
        {QStringLiteral("punctuation"), colored(s.onSurfaceVariant)},
        {QStringLiteral("meta"), colored(s.onSurfaceVariant)},
        {QStringLiteral("variable"), value},
        {QStringLiteral("type"), value},
        {QStringLiteral("tag"), value},
    };
}

void ProviderYamlHighlighter::setScheme(const vantor_ui::ColorScheme& scheme)
{
    edrovin::HighlightTheme theme = themeOf(scheme);
    // The test of m_lines lets the first call through even if its theme equals the default one.
    if (m_lines && theme == m_theme)
        return;
    // A copy stays behind for the next comparison, because the original is moved into the lexer.
    m_theme = theme;
    m_lines = std::make_unique<edrovin::SyntaxHighlighter>(std::nullopt, std::move(theme),
                                                           edrovin::SyntaxLanguage(edrovin::SyntaxLanguage::Id::yaml));
    rehighlight();
}

void ProviderYamlHighlighter::highlightBlock(const QString& text)
{
    // Overlong lines stay plain, as in the code editor; nothing before a scheme is known.
    if (!m_lines || text.isEmpty() || text.size() > edrovin::SyntaxHighlighter::kMaxLineLength)
        return;
    // No block state is set, so an edit does not ripple to the lines after it.
    const edrovin::HighlightedLine line = m_lines->buildHighlightedLine(text, true, QString(), 0);
    // Only colour, weight and slant: the editor's own font stays.
    for (const QTextLayout::FormatRange& range : line.formats) {
        QTextCharFormat f;
        f.setForeground(range.format.foreground());
        // An unset weight is left unset instead of being written as a default.
        if (range.format.hasProperty(QTextFormat::FontWeight))
            f.setFontWeight(range.format.fontWeight());
        if (range.format.hasProperty(QTextFormat::FontItalic))
            f.setFontItalic(range.format.fontItalic());
        setFormat(range.start, range.length, f);
    }
}

} // namespace kolven::views::proxies
