/*
 * Data passed between the editor and a completion source: the source gets a request describing the
 * text and caret, and returns a prefix with suggestions, or none.
 */
#pragma once

#include "edrovin/document_lines.h"
#include "edrovin/editor_types.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::edrovin {

// A template with tab stops.
struct EdrovinSnippet {
    QString text;
    bool operator==(const EdrovinSnippet&) const = default;
};

struct EdrovinSuggestion {
    QString label;
    std::optional<QString> hint;
    std::optional<EdrovinSnippet> snippet;
    bool operator==(const EdrovinSuggestion&) const = default;
};

struct EdrovinCompletion {
    // The text before the caret that a suggestion replaces; its length in code points decides
    // where the replacement starts.
    QString prefix;
    std::vector<EdrovinSuggestion> suggestions;
};

// What a completion source is asked with.
struct EdrovinCompletionRequest {
    DocumentLines lines;
    std::int64_t version = 0;
    std::function<std::optional<LineEdit>(std::int64_t)> editedLinesSince;
    std::int64_t line = 0;
    QString lineText;
    // Counts UTF-16 units into lineText, not code points, which is why textBeforeCaret can pass it
    // straight to left().
    qsizetype column = 0;
    QSet<QString> words;

    [[nodiscard]] QString textBeforeCaret() const { return lineText.left(column); }
};

using CompletionSource = std::function<std::optional<EdrovinCompletion>(const EdrovinCompletionRequest&)>;

} // namespace kolven::edrovin
