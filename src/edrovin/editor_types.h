#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::edrovin {

enum class TextAffinity { upstream, downstream };

// A selection in document characters: base is the anchored end, extent the moving one.
struct TextSelection {
    std::int64_t base = 0;
    std::int64_t extent = 0;
    TextAffinity affinity = TextAffinity::downstream;
    bool isDirectional = false;

    static TextSelection collapsed(std::int64_t offset) { return {offset, offset}; }
    [[nodiscard]] std::int64_t start() const { return std::min(base, extent); }
    [[nodiscard]] std::int64_t end() const { return std::max(base, extent); }
    [[nodiscard]] bool isCollapsed() const { return base == extent; }
    bool operator==(const TextSelection&) const = default;
};

// Starting at line, removed + 1 lines were replaced by inserted + 1 lines.
struct LineEdit {
    std::int64_t inserted = 0;
    std::int64_t line = 0;
    std::int64_t removed = 0;
    bool operator==(const LineEdit&) const = default;

    // q expressed in the text after this edit, folded into one span.
    [[nodiscard]] LineEdit mergedWith(const LineEdit& q) const
    {
        const std::int64_t low = std::min(line, q.line);
        const std::int64_t high = std::max(line + inserted, q.line + q.removed);
        return {high + q.inserted - q.removed - low, low, high + removed - inserted - low};
    }
};

// What changed since the view last took it.
struct EdrovinChange {
    bool documentReplaced = false;
    bool selectionChanged = false;
    bool compositionChanged = false;
    bool searchHighlightsChanged = false;
    bool typed = false;
    std::optional<LineEdit> lineEdit;
    bool operator==(const EdrovinChange&) const = default;
};

// A fold of lines startLine..endLine (the start line stays visible). Instances are shared by
// the controller and the view's caches, which rely on their identity; equal by their lines.
struct FoldRange {
    std::int64_t startLine = 0;
    std::int64_t endLine = 0;
    bool isFolded = false;
    std::vector<std::shared_ptr<FoldRange>> foldedChildren;

    bool operator==(const FoldRange& o) const { return startLine == o.startLine && endLine == o.endLine; }
    // The same range when the bounds are unchanged, else a new one keeping flag and children.
    [[nodiscard]] static std::shared_ptr<FoldRange> moved(const std::shared_ptr<FoldRange>& range, std::int64_t start,
                                                          std::int64_t end)
    {
        if (range->startLine == start && range->endLine == end)
            return range;
        auto out = std::make_shared<FoldRange>(*range);
        out->startLine = start;
        out->endLine = end;
        return out;
    }
};

// A folded span of lines (start stays visible, start + 1 .. end hidden).
struct FoldedSpan {
    std::int64_t end = 0;
    std::int64_t start = 0;
    bool operator==(const FoldedSpan&) const = default;
};

// An open input-method composition: its text is shown over the document at offset and is not in
// the document until committed. caret counts UTF-16 units of text; commitText is what the editor
// inserts when it ends the composition itself (a click elsewhere, focus leaving).
struct ImeComposition {
    std::int64_t offset = 0;
    QString text;
    qsizetype caret = 0;
    QString commitText;
    bool operator==(const ImeComposition&) const = default;
};

// One update from the platform's input method, in UTF-16 units of the input window the
// controller projects (its surrounding text): the commit text replaces the range that starts
// replacementStart units from the caret and runs replacementLength units; a non-empty preedit
// then opens or changes the composition at the caret; an empty preedit ends it. A selection,
// when given, is placed in window units after the commit (without a preedit only).
struct PlatformInput {
    QString commit;
    qsizetype replacementStart = 0;
    qsizetype replacementLength = 0;
    QString preedit;
    std::optional<qsizetype> preeditCaret;
    std::optional<std::pair<qsizetype, qsizetype>> selection; // base, extent
};

// The text the controller shows the input method: a window of document text around the
// selection. selection holds base and extent in UTF-16 units of text.
struct ImeWindow {
    std::int64_t start = 0;
    QString text;
    std::int64_t chars = 0;
    qsizetype base = 0;
    qsizetype extent = 0;
};

// Search matches to paint: packed character ranges start0, end0, start1, end1, ...
using SearchHighlights = std::vector<std::int32_t>;

// What the controller needs of the view that shows it.
class EdrovinView {
public:
    virtual ~EdrovinView() = default;
    // Whether the editor's focus node has focus.
    [[nodiscard]] virtual bool hasFocus() const = 0;
    virtual void scrollToLine(std::int64_t line) = 0;
    // The platform input method drops what it holds (a composition the editor ended itself)
    // and reads the editor's state again.
    virtual void resetInputConnection() = 0;
};

} // namespace kolven::edrovin
