/*
 * Holds one editor's text as a rope plus at most one line of typing that has not reached it yet,
 * and answers length, line and offset queries as if the two were one text. While that line is
 * dirty, positions after it are shifted by the difference between its typed and its rope length.
 * The edit version keys the cached text and the modified verdict. Changes gather in one pending
 * record, which listeners collect after the notification. Loading swaps the whole state, and
 * disposal silences listeners before the rope is released.
 */
#include "edrovin/edrovin_controller.h"

#include "edrovin/edrovin_document.h"
#include "edrovin/editor_errors.h"
#include "edrovin/text_offsets.h"
#include "edrovin/undo_redo_controller.h"
#include "platform/runtime/task.h"

namespace kolven::edrovin {

EdrovinController::EdrovinController() : m_rope(Rope::fromText(QString()))
{
    // First: the completion hears a change before any view.
    connect(this, &EdrovinController::changed, this, [this] { scheduleCompletion(); });
    // A new list starts with its first entry selected. When the list goes, the selection goes too,
    // so no index outlives the list it points into.
    connect(&m_suggestions, &ChangeNotifier::changed, this, [this] {
        m_selectedSuggestion.setValue(m_suggestions.value() ? std::optional<int>(0) : std::nullopt);
    });
}

EdrovinController::~EdrovinController()
{
    m_scope.dropAll(); // nothing bound to the controller runs while it goes
    if (!m_disposed)
        dispose();
}

// --- documents ---

void EdrovinController::load(const EdrovinDocument& document)
{
    replaceDocumentState(document.rope().snapshot(), document.text());
}

void EdrovinController::replaceDocumentState(Rope snapshot, const std::optional<QString>& text)
{
    // Read before the buffer is cleared, because length() counts the typing held there.
    const std::int64_t oldLength = length();
    m_flushTimer.cancel();
    m_completionTimer.cancel();
    m_suggestions.setValue(std::nullopt);
    endSnippet();
    m_bufferLine.reset();
    m_bufferText.clear();
    // Held typing is discarded, not flushed: it belongs to the text being replaced.
    m_bufferDirty = false;
    if (m_composition) {
        // The composition belonged to the old text: it goes without entering the new one.
        dropComposition();
        if (m_view)
            m_view->resetInputConnection();
    }

    m_rope = std::move(snapshot);
    ++m_editVersion;
    ++m_ropeVersion;
    m_baselineRope.reset();
    m_baselineRope.emplace(m_rope.snapshot());
    // The baseline takes the version just raised, so isModified() answers false until the next
    // edit.
    m_baselineVersion = m_editVersion;
    m_baselineLength = m_rope.length();
    m_modifiedCache.reset();
    m_lineEditLog.clear();
    m_logFloorVersion = m_editVersion;
    m_cachedText = text;
    m_cachedTextVersion = text ? m_editVersion : -1;

    m_selection = TextSelection::collapsed(m_rope.length());
    m_foldings.clear();
    m_foldedRanges.clear();
    m_pendingChange = EdrovinChange{};
    // Replaces whatever was pending, since earlier line edits describe text that no longer exists.
    m_pendingChange.documentReplaced = true;
    m_completionTrigger = false;
    m_imeWindowDirty = true;
    m_heldWindow.reset();

    notifyEdit(0, oldLength, m_rope.length());
    notifyListeners();
}

void EdrovinController::replaceDocument(const EdrovinDocument& document)
{
    commitComposition();
    if (m_rope.sameText(document.rope()))
        return;
    closeCompletion();
    replaceRope(document.rope().snapshot(), m_selection);
    notifyListeners();
}

QString EdrovinController::text()
{
    if (m_cachedText && m_cachedTextVersion == m_editVersion)
        return *m_cachedText;
    QString out;
    if (!m_bufferDirty) {
        out = m_rope.getText();
    } else {
        out = m_rope.substring(0, m_bufferStart) + m_bufferText + m_rope.substring(m_bufferStart + m_bufferRopeChars);
    }
    m_cachedText = out;
    m_cachedTextVersion = m_editVersion;
    return out;
}

QCoro::Task<QByteArray> EdrovinController::readBytes()
{
    if (length() < kLargeDocument)
        co_return text().toUtf8();
    // The snapshot is taken from the rope alone, so typing still in the buffer would be missing
    // from the bytes.
    flushBuffer();
    // The snapshot is released when this frame ends, also when the export fails.
    auto snapshot = std::make_shared<Rope>(m_rope.snapshot());
    co_return co_await snapshot->utf8Bytes();
}

QCoro::Task<QString> EdrovinController::readText()
{
    if (length() < kLargeDocument)
        co_return text();
    QByteArray bytes = co_await readBytes();
    co_return co_await runtime::runInWorker([bytes = std::move(bytes)] { return QString::fromUtf8(bytes); });
}

// Runs the cheap tests first: version, then length, then the cached verdict. The texts are
// compared only when the lengths agree, and at most once per edit version. An open composition
// counts as modified although its text is not in the document yet.
bool EdrovinController::isModified()
{
    if (hasComposition())
        return true;
    if (m_editVersion == m_baselineVersion)
        return false;
    if (length() != m_baselineLength)
        return true;
    if (!m_baselineRope)
        return false;
    if (m_modifiedCache && m_modifiedCache->second == m_editVersion)
        return m_modifiedCache->first;
    const bool same = m_bufferDirty
        ? m_rope.sameText(*m_baselineRope, m_bufferStart, m_bufferRopeChars, m_bufferText)
        : m_rope.sameText(*m_baselineRope);
    m_modifiedCache = std::make_pair(!same, m_editVersion);
    return !same;
}

// --- positions ---

std::int64_t EdrovinController::length() const
{
    const std::int64_t ropeLength = m_rope.length();
    // A rope of 100 characters whose buffered line grew from 5 to 8 gives 103.
    return m_bufferDirty ? ropeLength + m_bufferChars - m_bufferRopeChars : ropeLength;
}

std::int64_t EdrovinController::getLineAtOffset(std::int64_t offset) const
{
    if (!m_bufferDirty)
        return m_rope.getLineAtOffset(offset);
    const std::int64_t s = m_bufferStart;
    const std::int64_t b = m_bufferChars;
    // The offset just past the buffered text is still that line's end, hence the strict
    // comparison. For a line starting at 10, 5 characters long in the rope and 8 as typed, offset
    // 18 stays on it, while 19 maps to rope offset 16, the start of the next line.
    if (offset > s + b)
        return m_rope.getLineAtOffset(offset + m_bufferRopeChars - b);
    if (offset >= s)
        return *m_bufferLine;
    return m_rope.getLineAtOffset(offset);
}

std::int64_t EdrovinController::getLineStartOffset(std::int64_t line) const
{
    if (m_bufferDirty && line > *m_bufferLine)
        return m_rope.getLineStartOffset(line) + m_bufferChars - m_bufferRopeChars;
    if (m_bufferDirty && line == *m_bufferLine)
        return m_bufferStart;
    return m_rope.getLineStartOffset(line);
}

QString EdrovinController::getLineText(std::int64_t line) const
{
    if (m_bufferDirty && line == *m_bufferLine)
        return m_bufferText;
    return m_rope.getLineText(line);
}

QStringList EdrovinController::getLinesRange(std::int64_t start, std::int64_t end) const
{
    QStringList lines = m_rope.cachedLinesRange(start, end);
    // The range excludes end. The size test covers a rope that returns fewer lines than asked for.
    if (m_bufferDirty && *m_bufferLine >= start && *m_bufferLine < end && *m_bufferLine - start < lines.size())
        lines[static_cast<qsizetype>(*m_bufferLine - start)] = m_bufferText;
    return lines;
}

QString EdrovinController::tabSpace() const
{
    // The width counts either character: 4 gives four spaces or four tabs. A negative width gives
    // an empty string.
    return QString(std::max(0, tabSize), insertSpaces ? QLatin1Char(' ') : QLatin1Char('\t'));
}

QString EdrovinController::normalizeLineBreaks(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    // Only pairs are converted; a lone carriage return stays, so "a\r\nb\rc" becomes "a\nb\rc".
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// --- selection and notification ---

void EdrovinController::setSelection(TextSelection value)
{
    // An equal selection returns before the commit below, so an open composition survives it.
    if (value == m_selection)
        return;
    // Moving the caret while composing keeps what was composed, before the new selection.
    const bool committed = m_composition.has_value();
    if (committed)
        value = commitCompositionAndRemapSelection(value);
    flushBuffer();
    const std::int64_t len = length();
    value.base = std::clamp<std::int64_t>(value.base, 0, len);
    value.extent = std::clamp<std::int64_t>(value.extent, 0, len);
    m_selection = value;
    m_pendingChange.selectionChanged = true;
    m_completionTrigger = false;
    m_imeWindowDirty = true;
    // Comes after the selection is stored, because the view reads the editor's state again on a
    // reset.
    if (committed && m_view)
        m_view->resetInputConnection();
    notifyListeners();
}

EdrovinChange EdrovinController::takeChange()
{
    // Taking the record empties it, so a second caller gets nothing until another change.
    return std::exchange(m_pendingChange, EdrovinChange{});
}

void EdrovinController::notifyListeners()
{
    if (!m_disposed)
        emit changed();
}

void EdrovinController::setSearchHighlights(SearchHighlights highlights, int current)
{
    m_searchHighlights = std::move(highlights);
    m_currentSearchHighlight = current;
    m_pendingChange.searchHighlightsChanged = true;
    notifyListeners();
}

// --- view, undo, folds ---

void EdrovinController::detachView(EdrovinView* view)
{
    // A view that detaches late must not clear a newer one attached in the meantime.
    if (m_view == view)
        m_view = nullptr;
}

void EdrovinController::setUndoController(UndoRedoController* undo)
{
    if (undo == m_undo)
        return;
    // Must end before the old history is let go; the handle would otherwise stay open across the
    // switch.
    if (m_compositionUndo) {
        // The open group belongs to the old history.
        m_compositionUndo->end();
        m_compositionUndo.reset();
    }
    if (m_undo)
        m_undo->releaseApplyEditCallback(this);
    m_undo = undo;
    if (m_undo) {
        m_undo->setApplyEditCallback(
            this, [this](const EditOperation& op) { applyUndoRedoOperation(op); }, [this] { commitComposition(); });
    }
}

void EdrovinController::setFoldings(std::map<std::int64_t, std::shared_ptr<FoldRange>> foldings)
{
    m_foldings = std::move(foldings);
    m_foldedRanges.clear();
    for (const auto& [line, range] : m_foldings) {
        // Null entries are skipped. FoldedSpan declares end before start, so the order of the
        // initializers matters.
        if (range && range->isFolded)
            m_foldedRanges.push_back({range->endLine, range->startLine});
    }
    // foldHiding() does a binary search on start and needs this order.
    std::stable_sort(m_foldedRanges.begin(), m_foldedRanges.end(),
                     [](const FoldedSpan& a, const FoldedSpan& b) { return a.start < b.start; });
}

std::optional<FoldedSpan> EdrovinController::foldHiding(std::int64_t line) const
{
    // The last range starting above the line, then back towards the start; nested ranges
    // start later, so an enclosing one is found within a bounded walk.
    auto it = std::lower_bound(m_foldedRanges.begin(), m_foldedRanges.end(), line,
                               [](const FoldedSpan& r, std::int64_t l) { return r.start < l; });
    while (it != m_foldedRanges.begin()) {
        --it;
        if (it->end >= line)
            return *it;
        if (it->start < line - 100000)
            break;
    }
    return std::nullopt;
}

void EdrovinController::scrollToLine(std::int64_t line)
{
    if (!m_view)
        throw EditorStateError(QStringLiteral("No editor is mounted on this controller"));
    const std::int64_t count = lineCount();
    if (line < 0 || line > count - 1)
        throw EditorRangeError(QStringLiteral("line"), line, 0, count - 1);
    m_view->scrollToLine(line);
}

void EdrovinController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so a notification raised by the steps below stays silent and a repeated call
    // returns at once.
    m_disposed = true;
    m_completionTimer.cancel();
    m_flushTimer.cancel();
    disconnect(this, &EdrovinController::changed, nullptr, nullptr);
    disconnect(this, &EdrovinController::edited, nullptr, nullptr);
    m_composition.reset();
    // Releases the edit callback while the rope still exists, so the history cannot apply an
    // operation to a disposed one.
    setUndoController(nullptr);
    m_suggestions.disposeNotifier();
    m_selectedSuggestion.disposeNotifier();
    m_rope.dispose();
    m_baselineRope.reset();
}

} // namespace kolven::edrovin
