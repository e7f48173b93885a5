#pragma once

#include "edrovin/syntax_highlighter.h"
#include "edrovin/syntax_language.h"

#include <QColor>
#include <QMarginsF>

#include <optional>

namespace kolven::edrovin {

// The gutter's look: its background, the fold icons' colour and the line numbers' text style;
// each left open falls back to the editor's theme and text style.
struct GutterStyle {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> foldIconColor;
    std::optional<EditorTextStyle> lineNumberStyle;
    bool operator==(const GutterStyle&) const = default;
};

// The caret colour (the text colour when open) and the selection fill.
struct CodeSelectionStyle {
    std::optional<QColor> cursorColor;
    QColor selectionColor = QColor::fromRgba(0x6E2195F3);
    bool operator==(const CodeSelectionStyle&) const = default;
};

// Everything the text area draws with.
struct CodeFieldStyle {
    HighlightTheme editorTheme;
    SyntaxLanguage language;
    std::optional<EditorTextStyle> textStyle;
    QMarginsF innerPadding;
    GutterStyle gutterStyle;
    CodeSelectionStyle selectionStyle;
};

// Fixed colours of the editor's marks.
struct CodeFieldColors {
    static constexpr QRgb kCurrentMatch = 0xFF01A2FF;
    static constexpr QRgb kOtherMatch = 0xA348D7FF;
    static constexpr QRgb kFlashFallback = 0xFFFFEB3B;
    static constexpr QRgb kDimLineNumber = 0xFF9E9E9E;
    static constexpr int kDimLineNumberAlpha = 120;
    static constexpr int kFoldBandAlpha = 60;
    static constexpr int kGuideAlpha = 100;
    static constexpr int kUnderlineAlpha = 150;
};

} // namespace kolven::edrovin
