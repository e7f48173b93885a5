/*
 * Turns a line of text into a tree of styled spans and flattens that tree into character formats
 * for a text layout. SyntaxGrammar pairs lexer tokens with theme styles, and SyntaxHighlighter
 * caches the results by line text, so equal lines share one entry. Lines reach the cache through
 * lineSpan or, for a large batch, through a worker that runs on copies and whose results are
 * stored after it returns. Full caches are moved to m_dropped and wait there for releaseDropped or
 * clearCache.
 */
#include "edrovin/syntax_highlighter.h"

#include "platform/runtime/task.h"

#include <QSet>

namespace kolven::edrovin {

EditorTextStyle EditorTextStyle::merged(const EditorTextStyle& o) const
{
    EditorTextStyle out = *this;
    if (o.color)
        out.color = o.color;
    if (o.backgroundColor)
        out.backgroundColor = o.backgroundColor;
    if (o.weight)
        out.weight = o.weight;
    if (o.italic)
        out.italic = o.italic;
    if (o.fontFamily)
        out.fontFamily = o.fontFamily;
    if (o.fontSize)
        out.fontSize = o.fontSize;
    if (o.height)
        out.height = o.height;
    if (!o.fontFeatures.isEmpty())
        out.fontFeatures = o.fontFeatures;
    if (!o.fontFamilyFallback.isEmpty())
        out.fontFamilyFallback = o.fontFamilyFallback;
    return out;
}

QString StyledSpan::plainText() const
{
    QString out = text;
    for (const StyledSpan& c : children)
        out += c.plainText();
    return out;
}

namespace {

HighlightTheme resolveTheme(HighlightTheme theme)
{
    if (theme.count(QStringLiteral("tag")) == 0) {
        if (const auto it = theme.find(QStringLiteral("selector-tag")); it != theme.end())
            theme[QStringLiteral("tag")] = it->second;
        else if (const auto name = theme.find(QStringLiteral("name")); name != theme.end())
            theme[QStringLiteral("tag")] = name->second;
    }
    return theme;
}

// The style of a scope; "title.function" falls back to "title".
std::optional<EditorTextStyle> styleOf(const HighlightTheme& theme, const QString& scope)
{
    QString key = scope;
    for (;;) {
        if (const auto it = theme.find(key); it != theme.end())
            return it->second;
        const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return std::nullopt;
        key.truncate(dot);
    }
}

} // namespace

SyntaxGrammar::SyntaxGrammar(SyntaxLanguage language, HighlightTheme theme, std::optional<EditorTextStyle> baseStyle)
    : m_language(language), m_theme(resolveTheme(std::move(theme))), m_base(std::move(baseStyle))
{
}

// The children cover the whole text in order, with unstyled ones for the gaps between tokens. For
// YAML "a: 1" the tokens at 0 and 3 give "a", ": " and "1".
std::optional<StyledSpan> SyntaxGrammar::highlight(const QString& text) const
{
    if (text.isEmpty())
        return std::nullopt;
    try {
        StyledSpan root{QString(), m_base, {}};
        qsizetype at = 0;
        for (const SyntaxToken& t : m_language.lex(text)) {
            // Tokens must be sorted, apart and within the text, or the slices would repeat or lose
            // characters. The throw goes no further than the catch below, which keeps the full
            // text in the base style.
            if (t.start < at || t.start + t.length > text.size())
                throw std::logic_error("token outside the line");
            if (t.start > at)
                root.children.push_back({text.mid(at, t.start - at), std::nullopt, {}});
            root.children.push_back({text.mid(t.start, t.length), styleOf(m_theme, t.scope), {}});
            at = t.start + t.length;
        }
        if (at < text.size())
            root.children.push_back({text.mid(at), std::nullopt, {}});
        return root;
    } catch (...) {
        return StyledSpan{text, m_base, {}};
    }
}

// Results keep the order of texts, since runPreHighlight pairs them by index.
std::vector<std::optional<StyledSpan>> SyntaxGrammar::highlightAll(const std::vector<QString>& texts) const
{
    std::vector<std::optional<StyledSpan>> out;
    out.reserve(texts.size());
    for (const QString& t : texts)
        out.push_back(highlight(t));
    return out;
}

// Members are built in declaration order, so m_textStyle and m_theme copy the arguments before
// m_grammar moves from them. Keep m_grammar declared after both.
SyntaxHighlighter::SyntaxHighlighter(std::optional<EditorTextStyle> textStyle, HighlightTheme editorTheme,
                                     SyntaxLanguage language)
    : m_textStyle(textStyle), m_theme(editorTheme), m_grammar(language, std::move(editorTheme), std::move(textStyle))
{
}

SyntaxHighlighter::~SyntaxHighlighter() = default;

void SyntaxHighlighter::remember(const QString& text, std::optional<StyledSpan> span)
{
    // The test comes before the insert, so the cache holds at most 8000 lines and the next one
    // starts a fresh cache.
    if (m_cache.size() >= kCacheSize) {
        // Emptied whole; the old entries are freed by releaseDropped, a share at a time.
        m_dropped.push_back(std::move(m_cache));
        m_cache = {};
    }
    m_cache.insert(text, std::move(span));
}

void SyntaxHighlighter::releaseDropped(qsizetype entries)
{
    if (entries < 0) {
        m_dropped.clear();
        return;
    }
    // Takes the newest dropped cache first and removes it once empty. With 500 entries a call, a
    // single cache of 8000 is gone after 16 calls.
    while (entries > 0 && !m_dropped.empty()) {
        auto& hash = m_dropped.back();
        while (entries > 0 && !hash.isEmpty()) {
            hash.erase(hash.begin());
            --entries;
        }
        if (hash.isEmpty())
            m_dropped.pop_back();
    }
}

std::optional<StyledSpan> SyntaxHighlighter::lineSpan(const QString& text)
{
    if (text.size() > kMaxLineLength)
        return std::nullopt;
    // An empty line is cached too, as nullopt, so a hit is told by the iterator and not by the
    // value.
    if (const auto it = m_cache.constFind(text); it != m_cache.constEnd())
        return *it;
    std::optional<StyledSpan> span = m_grammar.highlight(text);
    ++m_uiCount;
    remember(text, span);
    return span;
}

bool SyntaxHighlighter::hasLineSpan(const QString& text) const
{
    // True means there is nothing left to compute, not that lineSpan returns a span: an overlong
    // line gives nullopt there.
    return text.size() > kMaxLineLength || m_cache.contains(text);
}

QCoro::Task<void> SyntaxHighlighter::preHighlightLines(std::vector<std::int64_t> lines,
                                                       std::function<QString(std::int64_t)> lineText)
{
    if (m_pending) {
        co_await LatchAwaiter{m_pending};
        co_return;
    }
    auto latch = std::make_shared<Latch>();
    // Set before the pass starts, so that a call made while it is suspended finds the latch and
    // waits.
    m_pending = latch;
    co_await runPreHighlight(std::move(lines), std::move(lineText), latch);
}

QCoro::Task<void> SyntaxHighlighter::runPreHighlight(std::vector<std::int64_t> lines,
                                                     std::function<QString(std::int64_t)> lineText,
                                                     std::shared_ptr<Latch> latch)
{
    // Not dropped with the highlighter: its latch must open for whoever waits on it.
    const runtime::ScopeRef scope = m_scope.ref();
    // Only distinct, uncached lines of allowed length count towards the total. Three lines of 900
    // units, two of them equal, make 1800 and stay on this thread.
    std::vector<QString> texts;
    QSet<QString> seen;
    qsizetype total = 0;
    for (std::int64_t line : lines) {
        QString t = lineText(line);
        if (t.size() > kMaxLineLength || m_cache.contains(t) || seen.contains(t))
            continue;
        seen.insert(t);
        total += t.size();
        texts.push_back(std::move(t));
    }
    std::exception_ptr failure;
    try {
        if (total >= kBackgroundUnits) {
            // The lambda holds copies, so the worker touches no member while the UI thread goes on
            // or the highlighter is destroyed. After the await the object may be gone, so scope is
            // asked before a member is used.
            auto results = co_await runtime::runInWorker([grammar = m_grammar, texts] { return grammar.highlightAll(texts); });
            if (!scope.isGone()) {
                m_workerCount += static_cast<int>(texts.size());
                for (std::size_t i = 0; i < texts.size(); ++i)
                    remember(texts[i], std::move(results[i]));
            }
        } else {
            for (const QString& t : texts)
                (void)lineSpan(t);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // m_pending is cleared before the latch opens, so a resumed waiter can start a new pass at
    // once. The latch opens after a failure too, or waiters would hang; the error is then rethrown
    // to the caller that started the pass.
    if (!scope.isGone() && m_pending == latch)
        m_pending.reset();
    latch->complete();
    if (failure)
        std::rethrow_exception(failure);
}

// Colour, weight and italics come from the style, family and size from the arguments. The colour
// falls back to the theme's "root", then to black.
QTextCharFormat SyntaxHighlighter::formatOf(const EditorTextStyle& merged, const QString& fontFamily, double fontSize) const
{
    QTextCharFormat f;
    QColor color = Qt::black;
    if (merged.color)
        color = *merged.color;
    else if (const auto root = m_theme.find(QStringLiteral("root")); root != m_theme.end() && root->second.color)
        color = *root->second.color;
    f.setForeground(color);
    // Without a family or size the text takes its layout's font: no font to resolve per range.
    if (!fontFamily.isEmpty())
        f.setFontFamilies(QStringList{fontFamily} + (m_textStyle ? m_textStyle->fontFamilyFallback : QStringList()));
    if (fontSize > 0)
        f.setFontPointSize(fontSize);
    if (merged.weight)
        f.setFontWeight(*merged.weight);
    if (merged.italic)
        f.setFontItalic(*merged.italic);
    return f;
}

// Each range starts at the length of the text so far, so ranges follow one another without
// overlap. Children inherit the style merged here, not the one passed in.
void SyntaxHighlighter::addSpan(const StyledSpan& span, const EditorTextStyle& inherited, const QString& fontFamily,
                                double fontSize, HighlightedLine& out) const
{
    const EditorTextStyle merged = span.style ? inherited.merged(*span.style) : inherited;
    if (!span.text.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(out.text.size());
        range.length = static_cast<int>(span.text.size());
        range.format = formatOf(merged, fontFamily, fontSize);
        out.formats.push_back(range);
        out.text += span.text;
    }
    for (const StyledSpan& c : span.children)
        addSpan(c, merged, fontFamily, fontSize, out);
}

HighlightedLine SyntaxHighlighter::buildHighlightedLine(const QString& text, bool highlightNow, const QString& fontFamily,
                                                        double fontSize)
{
    // Without highlightNow nothing is lexed: a line not in the cache comes back plain and can be
    // built again once it is cached.
    std::optional<StyledSpan> span;
    if (highlightNow)
        span = lineSpan(text);
    else if (const auto it = m_cache.constFind(text); it != m_cache.constEnd())
        span = *it;
    if (!span || text.isEmpty())
        return buildPlainLine(text, fontFamily, fontSize);
    EditorTextStyle root;
    if (m_textStyle)
        root = *m_textStyle;
    else if (const auto it = m_theme.find(QStringLiteral("root")); it != m_theme.end())
        root = it->second;
    HighlightedLine out;
    addSpan(*span, root, fontFamily, fontSize, out);
    return out;
}

HighlightedLine SyntaxHighlighter::buildPlainLine(const QString& text, const QString& fontFamily, double fontSize) const
{
    EditorTextStyle base;
    if (m_textStyle)
        base = *m_textStyle;
    else if (const auto it = m_theme.find(QStringLiteral("root")); it != m_theme.end())
        base = it->second;
    HighlightedLine out;
    // An empty line becomes one space, so its range has length 1 and the result's text is longer
    // than the input.
    out.text = text.isEmpty() ? QStringLiteral(" ") : text;
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = static_cast<int>(out.text.size());
    range.format = formatOf(base, fontFamily, fontSize);
    out.formats.push_back(range);
    return out;
}

} // namespace kolven::edrovin
