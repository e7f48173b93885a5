#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::features {

// The completion contract of the code editor component: what a completion source receives and
// what it answers. Kept beside the sources until the editor component carries it itself.

// A template inserted instead of the key: "$0" marks the caret, "\" escapes "$", "}" and "\",
// a line feed continues with the current line's indentation and a tab inserts one indentation unit.
struct EdrovinSnippet {
    QString text;
    bool operator==(const EdrovinSnippet&) const = default;
};

struct EdrovinSuggestion {
    QString key;
    std::optional<QString> hint;
    std::optional<EdrovinSnippet> snippet;
    bool operator==(const EdrovinSuggestion&) const = default;
};

struct EdrovinCompletion {
    // The text before the caret that the chosen entry replaces.
    QString prefix;
    std::vector<EdrovinSuggestion> suggestions;
};

// The merged span of lines edited between two document versions.
struct EdrovinLineEdit {
    int line = 0;
    int inserted = 0;
    int removed = 0;
};

// The document's lines as the editor hands them over: fetched lazily and cached by the editor.
class EdrovinDocumentLines {
public:
    virtual ~EdrovinDocumentLines() = default;
    [[nodiscard]] virtual int lineCount() const = 0;
    [[nodiscard]] virtual QString line(int index) const = 0;
};

struct EdrovinCompletionRequest {
    std::shared_ptr<const EdrovinDocumentLines> lines;
    int version = 0;
    // The edit since an older version, or none when the edit log no longer reaches it.
    std::function<std::optional<EdrovinLineEdit>(int)> editedLinesSince;
    int line = 0;
    QString lineText;
    // UTF-16 code units into lineText.
    int column = 0;
    QSet<QString> words;

    [[nodiscard]] QString textBeforeCaret() const { return lineText.left(column); }
};

using EdrovinCompletionSource = std::function<std::optional<EdrovinCompletion>(const EdrovinCompletionRequest&)>;

} // namespace kolven::features
