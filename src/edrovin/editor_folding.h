#pragma once

#include "edrovin/editor_types.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::edrovin {

class EdrovinController;
class ViewLineLayout;

// The fold state of the editor view over one controller: which lines open a fold (a bracket
// left open on the line, or a line ending with ":" over deeper lines), the cache of those
// folds, folding and unfolding with nested folds remembered, hidden lines for the line layout,
// and folds carried across edits. Documents of more than 10000 lines take their folds from one
// native computation, debounced by 300 ms, instead of scanning lines here. Fold ranges are
// shared objects: the controller's map, this cache and the remembered children hold the same
// instances. Owned by the view; UI thread only.
class EditorFolding final {
public:
    using FoldPtr = std::shared_ptr<FoldRange>;
    static constexpr std::int64_t kBackgroundLines = 10000;
    static constexpr runtime::Millis kComputeDelay{300};
    static constexpr runtime::Millis kRecheckDelay{300};

    explicit EditorFolding(EdrovinController& controller);
    ~EditorFolding();
    EditorFolding(const EditorFolding&) = delete;
    EditorFolding& operator=(const EditorFolding&) = delete;

    // Asked for when folds change the layout, and when only a repaint is needed.
    std::function<void()> onLayout;
    std::function<void()> onRepaint;

    [[nodiscard]] bool isBackgroundMode() const;
    [[nodiscard]] FoldPtr getOrComputeFoldRange(std::int64_t line);
    [[nodiscard]] FoldPtr computeFoldRangeForLine(std::int64_t line) const;
    [[nodiscard]] bool foldsAt(const FoldRange& range) const;
    [[nodiscard]] bool stillFolds(const FoldRange& range) const;
    [[nodiscard]] FoldPtr currentFold(const FoldPtr& range);
    bool toggleFold(FoldPtr range);
    bool unfoldAround(std::int64_t line);
    void revealCaret();
    void applyLineEditToFolds(const LineEdit& edit);
    void invalidateFoldRanges();
    void adoptControllerFolds();
    void commitFoldChange();
    [[nodiscard]] std::optional<std::int64_t> findMatchingBracket(std::int64_t offset);
    // Clears the bracket cache; the view calls it on every edit.
    void clearBracketCache() { m_brackets.clear(); }

    // Brings the layout's hidden lines up to date with the folded ranges.
    void ensureFoldedLineCacheValid(ViewLineLayout& layout);
    [[nodiscard]] bool isLineFolded(ViewLineLayout& layout, std::int64_t line);
    [[nodiscard]] bool hasActiveFolds(ViewLineLayout& layout);

    // The cache in cache order; a null range is a line that opens no fold.
    [[nodiscard]] std::vector<std::pair<std::int64_t, FoldPtr>> cacheEntries() const;
    [[nodiscard]] bool hasCacheEntry(std::int64_t line) const { return m_cache.count(line) != 0; }
    [[nodiscard]] bool isComputing() const { return m_running; }
    [[nodiscard]] bool isFoldToggleInProgress() const { return m_toggleInProgress; }
    [[nodiscard]] bool takeFoldLayoutPending() { return std::exchange(m_layoutPending, false); }

    // Leading indentation in columns; a tab moves to the next multiple of the tab width.
    [[nodiscard]] static int leadingIndentColumns(const QString& text, int tabSize);

private:
    struct Entry {
        FoldPtr range;
        std::uint64_t order;
    };

    void put(std::int64_t line, FoldPtr range);
    [[nodiscard]] std::optional<std::int64_t> bracketFoldEnd(std::int64_t line, const QString& text) const;
    [[nodiscard]] std::optional<std::int64_t> indentFoldEnd(std::int64_t line, const QString& text) const;
    // Calls visit for the lines after line, fetched in growing batches, until it returns false.
    void forLinesAfter(std::int64_t line, const std::function<bool(std::int64_t, const QString&)>& visit) const;
    [[nodiscard]] std::vector<FoldPtr> knownRanges() const;
    void passOnRememberedFolds(const std::vector<FoldPtr>& known, const std::function<FoldPtr(const FoldPtr&)>& survivor);
    void foldWithChildren(const FoldPtr& range);
    void unfoldWithChildren(const FoldPtr& range);
    void moveSelectionOutOf(const FoldRange& range);
    void scheduleComputation();
    QCoro::Task<void> runComputation();
    [[nodiscard]] bool lengthenedBy(const FoldPtr& k, std::int64_t line) const;
    FoldPtr touchedFoldAfter(const FoldPtr& k, const LineEdit& edit) const;
    FoldPtr touchedCachedFoldAfter(const FoldPtr& k, const LineEdit& edit);
    void scheduleRecheck();

    EdrovinController& m_controller;
    std::map<std::int64_t, Entry> m_cache;
    std::uint64_t m_nextOrder = 0;
    std::map<std::int64_t, std::optional<std::int64_t>> m_brackets;
    bool m_foldedLinesDirty = true;
    bool m_hasFoldedLines = false;
    bool m_running = false;
    std::int64_t m_lastComputedVersion = -1;
    runtime::Timer m_computeTimer;
    runtime::Timer m_recheckTimer;
    bool m_layoutPending = false;
    bool m_toggleInProgress = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::edrovin
