#pragma once

#include "edrovin/latch.h"
#include "edrovin/syntax_language.h"
#include "platform/runtime/lifetime_scope.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::edrovin {

// A text style where every field may be left to the style around it.
struct EditorTextStyle {
    std::optional<QColor> color;
    std::optional<QColor> backgroundColor;
    std::optional<int> weight; // QFont::Weight
    std::optional<bool> italic;
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    QStringList fontFamilyFallback;
    // Row height as a multiple of the font size.
    std::optional<double> height;
    // OpenType features such as "tnum" (tabular figures).
    QStringList fontFeatures;

    // This style with other's set fields on top.
    [[nodiscard]] EditorTextStyle merged(const EditorTextStyle& other) const;
    bool operator==(const EditorTextStyle&) const = default;
};

// Scope name to style; "root" carries the text and background colours.
using HighlightTheme = std::map<QString, EditorTextStyle>;

// A styled run of text with styled children; the text of a span comes before its children.
struct StyledSpan {
    QString text;
    std::optional<EditorTextStyle> style;
    std::vector<StyledSpan> children;
    bool operator==(const StyledSpan&) const = default;
    [[nodiscard]] QString plainText() const;
};

// A line ready for the text layout: its text and character formats.
struct HighlightedLine {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

// One language with its resolved theme and base style; highlights a line into a span tree.
// A value: copied to the worker for background passes.
class SyntaxGrammar final {
public:
    SyntaxGrammar(SyntaxLanguage language, HighlightTheme theme, std::optional<EditorTextStyle> baseStyle);
    [[nodiscard]] std::optional<StyledSpan> highlight(const QString& text) const;
    [[nodiscard]] std::vector<std::optional<StyledSpan>> highlightAll(const std::vector<QString>& texts) const;
    [[nodiscard]] const HighlightTheme& theme() const { return m_theme; }

private:
    SyntaxLanguage m_language;
    HighlightTheme m_theme;
    std::optional<EditorTextStyle> m_base;
};

// Turns editor lines into styled text, per line and without state across lines. Results are
// cached by the line's text (8000 lines; the cache is emptied whole when full); lines longer
// than 4096 UTF-16 units are never highlighted; visible lines can be highlighted in advance,
// on a worker when they hold 2000 units or more. UI thread only.
class SyntaxHighlighter final {
public:
    static constexpr qsizetype kMaxLineLength = 4096;
    static constexpr int kCacheSize = 8000;
    static constexpr qsizetype kBackgroundUnits = 2000;

    SyntaxHighlighter(std::optional<EditorTextStyle> textStyle, HighlightTheme editorTheme, SyntaxLanguage language);
    ~SyntaxHighlighter();

    [[nodiscard]] std::optional<StyledSpan> lineSpan(const QString& text);
    [[nodiscard]] bool hasLineSpan(const QString& text) const;
    // Returns the running pass when one runs; the new request is not queued.
    QCoro::Task<void> preHighlightLines(std::vector<std::int64_t> lines, std::function<QString(std::int64_t)> lineText);
    [[nodiscard]] bool isPreHighlighting() const { return static_cast<bool>(m_pending); }

    // The line's character formats; an empty family and a size of 0 leave the font to the
    // layout the formats go into.
    [[nodiscard]] HighlightedLine buildHighlightedLine(const QString& text, bool highlightNow, const QString& fontFamily,
                                                       double fontSize);
    [[nodiscard]] HighlightedLine buildPlainLine(const QString& text, const QString& fontFamily, double fontSize) const;
    void clearCache()
    {
        m_cache.clear();
        m_dropped.clear();
    }
    // Frees up to that many entries of caches emptied before (all with a negative count), so
    // emptying a full cache costs no one frame the whole price.
    void releaseDropped(qsizetype entries);
    [[nodiscard]] bool hasDropped() const { return !m_dropped.empty(); }
    [[nodiscard]] int cachedLines() const { return static_cast<int>(m_cache.size()); }

    // Lines highlighted so far, on the UI thread and on workers (for tests and diagnostics).
    [[nodiscard]] int highlightedOnUiThread() const { return m_uiCount; }
    [[nodiscard]] int highlightedOnWorkers() const { return m_workerCount; }

private:
    void remember(const QString& text, std::optional<StyledSpan> span);
    [[nodiscard]] QTextCharFormat formatOf(const EditorTextStyle& merged, const QString& fontFamily, double fontSize) const;
    void addSpan(const StyledSpan& span, const EditorTextStyle& inherited, const QString& fontFamily, double fontSize,
                 HighlightedLine& out) const;
    QCoro::Task<void> runPreHighlight(std::vector<std::int64_t> lines, std::function<QString(std::int64_t)> lineText,
                                      std::shared_ptr<Latch> latch);

    std::optional<EditorTextStyle> m_textStyle;
    HighlightTheme m_theme;
    SyntaxGrammar m_grammar;
    QHash<QString, std::optional<StyledSpan>> m_cache;
    std::vector<QHash<QString, std::optional<StyledSpan>>> m_dropped;
    std::shared_ptr<Latch> m_pending;
    int m_uiCount = 0;
    int m_workerCount = 0;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::edrovin
