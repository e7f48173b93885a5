// Completion after a typing pause, and snippets with tab stops.
#include "edrovin/edrovin_controller.h"

#include "edrovin/text_offsets.h"
#include "edrovin/word_chars.h"

#include <algorithm>

namespace kolven::edrovin {

void EdrovinController::scheduleCompletion()
{
    if (!wordCompletion && !completionSource)
        return;
    m_completionTimer.start(kCompletionPause, [this] { runCompletionPause(); });
}

// Refreshes the word set if the text changed since the last extraction, then asks complete() for
// suggestions. It suspends during extraction, so state read before the wait may be out of date
// after it.
QCoro::Task<void> EdrovinController::runCompletionPause()
{
    if (wordCompletion && m_wordsVersion != m_editVersion) {
        // Stamped before the wait, so an edit made during extraction leaves the two versions
        // unequal and the next pause extracts again.
        m_wordsVersion = m_editVersion;
        const QStringList words = co_await m_scope.guard(m_rope.wordsExtract());
        // The controller can be disposed while the coroutine is suspended, so this is checked
        // before m_words is touched.
        if (m_disposed)
            co_return;
        m_words = QSet<QString>(words.begin(), words.end());
    }
    if (m_disposed)
        co_return;
    // A controller without a view counts as focused; with one, losing focus during the pause hides
    // the list.
    const bool focused = !m_view || m_view->hasFocus();
    showCompletion(m_completionTrigger && focused ? complete() : std::nullopt);
}

std::optional<EdrovinCompletion> EdrovinController::complete()
{
    if (!m_selection.isCollapsed())
        return std::nullopt;
    const std::int64_t caret = m_selection.extent;
    if (!completionSource) {
        // Without a source the document's own words serve. An empty prefix gives an empty list,
        // which showCompletion treats as nothing to show.
        const QString prefix = getCurrentWordPrefixAt(caret);
        return EdrovinCompletion{prefix, wordSuggestionsFor(prefix)};
    }
    const std::int64_t line = getLineAtOffset(caret);
    const QString lineText = getLineText(line);
    const std::int64_t version = m_editVersion;
    // The callback's upper bound is fixed at this request's version, so later edits are not
    // reported through it. It holds this and must not be called after the controller is gone. The
    // column is converted because the caret counts code points: after one emoji and "ab", 3 code
    // points become 4 UTF-16 units.
    EdrovinCompletionRequest request{
        DocumentLines(*this),
        version,
        [this, version](std::int64_t since) { return linesEditedBetween(since, version); },
        line,
        lineText,
        TextOffsets::toUtf16Offset(lineText, caret - getLineStartOffset(line)),
        wordCompletion ? m_words : QSet<QString>(),
    };
    return completionSource(request);
}

void EdrovinController::showCompletion(const std::optional<EdrovinCompletion>& completion)
{
    if (completion && !completion->suggestions.empty()) {
        // The prefix is measured in code points like the caret: with the caret at 12 and prefix
        // "pri", the replacement starts at 9. acceptSuggestion relies on this value.
        m_completionStart = m_selection.extent - TextOffsets::scalarLength(completion->prefix);
        m_suggestions.setValue(completion->suggestions);
    } else {
        m_suggestions.setValue(std::nullopt);
    }
}

QString EdrovinController::getCurrentWordPrefixAt(std::int64_t offset) const
{
    const std::int64_t o = std::clamp<std::int64_t>(offset, 0, length());
    if (o == 0)
        return {};
    const std::int64_t line = getLineAtOffset(o);
    const QString text = getLineText(line);
    const qsizetype column = TextOffsets::toUtf16Offset(text, o - getLineStartOffset(line));
    // Walks left from the caret over word characters, so for "x = foo" with the caret at the end
    // it stops at the "f".
    qsizetype i = column;
    while (i > 0 && isWordChar(text[i - 1].unicode()))
        --i;
    // Either no word character precedes the caret, or the run begins with a character that cannot
    // start a word; both yield no prefix.
    if (i == column || !isWordStartChar(text[i].unicode()))
        return {};
    return text.mid(i, column - i);
}

std::vector<EdrovinSuggestion> EdrovinController::wordSuggestionsFor(const QString& prefix) const
{
    if (prefix.isEmpty() || !wordCompletion)
        return {};
    std::vector<QString> matches;
    for (const QString& word : m_words) {
        // A word equal to the prefix is dropped, since accepting it would change nothing.
        if (word.startsWith(prefix) && word != prefix)
            matches.push_back(word);
    }
    // QSet iterates in no defined order, so sorting makes the list repeatable. Shorter words come
    // first, ties by code unit: for "an" the order is "and", "any", "answer".
    std::sort(matches.begin(), matches.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<EdrovinSuggestion> out;
    out.reserve(matches.size());
    for (QString& word : matches)
        out.push_back({std::move(word), std::nullopt, std::nullopt});
    return out;
}

bool EdrovinController::startsWord(const QString& text)
{
    return !text.isEmpty() && isWordStartChar(text[0].unicode()) && !text.contains(QLatin1Char('\n'));
}

// Replaces the typed prefix with the chosen suggestion. An index out of range is clamped, and
// without an index the selected entry is used, or the first if none is selected.
void EdrovinController::acceptSuggestion(std::optional<int> index)
{
    const SuggestionList& list = m_suggestions.value();
    if (!list || list->empty())
        return;
    const int count = static_cast<int>(list->size());
    const int i = std::clamp(index ? *index : m_selectedSuggestion.value().value_or(0), 0, count - 1);
    // Copied, not referenced: replacing text closes the completion and clears m_suggestions, which
    // would leave a reference into the list dangling.
    const EdrovinSuggestion chosen = (*list)[static_cast<std::size_t>(i)];
    // Committing the composition can change the text and caret, so the caret is read afterwards.
    commitComposition();
    const std::int64_t caret = m_selection.extent;
    // The stored start may be out of date, so it is held between the start of the caret's line and
    // the caret: a stored 40 with line start 50 and caret 57 becomes 50.
    const std::int64_t start = std::clamp(m_completionStart, getLineStartOffset(getLineAtOffset(caret)), caret);
    if (!chosen.snippet) {
        replaceRange(start, caret, chosen.label);
        m_completionTrigger = false;
    } else {
        insertSnippet(*chosen.snippet, start);
    }
    m_suggestions.setValue(std::nullopt);
}

void EdrovinController::moveSuggestionSelection(int delta)
{
    const SuggestionList& list = m_suggestions.value();
    if (!list || list->empty())
        return;
    const int count = static_cast<int>(list->size());
    const std::optional<int> selected = m_selectedSuggestion.value();
    if (!selected) {
        // With nothing selected, a step forward begins at the first entry and a step back at the
        // last.
        m_selectedSuggestion.setValue(delta < 1 ? count - 1 : 0);
        return;
    }
    // The remainder of a negative number is negative in C++, hence the added count: from entry 0
    // of 5, delta -1 gives (-1 + 5) % 5 = 4.
    m_selectedSuggestion.setValue(((*selected + delta) % count + count) % count);
}

// --- snippets ---

void EdrovinController::insertSnippet(const EdrovinSnippet& snippet, std::int64_t start)
{
    if (readOnly)
        return;
    // Both steps settle pending text before the selection end and the line's indentation are read.
    commitComposition();
    flushBuffer();
    const std::int64_t end = m_selection.end();
    const QString lineText = getLineText(getLineAtOffset(start));
    qsizetype indentEnd = 0;
    while (indentEnd < lineText.size() && (lineText[indentEnd] == QLatin1Char(' ') || lineText[indentEnd] == QLatin1Char('\t')))
        ++indentEnd;
    // The leading blanks of the line holding start are handed to the expansion together with the
    // tab text.
    const SnippetExpansion expansion(snippet.text, lineText.left(indentEnd), tabSpace());
    // A new snippet replaces the active one before its own edit is tracked.
    m_activeSnippet.reset();
    replaceRange(start, end, expansion.text());
    m_completionTrigger = false;
    // Stops come back relative to the expanded text and are moved to document offsets: with start
    // 100, a stop at 3 to 7 becomes 103 to 107.
    std::vector<SnippetRange> stops = expansion.stops();
    for (SnippetRange& r : stops) {
        r.start += start;
        r.end += start;
    }
    // Needs at least one stop from the expansion, as front() on an empty vector is undefined.
    const SnippetRange first = stops.front();
    // A single stop has nowhere to move to, so it is selected without a tracked session. The
    // session begins after replaceRange, so the insertion itself is not tracked as an edit inside
    // a stop.
    if (stops.size() >= 2) {
        m_activeSnippet = std::move(stops);
        m_snippetIndex = 0;
    }
    selectSnippetStop(first);
}

// Returns false when no snippet is active or the selection has left the current stop, which also
// ends the session; true means a stop was selected.
bool EdrovinController::moveSnippetStop(int delta)
{
    if (!m_activeSnippet)
        return false;
    const SnippetRange current = (*m_activeSnippet)[static_cast<std::size_t>(m_snippetIndex)];
    if (m_selection.start() < current.start || m_selection.end() > current.end) {
        m_activeSnippet.reset();
        return false;
    }
    const int count = static_cast<int>(m_activeSnippet->size());
    m_snippetIndex = std::clamp(m_snippetIndex + delta, 0, count - 1);
    // Copied because reaching the last stop resets the vector on the next step. With three stops,
    // moving from index 1 to 2 selects the last one and ends the session, so a further call
    // returns false.
    const SnippetRange target = (*m_activeSnippet)[static_cast<std::size_t>(m_snippetIndex)];
    if (m_snippetIndex == count - 1)
        m_activeSnippet.reset();
    selectSnippetStop(target);
    return true;
}

// Offsets are those before the edit, and a snippet must be active. If stop 10 to 14 is current and
// its 4 characters are replaced by 6, it becomes 10 to 16 and a later stop at 20 to 23 moves to 22
// to 25.
void EdrovinController::trackSnippetEdit(std::int64_t offset, std::int64_t removed, std::int64_t inserted)
{
    std::vector<SnippetRange>& stops = *m_activeSnippet;
    SnippetRange& current = stops[static_cast<std::size_t>(m_snippetIndex)];
    // An edit reaching outside the current stop ends the session; one touching its edges still
    // counts as inside, so typing at the end extends the stop.
    if (offset < current.start || offset + removed > current.end) {
        m_activeSnippet.reset();
        return;
    }
    const std::int64_t delta = inserted - removed;
    // Kept because the other stops are still at their old offsets and must be compared with the
    // old end.
    const std::int64_t oldEnd = current.end;
    current.end += delta;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (static_cast<int>(i) != m_snippetIndex && stops[i].start >= oldEnd) {
            stops[i].start += delta;
            stops[i].end += delta;
        }
    }
}

void EdrovinController::selectSnippetStop(const SnippetRange& range)
{
    // Starts from the current selection so that anything besides the two ends carries over.
    TextSelection next = m_selection;
    next.base = range.start;
    next.extent = range.end;
    setSelection(next);
}

} // namespace kolven::edrovin
