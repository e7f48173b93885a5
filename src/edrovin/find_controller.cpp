/*
 * Keeps a list of search matches in step with an editor that is being edited, and replaces one or
 * all of them. A new query or option goes through find(), which searches at once or hands the work
 * to a single background loop. An edit first shifts the stored matches in onEdit and widens a
 * dirty range; the following changed signal then searches the dirty lines, or the whole document
 * after a delay for a regular expression. Results end in updateHighlights, which publishes them to
 * the controller and the listeners. After a wait, m_disposed, the generation and the edit version
 * decide whether a result may still be used.
 */
#include "edrovin/find_controller.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/edrovin_document.h"
#include "edrovin/editor_errors.h"
#include "edrovin/text_offsets.h"
#include "platform/runtime/task.h"

namespace kolven::edrovin {

FindController::FindController(EdrovinController& controller) : m_controller(controller)
{
    // The two signals split the work: edited only adjusts offsets, while changed starts the
    // searching, so several edits may add up in m_dirty before one search. Passing this as the
    // context lets dispose() cut both with one disconnect.
    connect(&m_controller, &EdrovinController::edited, this,
        [this](std::int64_t s, std::int64_t r, std::int64_t i) { onEdit(s, r, i); });
    connect(&m_controller, &EdrovinController::changed, this, [this] { onControllerChanged(); });
}

FindController::~FindController()
{
    m_scope.dropAll(); // nothing bound to the controller runs while it goes
    if (!m_disposed)
        dispose();
}

void FindController::dispose()
{
    // Set first, because a search or replacement still waiting is not cancelled here; it tests
    // this flag when it resumes and leaves the controller alone.
    m_disposed = true;
    m_debounce.cancel();
    if (!m_controller.isDisposed())
        m_controller.disconnect(this);
    disposeNotifier();
}

void FindController::setQuery(const QString& query)
{
    // A new query must not inherit the skip that selectMatchAtCaret makes after an empty match was
    // replaced.
    m_lastReplacementEnd.reset();
    find(query);
}

// Starts over from the whole document. Any earlier work is made void first: the timer is stopped,
// the dirty range is dropped since a full search covers it, and the new generation makes a running
// background search discard its result.
void FindController::find(const QString& query, bool scrollToMatch)
{
    m_query = query;
    m_debounce.cancel();
    m_dirty.reset();
    ++m_generation;
    m_pendingBackground.reset();
    if (m_query.isEmpty()) {
        clearMatches();
        return;
    }
    // A regular expression can run for long on any text: it never runs on the UI thread.
    if (m_regex || m_controller.length() >= EdrovinController::kLargeDocument) {
        // Must come before startBackground, because clearMatches resets m_pendingBackground and
        // would otherwise erase the request just made.
        clearMatches();
        startBackground(scrollToMatch);
        return;
    }
    bool capped = false;
    m_matches = pattern().findPacked(m_controller.text(), 0, &capped);
    m_capped = capped;
    showMatches(scrollToMatch);
}

void FindController::clearMatches()
{
    // Clearing also counts as a new generation, so a background result for the old state cannot
    // bring the matches back after the bar is hidden or the query emptied.
    ++m_generation;
    m_pendingBackground.reset();
    m_matches.clear();
    m_capped = false;
    m_current = -1;
    updateHighlights();
}

void FindController::showMatches(bool scrollToMatch)
{
    selectMatchAtCaret();
    if (scrollToMatch)
        revealCurrent();
    updateHighlights();
}

// Makes the first match that starts at or after the selection's start the current one, wrapping to
// the first match if there is none. With matches starting at 3, 10 and 20, a selection at 12 gives
// index 2 and one at 25 gives index 0.
void FindController::selectMatchAtCaret()
{
    const std::size_t count = matchCount();
    if (count == 0) {
        m_current = -1;
        return;
    }
    std::int64_t from = m_controller.selection().start();
    // After an empty match was replaced, another empty match can lie right behind the inserted
    // text. Searching from one character later keeps repeated replacing from staying at the same
    // place.
    if (m_lastReplacementEnd && from == *m_lastReplacementEnd)
        ++from;
    std::size_t lo = 0;
    std::size_t hi = count;
    // Binary search on the start offsets, which sit at the even positions; it relies on the
    // matches being sorted by start.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (m_matches[mid * 2] < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    m_current = lo < count ? static_cast<int>(lo) : 0;
}

void FindController::revealCurrent()
{
    if (m_current < 0 || static_cast<std::size_t>(m_current) >= matchCount())
        return;
    const std::int64_t start = m_matches[static_cast<std::size_t>(m_current) * 2];
    // Collapses the selection onto the match start, so selectMatchAtCaret will find the same match
    // again.
    m_controller.setSelection(TextSelection::collapsed(start));
    try {
        m_controller.scrollToLine(m_controller.getLineAtOffset(start));
    } catch (const EditorStateError&) {
        // No view is mounted: moving the selection is all there is to do.
    }
}

void FindController::updateHighlights()
{
    if (!m_controller.isDisposed())
        m_controller.setSearchHighlights(m_matches, m_current);
    notifyListeners();
}

void FindController::reperformSearch()
{
    // Passes false so that a changed option or a replacement does not move the selection.
    if (!m_query.isEmpty())
        find(m_query, false);
}

void FindController::startBackground(bool scrollToMatch)
{
    // An empty optional means no search is wanted; otherwise the value tells whether to scroll. If
    // the loop is already running, setting this is enough: it sees the request when its current
    // pass ends.
    m_pendingBackground = scrollToMatch;
    if (!m_backgroundRunning)
        searchInBackground();
}

QCoro::Task<void> FindController::searchInBackground()
{
    m_backgroundRunning = true;
    // One pass for each request. The generation, version and pattern are taken before the first
    // wait; if one of the first two has changed by the end, the result is dropped, the request
    // remains set and the loop searches again with the current state.
    while (!m_disposed && m_pendingBackground) {
        const std::int64_t generation = m_generation;
        const std::int64_t version = m_controller.editVersion();
        const FindPattern search = pattern();
        QByteArray bytes;
        try {
            bytes = co_await m_scope.guard(m_controller.readBytes());
        } catch (...) {
            m_backgroundRunning = false;
            throw;
        }
        struct Found {
            PackedMatches matches;
            bool capped = false;
        };
        Found found = co_await m_scope.guard(runtime::runInWorker([bytes = std::move(bytes), search] {
            Found out;
            out.matches = search.findPacked(QString::fromUtf8(bytes), 0, &out.capped);
            return out;
        }));
        if (!m_disposed && generation == m_generation && version == m_controller.editVersion()) {
            // The scroll wish is read here and not at the start of the pass, as it belongs to the
            // request that this result answers.
            const bool scroll = m_pendingBackground.value_or(false);
            m_pendingBackground.reset();
            m_matches = std::move(found.matches);
            m_capped = found.capped;
            showMatches(scroll);
        }
    }
    m_backgroundRunning = false;
}

void FindController::next()
{
    const auto count = static_cast<int>(matchCount());
    if (count == 0)
        return;
    // Wraps after the last match; from -1, no current match, it goes to index 0.
    m_current = (m_current + 1) % count;
    revealCurrent();
    updateHighlights();
}

void FindController::previous()
{
    const auto count = static_cast<int>(matchCount());
    if (count == 0)
        return;
    // Adding count keeps the remainder from going negative: with 5 matches, index 0 gives (0 + 5 -
    // 1) % 5 = 4.
    m_current = (m_current + count - 1) % count;
    revealCurrent();
    updateHighlights();
}

void FindController::replace()
{
    // Done before the index and offsets are read, since committing a composition may edit the text
    // and so move the matches.
    m_controller.commitComposition();
    if (m_current < 0 || static_cast<std::size_t>(m_current) >= matchCount())
        return;
    const QString text = EdrovinController::normalizeLineBreaks(replacement);
    const std::int64_t start = m_matches[static_cast<std::size_t>(m_current) * 2];
    const std::int64_t end = m_matches[static_cast<std::size_t>(m_current) * 2 + 1];
    // Replacing an empty match with nothing would change nothing, so step to the next match
    // instead.
    if (start == end && text.isEmpty()) {
        next();
        return;
    }
    // Set before the edit so that a search set off by it already sees the value. An empty match at
    // 4 replaced with two characters gives 6; a match with a length clears it.
    m_lastReplacementEnd = start == end ? std::optional<std::int64_t>(start + TextOffsets::scalarLength(text)) : std::nullopt;
    m_controller.replaceRange(start, end, text);
}

QCoro::Task<void> FindController::replaceAll()
{
    m_controller.commitComposition();
    if (matchCount() == 0)
        co_return;
    // The pattern and the replacement are copied before any wait, as the fields can change while
    // the worker runs.
    const FindPattern search = pattern();
    const QString with = replacement;
    if (m_controller.length() < EdrovinController::kLargeDocument) {
        const QString text = m_controller.text();
        // The regular expression runs on a worker even here.
        QString replaced = search.isLiteral()
            ? search.replaceAll(text, with)
            : co_await m_scope.guard(runtime::runInWorker([text, search, with] { return search.replaceAll(text, with); }));
        if (m_disposed)
            co_return;
        m_controller.replaceText(replaced);
        reperformSearch();
        co_return;
    }
    // A large document travels as UTF-8 bytes and comes back as a new document. It is put in place
    // only if the edit version is unchanged, so text typed in the meantime is not overwritten.
    const std::int64_t version = m_controller.editVersion();
    QByteArray bytes = co_await m_scope.guard(m_controller.readBytes());
    QByteArray out = co_await m_scope.guard(runtime::runInWorker([bytes = std::move(bytes), search, with] {
        return search.replaceAll(QString::fromUtf8(bytes), with).toUtf8();
    }));
    // A document that arrives for a controller gone is released with the dropped result.
    EdrovinDocument doc = co_await m_scope.guard(EdrovinDocument::fromUtf8(std::move(out)));
    if (!m_disposed && version == m_controller.editVersion()) {
        m_controller.replaceDocument(doc);
        reperformSearch();
    }
    // Released whether or not it was used; the controller works from its own snapshot.
    doc.dispose();
}

// Moves the matches across an edit at s that removed r and inserted i characters. With s = 10, r =
// 2, i = 5, the match 4-8 stays, 9-11 is dropped because the edit touched it, and 12-15 becomes
// 15-18. Dropped matches that still hold are found again when the dirty lines are searched.
void FindController::onEdit(std::int64_t s, std::int64_t r, std::int64_t i)
{
    if (!tracking())
        return;
    PackedMatches kept;
    kept.reserve(m_matches.size());
    const std::int64_t delta = i - r;
    for (std::size_t k = 0; k + 1 < m_matches.size(); k += 2) {
        const std::int64_t start = m_matches[k];
        const std::int64_t end = m_matches[k + 1];
        if (end <= s) {
            kept.push_back(static_cast<std::int32_t>(start));
            kept.push_back(static_cast<std::int32_t>(end));
        } else if (start < s + r) {
            continue;
        } else {
            kept.push_back(static_cast<std::int32_t>(start + delta));
            kept.push_back(static_cast<std::int32_t>(end + delta));
        }
    }
    m_matches = std::move(kept);
    // Carries the older dirty range into the offsets after this edit before joining the two. A
    // range 2-6 followed by 3 characters inserted at 4 becomes 2-9.
    auto map = [&](std::int64_t p) { return p <= s ? p : (p < s + r ? s + i : p + delta); };
    if (m_dirty)
        m_dirty = Range{std::min(map(m_dirty->start), s), std::max(map(m_dirty->end), s + i)};
    else
        m_dirty = Range{s, s + i};
}

void FindController::onControllerChanged()
{
    if (!m_dirty || m_disposed)
        return;
    const Range dirty = *m_dirty;
    // Cleared before searching, so a changed signal raised by the highlight update returns at the
    // check above.
    m_dirty.reset();
    if (!tracking())
        return;
    const std::int64_t first = m_controller.getLineAtOffset(dirty.start);
    const std::int64_t last = m_controller.getLineAtOffset(dirty.end);
    if (m_regex) {
        // Shifted matches show at once; the edited lines are searched again on the worker.
        selectMatchAtCaret();
        updateHighlights();
        m_debounce.start(kRegexDebounce, [this] {
            // Hiding the bar does not stop this timer, so the state is tested again when it fires.
            // The search then covers the whole document.
            if (m_active && !m_query.isEmpty())
                reperformSearch();
        });
        return;
    }
    searchLines(first, last);
}

// Searches whole lines first to last, both included, and splices the result into the sorted list.
// If those lines span offsets 20 to 45, stored matches at 5, 22 and 50 with a new one at 30 become
// 5, 30 and 50.
bool FindController::searchLines(std::int64_t first, std::int64_t last)
{
    // Beyond this many lines a full search is started, which may go to the worker.
    if (last - first > kMaxEditedLines) {
        reperformSearch();
        return true;
    }
    const std::int64_t rangeStart = m_controller.getLineStartOffset(first);
    // The range ends at the line break after the last line, or at the document's end if no line
    // follows.
    const std::int64_t rangeEnd = last + 1 < m_controller.lineCount() ? m_controller.getLineStartOffset(last + 1) - 1
                                                                       : m_controller.length();
    const QString text = m_controller.getLinesRange(first, last + 1).join(QLatin1Char('\n'));
    const PackedMatches found = pattern().findPacked(text, rangeStart);
    PackedMatches spliced;
    spliced.reserve(m_matches.size() + found.size());
    std::size_t k = 0;
    while (k + 1 < m_matches.size() && m_matches[k] < rangeStart) {
        spliced.push_back(m_matches[k]);
        spliced.push_back(m_matches[k + 1]);
        k += 2;
    }
    spliced.insert(spliced.end(), found.begin(), found.end());
    while (k + 1 < m_matches.size() && m_matches[k] <= rangeEnd)
        k += 2;
    spliced.insert(spliced.end(), m_matches.begin() + static_cast<std::ptrdiff_t>(k), m_matches.end());
    m_matches = std::move(spliced);
    selectMatchAtCaret();
    updateHighlights();
    return first == 0 && last == m_controller.lineCount() - 1;
}

void FindController::show(bool replaceMode)
{
    // Has no effect if the bar is already active, so calling show again only changes the mode and
    // keeps the matches.
    setActive(true);
    m_replaceMode = replaceMode;
    notifyListeners();
}

void FindController::hide()
{
    setReplaceMode(false);
    setActive(false);
}

void FindController::setActive(bool active)
{
    if (active == m_active)
        return;
    // The query is kept while inactive: hiding drops only the matches, and activating searches for
    // the same query again.
    m_active = active;
    if (active)
        reperformSearch();
    else
        clearMatches();
    notifyListeners();
}

void FindController::setReplaceMode(bool on)
{
    if (on == m_replaceMode)
        return;
    m_replaceMode = on;
    notifyListeners();
}

void FindController::setRegex(bool on)
{
    if (on == m_regex)
        return;
    m_regex = on;
    reperformSearch();
    notifyListeners();
}

void FindController::setCaseSensitive(bool on)
{
    if (on == m_caseSensitive)
        return;
    m_caseSensitive = on;
    reperformSearch();
    notifyListeners();
}

} // namespace kolven::edrovin
