#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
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

// Search matches to paint: packed character ranges start0, end0, start1, end1, ...
using SearchHighlights = std::vector<std::int32_t>;

// What the controller needs of the view that shows it.
class EdrovinView {
public:
    virtual ~EdrovinView() = default;
    // Whether the editor's focus node has focus.
    [[nodiscard]] virtual bool hasFocus() const = 0;
    virtual void scrollToLine(std::int64_t line) = 0;
    virtual void resetInputConnection() = 0;
};

} // namespace kolven::edrovin
