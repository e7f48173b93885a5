/*
 * Finds, caches and toggles the foldable line ranges of the editor, and carries folded state
 * across edits. Small documents are scanned line by line on request, while those above
 * kBackgroundLines wait for a delayed computation over the whole rope whose result replaces the
 * cache. The cache maps a start line to a range, or to null for a line known to have no fold.
 * Range objects are shared with the controller and hold the folded flag and remembered inner
 * folds, so an old object is kept when a new result equals it. Changes to folded state reach the
 * controller and the layout through commitFoldChange.
 */
#include "edrovin/editor_folding.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/text_offsets.h"
#include "edrovin/view_line_layout.h"

#include <QDebug>

#include <algorithm>
#include <unordered_set>

namespace kolven::edrovin {

namespace {

// Opening and closing forms of a pair share an index from 0 to 2. For other characters the result
// is -1 and *opening is left untouched, so test the result first.
int bracketKind(QChar c, bool* opening)
{
    switch (c.unicode()) {
    case '(': *opening = true; return 0;
    case ')': *opening = false; return 0;
    case '[': *opening = true; return 1;
    case ']': *opening = false; return 1;
    case '{': *opening = true; return 2;
    case '}': *opening = false; return 2;
    default: return -1;
    }
}

// An empty line counts as blank too, since all_of holds for an empty range.
bool isBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

} // namespace

// Starts from the folds the controller already holds, so folded state outlives an earlier
// EditorFolding on the same controller.
EditorFolding::EditorFolding(EdrovinController& controller) : m_controller(controller)
{
    adoptControllerFolds();
}

EditorFolding::~EditorFolding() = default;

bool EditorFolding::isBackgroundMode() const
{
    return m_controller.lineCount() > kBackgroundLines;
}

// A null range is stored as well and records that the line has no fold, which spares a second
// scan.
void EditorFolding::put(std::int64_t line, FoldPtr range)
{
    auto it = m_cache.find(line);
    if (it != m_cache.end())
        it->second.range = std::move(range); // keeps its place in cache order
    else
        m_cache.emplace(line, Entry{std::move(range), m_nextOrder++});
}

// Rebuilds insertion order from the order numbers, because the map itself is keyed by line. The
// result is a separate copy, so it stays valid when the cache changes.
std::vector<std::pair<std::int64_t, EditorFolding::FoldPtr>> EditorFolding::cacheEntries() const
{
    std::vector<std::pair<std::uint64_t, std::pair<std::int64_t, FoldPtr>>> ordered;
    ordered.reserve(m_cache.size());
    for (const auto& [line, entry] : m_cache)
        ordered.push_back({entry.order, {line, entry.range}});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::int64_t, FoldPtr>> out;
    out.reserve(ordered.size());
    for (auto& e : ordered)
        out.push_back(std::move(e.second));
    return out;
}

// A tab advances to the next tab stop: with tabSize 4, two spaces and a tab give (2 / 4 + 1) * 4 =
// 4 columns. A tab size of zero or less counts a tab as one column, which also avoids dividing by
// zero.
int EditorFolding::leadingIndentColumns(const QString& text, int tabSize)
{
    int columns = 0;
    for (QChar c : text) {
        if (c == QLatin1Char(' '))
            ++columns;
        else if (c == QLatin1Char('\t'))
            columns = tabSize > 0 ? (columns / tabSize + 1) * tabSize : columns + 1;
        else
            break;
    }
    return columns;
}

// Visits the lines below the given one until visit returns false or the document ends. Batches
// grow from 16 lines to 32, 64 and so on up to 1024, so a nearby end costs little and a long scan
// needs few fetches.
void EditorFolding::forLinesAfter(std::int64_t line, const std::function<bool(std::int64_t, const QString&)>& visit) const
{
    const std::int64_t count = m_controller.lineCount();
    std::int64_t next = line + 1;
    std::int64_t batch = 16;
    while (next < count) {
        const std::int64_t end = std::min(count, next + batch);
        const QStringList lines = m_controller.getLinesRange(next, end);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!visit(next + i, lines[i]))
                return;
        }
        next = end;
        batch = std::min<std::int64_t>(batch * 2, 1024);
    }
}

// Counts the brackets the header line leaves open, then looks for the line that closes one of
// them. A closer without an opener on the header is ignored, so "} else {" still leaves one brace
// open. The count looks at characters alone, so brackets inside strings or comments take part.
std::optional<std::int64_t> EditorFolding::bracketFoldEnd(std::int64_t line, const QString& text) const
{
    int header[3] = {0, 0, 0};
    int nested[3] = {0, 0, 0};
    for (QChar c : text) {
        bool opening = false;
        const int k = bracketKind(c, &opening);
        if (k < 0)
            continue;
        if (opening)
            ++header[k];
        else if (header[k] > 0)
            --header[k];
    }
    if (header[0] == 0 && header[1] == 0 && header[2] == 0)
        return std::nullopt;
    std::optional<std::int64_t> end;
    forLinesAfter(line, [&](std::int64_t l, const QString& t) {
        for (QChar c : t) {
            bool opening = false;
            const int k = bracketKind(c, &opening);
            if (k < 0)
                continue;
            if (opening) {
                ++nested[k];
            } else if (nested[k] > 0) {
                // This closer belongs to a bracket opened below the header, so it cannot end the
                // fold.
                --nested[k];
            } else if (header[k] > 0) {
                // The first closer that matches a header bracket decides, even if the header left
                // brackets of another kind open.
                end = l;
                return false;
            }
        }
        return true;
    });
    return end;
}

std::optional<std::int64_t> EditorFolding::indentFoldEnd(std::int64_t line, const QString& text) const
{
    const int tab = m_controller.tabSize;
    const int h = leadingIndentColumns(text, tab);
    std::optional<std::int64_t> candidate;
    forLinesAfter(line, [&](std::int64_t l, const QString& t) {
        if (isBlank(t))
            return true;
        if (leadingIndentColumns(t, tab) > h) {
            candidate = l;
            return true;
        }
        return false;
    });
    return candidate;
}

EditorFolding::FoldPtr EditorFolding::computeFoldRangeForLine(std::int64_t line) const
{
    const QString text = m_controller.getLineText(line);
    std::optional<std::int64_t> end = bracketFoldEnd(line, text);
    // On a line ending in a colon both rules apply and the nearer end wins: a bracket end of 20
    // and an indent end of 12 give 12.
    if (trimmedRight(text).endsWith(QLatin1Char(':'))) {
        const auto indent = indentFoldEnd(line, text);
        if (indent && (!end || *indent < *end))
            end = indent;
    }
    if (!end)
        return nullptr;
    return std::make_shared<FoldRange>(FoldRange{line, *end, false, {}});
}

// Answers from the cache first, including a cached null. In background mode a miss returns null at
// once, so null there may also mean that the result has not arrived yet.
EditorFolding::FoldPtr EditorFolding::getOrComputeFoldRange(std::int64_t line)
{
    if (const auto it = m_cache.find(line); it != m_cache.end())
        return it->second.range;
    if (isBackgroundMode()) {
        // A read only makes sure a computation is coming; edits are what push it back.
        if (!m_running && m_controller.editVersion() != m_lastComputedVersion && !m_computeTimer.isActive())
            scheduleComputation();
        return nullptr;
    }
    FoldPtr range = computeFoldRangeForLine(line);
    put(line, range);
    return range;
}

bool EditorFolding::foldsAt(const FoldRange& range) const
{
    // The start line must exist before its text is read, since removed lines may have left the
    // range beyond the end of the document.
    if (range.startLine >= range.endLine || range.startLine >= m_controller.lineCount())
        return false;
    const FoldPtr fresh = computeFoldRangeForLine(range.startLine);
    return fresh && *fresh == range;
}

// In background mode the range is accepted without a scan, and the later whole-document
// computation settles whether it holds.
bool EditorFolding::stillFolds(const FoldRange& range) const
{
    return isBackgroundMode() || foldsAt(range);
}

// Returns the same object while the text still yields that range, which keeps its flag and
// remembered children. Otherwise the cache takes the fresh result, which may be null, so callers
// must check.
EditorFolding::FoldPtr EditorFolding::currentFold(const FoldPtr& range)
{
    if (isBackgroundMode())
        return range;
    FoldPtr fresh = computeFoldRangeForLine(range->startLine);
    if (fresh && *fresh == *range)
        return range;
    put(range->startLine, fresh);
    return fresh;
}

// Folded ranges inside f are unfolded and remembered, so the outer fold alone hides the lines.
// Folding 5 to 30 while 10 to 15 is folded clears the inner flag and stores that range in
// foldedChildren.
void EditorFolding::foldWithChildren(const FoldPtr& f)
{
    std::vector<FoldPtr> children;
    for (const auto& [line, c] : cacheEntries()) {
        if (c && c != f && c->isFolded && f->startLine < c->startLine && c->endLine <= f->endLine) {
            c->isFolded = false;
            children.push_back(c);
        }
    }
    f->foldedChildren = std::move(children);
    f->isFolded = true;
}

// Opens f and folds its remembered children again. A child that no longer lies inside f is
// skipped, and in a small document one that no longer matches the text is replaced in the cache by
// the fresh result. A child keeps its own remembered folds for when it is opened in turn.
void EditorFolding::unfoldWithChildren(const FoldPtr& f)
{
    f->isFolded = false;
    for (const FoldPtr& c : f->foldedChildren) {
        if (!(f->startLine < c->startLine && c->endLine <= f->endLine))
            continue;
        if (!isBackgroundMode()) {
            FoldPtr fresh = computeFoldRangeForLine(c->startLine);
            if (!(fresh && *fresh == *c)) {
                put(c->startLine, fresh);
                continue;
            }
        }
        c->isFolded = true;
        put(c->startLine, c);
    }
    f->foldedChildren.clear();
}

void EditorFolding::moveSelectionOutOf(const FoldRange& f)
{
    const TextSelection sel = m_controller.selection();
    // The header line stays visible, so a caret on startLine is left where it is.
    const auto hidden = [&](std::int64_t offset) {
        const std::int64_t line = m_controller.getLineAtOffset(offset);
        return f.startLine < line && line <= f.endLine;
    };
    if (hidden(sel.base) || hidden(sel.extent)) {
        // Uses scalarLength and not QString::size(), which would count a surrogate pair as two and
        // put the caret too far along.
        const std::int64_t headerEnd = m_controller.getLineStartOffset(f.startLine)
            + TextOffsets::scalarLength(m_controller.getLineText(f.startLine));
        m_controller.setSelection(TextSelection::collapsed(headerEnd));
    }
}

bool EditorFolding::toggleFold(FoldPtr f)
{
    // Only folding checks the range against the text; unfolding goes ahead even if the range is
    // out of date, so its lines can be shown again.
    if (!f->isFolded) {
        f = currentFold(f);
        if (!f) {
            if (onRepaint)
                onRepaint();
            return false;
        }
    }
    // Set before the commit and cleared after the frame, so the layout callback and the rest of
    // that frame can tell that a toggle is under way.
    m_toggleInProgress = true;
    if (f->isFolded) {
        unfoldWithChildren(f);
    } else {
        foldWithChildren(f);
        moveSelectionOutOf(*f);
    }
    commitFoldChange();
    runtime::Scheduler::instance().afterFrame(m_scope.bind([this] { m_toggleInProgress = false; }));
    return true;
}

bool EditorFolding::unfoldAround(std::int64_t line)
{
    bool any = false;
    for (;;) {
        FoldPtr hiding;
        for (const auto& [start, r] : cacheEntries()) {
            if (r && r->isFolded && r->startLine < line && line <= r->endLine) {
                hiding = r;
                break;
            }
        }
        if (!hiding)
            break;
        unfoldWithChildren(hiding);
        any = true;
    }
    if (any)
        commitFoldChange();
    return any;
}

// Acts only on a collapsed selection, so selecting text across a fold does not open it.
void EditorFolding::revealCaret()
{
    const TextSelection sel = m_controller.selection();
    if (!sel.isCollapsed())
        return;
    const std::int64_t line = m_controller.getLineAtOffset(sel.extent);
    if (m_controller.isLineInFoldedRegion(line))
        unfoldAround(line);
}

// Passes on the real ranges and leaves out the null entries. The dirty flags are set before
// onLayout runs, so a callback that asks for hidden lines gets them rebuilt.
void EditorFolding::commitFoldChange()
{
    std::map<std::int64_t, FoldPtr> foldings;
    for (const auto& [line, entry] : m_cache) {
        if (entry.range)
            foldings[line] = entry.range;
    }
    m_controller.setFoldings(std::move(foldings));
    m_foldedLinesDirty = true;
    m_layoutPending = true;
    if (onLayout)
        onLayout();
}

// Takes over folded ranges that still fit the document. Unfolded ones are left out, since they can
// be computed again.
void EditorFolding::adoptControllerFolds()
{
    const std::int64_t count = m_controller.lineCount();
    for (const auto& [line, r] : m_controller.foldings()) {
        if (r && r->isFolded && r->endLine < count && stillFolds(*r))
            put(r->startLine, r);
    }
    std::map<std::int64_t, FoldPtr> copy;
    for (const auto& [line, entry] : m_cache) {
        if (entry.range)
            copy[line] = entry.range;
    }
    // Hands the filtered set back, so the controller also lets go of the ranges rejected above.
    m_controller.setFoldings(std::move(copy));
    if (isBackgroundMode())
        scheduleComputation();
}

// Clears the cache alone; the controller's foldings are not touched here and change with the next
// commit.
void EditorFolding::invalidateFoldRanges()
{
    m_cache.clear();
    m_foldedLinesDirty = true;
    if (isBackgroundMode())
        scheduleComputation();
}

// Remembers failed searches as well as matches. The whole memo is dropped once it exceeds 3000
// entries, which keeps it from growing without bound.
std::optional<std::int64_t> EditorFolding::findMatchingBracket(std::int64_t offset)
{
    if (const auto it = m_brackets.find(offset); it != m_brackets.end())
        return it->second;
    if (m_brackets.size() > 3000)
        m_brackets.clear();
    std::optional<std::int64_t> found;
    if (offset >= 0 && offset < m_controller.length()) {
        // Pending edits must reach the rope first, or the search would run on older text.
        m_controller.flushBuffer();
        found = m_controller.rope().findMatchingBracket(offset);
    }
    m_brackets[offset] = found;
    return found;
}

void EditorFolding::ensureFoldedLineCacheValid(ViewLineLayout& layout)
{
    const std::int64_t count = m_controller.lineCount();
    if (!m_foldedLinesDirty && layout.lineCount() == count)
        return;
    // Splicing by the pending line edit belongs to the line layout; a full reset is always right.
    if (layout.lineCount() != count)
        layout.reset(count);
    std::vector<HiddenLineRange> hidden;
    for (const auto& [line, entry] : m_cache) {
        if (entry.range && entry.range->isFolded)
            hidden.push_back({entry.range->endLine + 1, entry.range->startLine + 1});
    }
    m_hasFoldedLines = !hidden.empty();
    layout.setHiddenRanges(hidden);
    m_foldedLinesDirty = false;
}

bool EditorFolding::isLineFolded(ViewLineLayout& layout, std::int64_t line)
{
    // Refresh before the bounds test, because it may reset the layout to a new line count.
    ensureFoldedLineCacheValid(layout);
    return line >= 0 && line < layout.lineCount() && layout.isHidden(line);
}

bool EditorFolding::hasActiveFolds(ViewLineLayout& layout)
{
    ensureFoldedLineCacheValid(layout);
    return m_hasFoldedLines;
}

// --- background computation ---

void EditorFolding::scheduleComputation()
{
    // Starting the timer again pushes the run back, so a burst of edits leads to one computation
    // after it.
    m_computeTimer.start(kComputeDelay, m_scope.bind([this] { runComputation(); }));
}

// Collects the cached ranges and those reachable through foldedChildren, each object once by
// address. The second loop goes by index because add appends to the vector being walked, which
// would invalidate iterators.
std::vector<EditorFolding::FoldPtr> EditorFolding::knownRanges() const
{
    std::vector<FoldPtr> out;
    std::unordered_set<const FoldRange*> seen;
    std::function<void(const FoldPtr&)> add = [&](const FoldPtr& r) {
        if (!r || !seen.insert(r.get()).second)
            return;
        out.push_back(r);
    };
    for (const auto& [line, r] : cacheEntries())
        add(r);
    // Remembered ranges: every range reachable through folded children.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::vector<FoldPtr> children = out[i]->foldedChildren;
        for (const FoldPtr& c : children)
            add(c);
    }
    return out;
}

void EditorFolding::passOnRememberedFolds(const std::vector<FoldPtr>& known,
                                          const std::function<FoldPtr(const FoldPtr&)>& survivor)
{
    // A lost child is replaced by its own surviving children. If A remembers B, B remembers C and
    // B is gone, the list for A becomes C.
    std::function<std::vector<FoldPtr>(const FoldPtr&)> survivorsOf = [&](const FoldPtr& r) {
        std::vector<FoldPtr> list;
        for (const FoldPtr& child : r->foldedChildren) {
            if (FoldPtr s = survivor(child)) {
                list.push_back(std::move(s));
            } else {
                auto inner = survivorsOf(child);
                list.insert(list.end(), inner.begin(), inner.end());
            }
        }
        return list;
    };
    // Build the lists for the known ranges before writing one back: a survivor may be the same
    // object as the old range, and overwriting its children early would spoil later lookups.
    std::vector<std::vector<FoldPtr>> lists;
    lists.reserve(known.size());
    for (const FoldPtr& r : known)
        lists.push_back(survivorsOf(r));
    for (std::size_t i = 0; i < known.size(); ++i) {
        const FoldPtr& r = known[i];
        if (FoldPtr s = survivor(r)) {
            s->foldedChildren = lists[i];
        } else if (r->isFolded) {
            // The range that hid these folds is gone, so they become folded in their own right if
            // they still hold.
            for (const FoldPtr& x : lists[i]) {
                if (stillFolds(*x)) {
                    x->isFolded = true;
                    put(x->startLine, x);
                }
            }
        }
    }
}

QCoro::Task<void> EditorFolding::runComputation()
{
    // The rope does not yet contain the buffered edits, so try again after another delay.
    if (m_controller.isBufferDirty()) {
        scheduleComputation();
        co_return;
    }
    m_running = true;
    // Taken before the suspension, because edits can arrive while the computation is awaited. A
    // result for an older version is thrown away below and a new run is scheduled.
    const std::int64_t version = m_controller.editVersion();
    std::vector<std::pair<std::int32_t, std::int32_t>> native;
    try {
        native = co_await m_scope.guard(m_controller.rope().foldsComputeAll(m_controller.tabSize));
    } catch (const std::exception& e) {
        // Every exit from here on must clear m_running, or reads and edits would stop scheduling
        // computations. After a failure the computed version stays as it was, so a later read of
        // an uncached line can start another run.
        m_running = false;
        qDebug().noquote() << "Error computing folds in isolate:" << e.what();
        co_return;
    }
    if (version != m_controller.editVersion()) {
        m_running = false;
        scheduleComputation();
        co_return;
    }
    std::map<std::int64_t, Entry> fresh;
    std::uint64_t order = 0;
    for (const auto& [start, end] : native) {
        auto range = std::make_shared<FoldRange>(FoldRange{start, end, false, {}});
        auto it = fresh.find(start);
        if (it != fresh.end())
            it->second.range = std::move(range);
        else
            fresh.emplace(start, Entry{std::move(range), order++});
    }
    // Put the old object back wherever an equal range was found, so folded state survives and
    // pointers held elsewhere stay current.
    const std::vector<FoldPtr> known = knownRanges();
    for (const FoldPtr& k : known) {
        auto it = fresh.find(k->startLine);
        if (it != fresh.end() && *it->second.range == *k)
            it->second.range = k;
    }
    // A folded range without a successor means hidden lines must reappear, which takes a full
    // commit; otherwise a repaint is enough.
    bool lost = false;
    for (const FoldPtr& k : known) {
        const auto it = fresh.find(k->startLine);
        if (k->isFolded && (it == fresh.end() || it->second.range != k))
            lost = true;
    }
    // The new cache must be in place before remembered folds are passed on, since the lookup below
    // and put both work on m_cache.
    m_cache = std::move(fresh);
    m_nextOrder = order;
    passOnRememberedFolds(known, [this](const FoldPtr& r) -> FoldPtr {
        const auto it = m_cache.find(r->startLine);
        return it != m_cache.end() && it->second.range == r ? r : nullptr;
    });
    m_running = false;
    m_lastComputedVersion = version;
    if (lost)
        commitFoldChange();
    else if (onRepaint)
        onRepaint();
}

// --- folds across edits ---

bool EditorFolding::lengthenedBy(const FoldPtr& k, std::int64_t line) const
{
    if (!k->isFolded || isBackgroundMode())
        return false;
    for (std::int64_t l = k->endLine + 1; l < line; ++l) {
        if (!isBlank(m_controller.getLineText(l)))
            return false;
    }
    return !stillFolds(*k);
}

EditorFolding::FoldPtr EditorFolding::touchedCachedFoldAfter(const FoldPtr& k, const LineEdit& edit)
{
    const bool sameLine = edit.inserted == 0 && edit.removed == 0;
    if (k->startLine >= edit.line)
        return nullptr;
    if (!sameLine && edit.line + edit.removed >= k->endLine)
        return nullptr;
    if (!isBackgroundMode())
        scheduleRecheck();
    return FoldRange::moved(k, k->startLine, k->endLine + edit.inserted - edit.removed);
}

EditorFolding::FoldPtr EditorFolding::touchedFoldAfter(const FoldPtr& k, const LineEdit& edit) const
{
    const bool sameLine = edit.inserted == 0 && edit.removed == 0;
    const std::int64_t s = k->startLine;
    const std::int64_t shift = edit.inserted - edit.removed;
    const std::int64_t e2 = k->endLine + shift;
    // The header lies above the edit or no lines were added or removed, so the start stays and
    // only the end can move.
    if (s < edit.line || sameLine) {
        FoldPtr m = FoldRange::moved(k, s, e2);
        if (isBackgroundMode())
            return sameLine || edit.line + edit.removed < k->endLine ? m : nullptr;
        return foldsAt(*m) ? m : nullptr;
    }
    // The edit reaches the header line, which may have stayed or moved down with the text. One
    // line inserted at the header of 10 to 14 gives the candidates 10 to 14 and 11 to 15, and the
    // text decides. If both or neither fold, the range is given up.
    std::vector<FoldPtr> candidates;
    if (edit.inserted == edit.removed || s == edit.line)
        candidates.push_back(k);
    if (edit.inserted != edit.removed && s == edit.line + edit.removed)
        candidates.push_back(FoldRange::moved(k, s + shift, e2));
    std::vector<FoldPtr> remaining;
    for (const FoldPtr& c : candidates) {
        if (foldsAt(*c))
            remaining.push_back(c);
    }
    return remaining.size() == 1 ? remaining.front() : nullptr;
}

// Drops the unfolded ranges after a pause so that the next read computes them afresh. Folded ones
// stay, so the hidden lines do not change and a repaint is enough.
void EditorFolding::scheduleRecheck()
{
    m_recheckTimer.start(kRecheckDelay, m_scope.bind([this] {
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it->second.range && !it->second.range->isFolded)
                it = m_cache.erase(it);
            else
                ++it;
        }
        if (onRepaint)
            onRepaint();
    }));
}

void EditorFolding::applyLineEditToFolds(const LineEdit& edit)
{
    const bool sameLine = edit.inserted == 0 && edit.removed == 0;
    const std::int64_t L = edit.line;
    if (sameLine && isBackgroundMode()) {
        // Only the edited line loses its unfolded range here; the rest waits for the scheduled
        // computation.
        const auto it = m_cache.find(L);
        if (it != m_cache.end() && it->second.range && !it->second.range->isFolded)
            m_cache.erase(it);
        m_foldedLinesDirty = true;
    } else {
        const std::vector<FoldPtr> known = knownRanges();
        std::unordered_set<const FoldRange*> inCache;
        for (const auto& [line, entry] : m_cache) {
            if (entry.range)
                inCache.insert(entry.range.get());
        }
        // Maps each old range to the object that stands for it after the edit, or to null if it is
        // lost. The raw keys stay valid because known holds the ranges.
        std::map<const FoldRange*, FoldPtr> successors;
        bool lost = false;
        for (const FoldPtr& k : known) {
            const std::int64_t s = k->startLine;
            const std::int64_t e = k->endLine;
            FoldPtr next;
            if (e < L) {
                next = lengthenedBy(k, L) ? nullptr : k;
            } else if (s > L + edit.removed) {
                next = edit.inserted == edit.removed ? k : FoldRange::moved(k, s + edit.inserted - edit.removed, e + edit.inserted - edit.removed);
            } else if (k->isFolded) {
                next = touchedFoldAfter(k, edit);
            } else if (inCache.count(k.get()) != 0) {
                // A remembered range is reached only through a folded parent; one in the cache is plain.
                bool remembered = false;
                for (const FoldPtr& other : known) {
                    for (const FoldPtr& c : other->foldedChildren)
                        remembered = remembered || c == k;
                }
                // A remembered range may be folded again later, so it goes through the stricter
                // check, while a plain one can live with an estimate.
                next = remembered ? touchedFoldAfter(k, edit) : touchedCachedFoldAfter(k, edit);
            } else {
                next = touchedFoldAfter(k, edit);
            }
            if (!next && k->isFolded)
                lost = true;
            successors[k.get()] = next;
        }
        // A fold depends on its header and the lines below it, so typing on L can create one at L
        // or above. Null entries there are dropped, and those further down stay valid.
        if (sameLine) {
            for (auto it = m_cache.begin(); it != m_cache.end();) {
                const FoldPtr& r = it->second.range;
                const bool drop = r ? successors[r.get()] == nullptr : it->first <= L;
                it = drop ? m_cache.erase(it) : std::next(it);
            }
        } else {
            // Added or removed lines shift the keys, so the cache is rebuilt from the successors
            // and the null entries are left out.
            m_cache.clear();
            for (const FoldPtr& k : known) {
                if (const FoldPtr& s = successors[k.get()])
                    put(s->startLine, s);
            }
        }
        passOnRememberedFolds(known, [&](const FoldPtr& r) -> FoldPtr {
            const auto it = successors.find(r.get());
            return it != successors.end() ? it->second : nullptr;
        });
        // Typing within a line without losing a fold leaves the controller's ranges as they are,
        // so marking the hidden lines dirty is enough.
        if (!sameLine || lost)
            commitFoldChange();
        else
            m_foldedLinesDirty = true;
    }
    // While a run is in progress nothing is scheduled here, because that run notices the changed
    // edit version and schedules its own successor.
    if (isBackgroundMode() && !m_running)
        scheduleComputation();
}

} // namespace kolven::edrovin
