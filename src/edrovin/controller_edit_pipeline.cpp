// How edits reach the rope: the line buffer, rope edits, change recording and typing rules.
#include "edrovin/edrovin_controller.h"

#include "edrovin/text_offsets.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/word_chars.h"

namespace kolven::edrovin {

namespace {

// Returns a null QChar for characters without a closer. A quote is its own closer, which
// handleInsertion uses to tell quotes from brackets.
QChar closerOf(QChar c)
{
    switch (c.unicode()) {
    case '(': return QLatin1Char(')');
    case '{': return QLatin1Char('}');
    case '[': return QLatin1Char(']');
    case '"': return QLatin1Char('"');
    case '\'': return QLatin1Char('\'');
    default: return QChar();
    }
}

bool isCloser(QChar c)
{
    return c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']') || c == QLatin1Char('"')
        || c == QLatin1Char('\'');
}

// Whether text ends with one of ":{[(" followed only by whitespace.
bool opensBlock(const QString& before)
{
    for (qsizetype i = before.size() - 1; i >= 0; --i) {
        const QChar c = before[i];
        if (c.isSpace())
            continue;
        return c == QLatin1Char(':') || c == QLatin1Char('{') || c == QLatin1Char('[') || c == QLatin1Char('(');
    }
    return false;
}

} // namespace

// Routes an edit: text without a line break that stays within one line goes to the line buffer,
// anything else straight to the rope. Neither path notifies listeners of the edit itself at once,
// so callers needing that must do so.
void EdrovinController::edit(std::int64_t start, std::int64_t end, const QString& text, TextSelection selection)
{
    const QString t = normalizeLineBreaks(text);
    // A changed length means the caller's selection was computed for other text, so the caret is
    // placed right after what is really inserted.
    if (t.size() != text.size())
        selection = TextSelection::collapsed(start + TextOffsets::scalarLength(t));
    if (!t.contains(QLatin1Char('\n'))
        && (isOnBufferedLine(start, end) || getLineAtOffset(start) == getLineAtOffset(end)))
        editLine(start, end, t, selection);
    else
        editRope(start, end, t, selection);
}

// Loads one line from the rope, so an earlier dirty buffer must be flushed first or its text is
// lost.
void EdrovinController::initBuffer(std::int64_t line)
{
    m_bufferLine = line;
    m_bufferText = m_rope.getLineText(line);
    m_bufferStart = m_rope.getLineStartOffset(line);
    m_bufferChars = TextOffsets::scalarLength(m_bufferText);
    // Remembers how long the line still is in the rope while m_bufferChars follows the edits. The
    // flush and documentSubstring need the difference.
    m_bufferRopeChars = m_bufferChars;
    m_bufferDirty = false;
}

bool EdrovinController::isOnBufferedLine(std::int64_t start, std::int64_t end) const
{
    // The end is inclusive, so typing at the end of the line stays in the buffer. A clean buffer
    // never matches, which forces a reload from the rope.
    return m_bufferDirty && m_bufferStart <= start && end <= m_bufferStart + m_bufferChars;
}

// Applies an edit within one line to the buffer and leaves the rope as it is until the flush.
// Versions, selection, undo and change signals are updated right away.
void EdrovinController::editLine(std::int64_t start, std::int64_t end, const QString& text, TextSelection selection)
{
    const TextSelection before = m_selection;
    if (!isOnBufferedLine(start, end)) {
        // The previous line must reach the rope before the lookup below, or offsets after it would
        // be shifted by its pending length change.
        flushBuffer();
        initBuffer(m_rope.getLineAtOffset(start));
    }
    // Offsets count code points while QString indexes UTF-16 units, so both ends are converted
    // against the text before the replacement.
    const qsizetype u1 = TextOffsets::toUtf16Offset(m_bufferText, start - m_bufferStart);
    const qsizetype u2 = TextOffsets::toUtf16Offset(m_bufferText, end - m_bufferStart);
    const QString removed = m_bufferText.mid(u1, u2 - u1);
    m_bufferText.replace(u1, u2 - u1, text);
    const std::int64_t insertedChars = TextOffsets::scalarLength(text);
    m_bufferChars += insertedChars - (end - start);
    m_bufferDirty = true;

    m_selection = selection;
    // Raised before the line edit is logged, because the log stamps entries with the current
    // version. m_ropeVersion stays put until the flush.
    ++m_editVersion;
    // Logged only; the line joins the pending change when flushBuffer records it.
    logLineEdit({0, *m_bufferLine, 0});
    m_pendingChange.typed = true;
    recordChange(start, removed, text, before, selection, insertedChars, end - start);
    if (!removed.isEmpty())
        m_removedText = true;
    scheduleFlush();
}

void EdrovinController::scheduleFlush()
{
    m_flushTimer.start(kFlushDelay, [this] { flushBuffer(); });
}

// Writes the buffered line into the rope. The visible text stays the same, so m_editVersion is not
// raised while m_ropeVersion is.
void EdrovinController::flushBuffer()
{
    m_flushTimer.cancel();
    if (!m_bufferDirty)
        return;
    // Removes by the length the rope knows, not the edited one: a line grown from 5 to 8
    // characters removes 5 and inserts 8.
    if (m_bufferRopeChars > 0)
        m_rope.remove(m_bufferStart, m_bufferStart + m_bufferRopeChars);
    if (!m_bufferText.isEmpty())
        m_rope.insert(m_bufferStart, m_bufferText);
    ++m_ropeVersion;
    const std::int64_t line = *m_bufferLine;
    // The buffer is cleared before listeners run, so code they call reads the rope and does not
    // enter this flush again.
    m_bufferLine.reset();
    m_bufferText.clear();
    m_bufferDirty = false;
    recordLineEdit({0, line, 0});
    notifyListeners();
}

// Edits the rope directly and derives line and length changes from its state before and after.
// Without a selection the caret goes after the inserted text. Callers notify listeners.
void EdrovinController::editRope(std::int64_t start, std::int64_t end, const QString& text,
                                 std::optional<TextSelection> selection, std::optional<QString> deleted)
{
    const TextSelection before = m_selection;
    // The offsets count buffered text, so the rope must contain it before its length and lines are
    // read.
    flushBuffer();
    const std::int64_t oldLength = m_rope.length();
    start = std::clamp<std::int64_t>(start, 0, oldLength);
    end = std::clamp<std::int64_t>(end, start, oldLength);
    // The removed text is needed for undo alone, so it is read only when undo will record it and
    // the caller has not supplied it.
    const QString removed = deleted ? *deleted : (recordsUndo() && start < end ? m_rope.substring(start, end) : QString());

    // Both lines are looked up before the removal, while end still exists in the rope.
    const std::int64_t ls = m_rope.getLineAtOffset(start);
    const std::int64_t le = m_rope.getLineAtOffset(end);
    const std::int64_t n0 = m_rope.lineCount();
    if (start < end)
        m_rope.remove(start, end);
    if (!text.isEmpty())
        m_rope.insert(start, text);
    ++m_ropeVersion;
    const std::int64_t n1 = m_rope.lineCount();
    const LineEdit lineEdit{le - ls + n1 - n0, ls, le - ls};

    ++m_editVersion;
    // Taken from the rope's growth plus what was removed: 100 to 104 characters with 3 removed
    // means 7 inserted.
    const std::int64_t insertedLength = m_rope.length() + end - oldLength - start;
    m_selection = selection ? *selection : TextSelection::collapsed(start + insertedLength);
    recordLineEdit(lineEdit);
    recordChange(start, removed, text, before, m_selection, insertedLength, end - start);
    if (start < end)
        m_removedText = true;
}

// Shared last step of buffered and rope edits: it moves snippet stops, emits the change and
// records undo, in that order. The lengths are in code points, while the strings are kept for
// undo.
void EdrovinController::recordChange(std::int64_t start, const QString& removed, const QString& inserted,
                                     TextSelection before, TextSelection after, std::int64_t insertedLength,
                                     std::int64_t removedLength)
{
    m_imeWindowDirty = true;
    if (m_activeSnippet)
        trackSnippetEdit(start, removedLength, insertedLength);
    if (insertedLength == 0 && removedLength == 0)
        return;
    // Emitted before the undo check, so changes made by undo and redo are announced too.
    notifyEdit(start, removedLength, insertedLength);
    // While an undo or redo is being applied its edits must not become new history.
    if (!recordsUndo())
        return;
    EditOperationPtr op;
    if (removedLength == 0)
        op = std::make_shared<InsertOperation>(start, inserted, insertedLength, before, after);
    else if (insertedLength == 0)
        op = std::make_shared<DeleteOperation>(start, removed, removedLength, before, after);
    else
        op = std::make_shared<ReplaceOperation>(start, removed, inserted, removedLength, insertedLength, before, after);
    m_undo->recordEdit(std::move(op));
}

void EdrovinController::notifyEdit(std::int64_t start, std::int64_t removed, std::int64_t inserted)
{
    emit edited(start, removed, inserted);
}

void EdrovinController::logLineEdit(const LineEdit& edit)
{
    m_lineEditLog.push_back({edit, m_editVersion});
    if (m_lineEditLog.size() > kLineEditLogSize) {
        // The version of the dropped entry becomes the floor. After dropping version 7, changes
        // since 7 can still be answered, but not since 6, whose later entries are incomplete.
        m_logFloorVersion = m_lineEditLog.front().version;
        m_lineEditLog.pop_front();
    }
}

void EdrovinController::recordLineEdit(const LineEdit& edit)
{
    logLineEdit(edit);
    m_pendingChange.lineEdit = m_pendingChange.lineEdit ? m_pendingChange.lineEdit->mergedWith(edit) : edit;
}

// Merges logged edits with versions above from and up to to. None can mean that the log no longer
// reaches back that far or that nothing was logged in the range.
std::optional<LineEdit> EdrovinController::linesEditedBetween(std::int64_t from, std::int64_t to) const
{
    if (from < m_logFloorVersion || from >= to)
        return std::nullopt;
    std::optional<LineEdit> merged;
    for (const LoggedLineEdit& entry : m_lineEditLog) {
        if (entry.version > from && entry.version <= to)
            merged = merged ? merged->mergedWith(entry.edit) : entry.edit;
    }
    return merged;
}

bool EdrovinController::recordsUndo() const
{
    return m_undo != nullptr && !m_undo->isApplying();
}

// Not the opposite of recordsUndo: without an undo controller both are false.
bool EdrovinController::undoApplying() const
{
    return m_undo != nullptr && m_undo->isApplying();
}

// Applies typing rules before the edit: stepping over a closer, pairing brackets and quotes, and
// indenting after a line break. Out-of-range offsets and input during undo are ignored.
void EdrovinController::handleInsertion(std::int64_t offset, const QString& input, TextSelection selection)
{
    if (undoApplying() || offset < 0 || offset > length())
        return;
    QString text = input;
    if (text.size() == 1) {
        const QChar c = text[0];
        // Typing a closer right before the same character moves the caret past it without changing
        // text, so ")" typed between "(" and ")" does not double it.
        if (isCloser(c) && offset < length() && charAt(offset) == text) {
            m_selection = TextSelection::collapsed(offset + 1);
            m_pendingChange.typed = true;
            return;
        }
        const QChar closer = closerOf(c);
        if (!closer.isNull()) {
            const bool quote = closer == c;
            bool pair = true;
            // A quote directly after a word character is not paired, so the apostrophe in "don't"
            // stays single.
            if (quote && offset > 0) {
                const QString previous = charAt(offset - 1);
                pair = previous.isEmpty() || !isWordChar(previous[0].unicode());
            }
            if (pair) {
                // Both characters go in as one edit with the caret between them: "(" at offset 10
                // inserts "()" and leaves the caret at 11.
                text.append(closer);
                selection = TextSelection::collapsed(offset + 1);
            }
        }
    }
    if (text == QLatin1String("\n")) {
        const std::int64_t l = getLineAtOffset(offset);
        const QString line = getLineText(l);
        const qsizetype column = TextOffsets::toUtf16Offset(line, offset - getLineStartOffset(l));
        const QString before = line.left(column);
        qsizetype indentEnd = 0;
        while (indentEnd < before.size() && before[indentEnd].isSpace())
            ++indentEnd;
        const QString indent = before.left(indentEnd);
        // A colon also earns extra indentation, but only brackets have a closer that can move to
        // its own line below.
        const QString extra = opensBlock(before) ? tabSpace() : QString();
        const QString trimmed = before.trimmed();
        const QChar last = trimmed.isEmpty() ? QChar() : trimmed.back();
        QChar closer;
        if (last == QLatin1Char('{') || last == QLatin1Char('(') || last == QLatin1Char('['))
            closer = closerOf(last);
        // With the caret between "{" and "}" on a line indented by 4 and a tab text of 4 spaces,
        // this inserts a break, 8 spaces, a break and 4 spaces, so the closer lands under the
        // opening line.
        if (!closer.isNull() && firstNonSpaceFrom(l, column) == closer)
            text = QLatin1String("\n") + indent + extra + QLatin1String("\n") + indent;
        else
            text = QLatin1String("\n") + indent + extra;
        // In both cases the caret ends on the first new line after its indentation; in the example
        // that is offset + 1 + 4 + 4.
        selection = TextSelection::collapsed(offset + 1 + TextOffsets::scalarLength(indent) + TextOffsets::scalarLength(extra));
    }
    edit(offset, offset, text, selection);
}

// Searches on into later lines, so a closer separated by blank lines is still found. The column
// applies to the first line alone; later ones start at 0.
std::optional<QChar> EdrovinController::firstNonSpaceFrom(std::int64_t line, qsizetype column) const
{
    const std::int64_t count = lineCount();
    for (std::int64_t l = line; l < count; ++l) {
        const QString t = getLineText(l);
        for (qsizetype i = l == line ? column : 0; i < t.size(); ++i) {
            if (!isEditorWhitespace(t[i].unicode()))
                return t[i];
        }
    }
    return std::nullopt;
}

void EdrovinController::handleDeletion(std::int64_t start, std::int64_t end, TextSelection selection)
{
    if (undoApplying() || start < 0 || end > length() || start > end)
        return;
    edit(start, end, QString(), selection);
}

// Swaps the whole document. It bypasses recordChange, so active snippet stops are not adjusted
// here; applyUndoRedoOperation ends the snippet beforehand.
void EdrovinController::replaceRope(Rope rope, TextSelection selection)
{
    const TextSelection before = m_selection;
    // Pending typing must be in the old rope, since that rope is what undo keeps.
    flushBuffer();
    const std::int64_t oldLength = m_rope.length();
    const std::int64_t oldLines = m_rope.lineCount();
    Rope old = std::exchange(m_rope, std::move(rope));
    ++m_editVersion;
    ++m_ropeVersion;
    const std::int64_t newLength = m_rope.length();
    m_selection = TextSelection::collapsed(std::min(selection.extent, newLength));
    // Describes a change of the whole document in line breaks: going from 10 lines to 3 gives {2,
    // 0, 9}.
    recordLineEdit({m_rope.lineCount() - 1, 0, oldLines - 1});
    m_imeWindowDirty = true;
    m_heldWindow.reset();
    notifyEdit(0, oldLength, newLength);
    if (recordsUndo()) {
        m_undo->recordEdit(std::make_shared<DocumentOperation>(std::make_shared<Rope>(std::move(old)),
                                                               std::make_shared<Rope>(m_rope.snapshot()), before,
                                                               m_selection));
    }
    m_removedText = true;
}

// Applies the operation as given, in its forward direction. A compound applies its members in
// stored order through this same method, and each of those does its own notification.
void EdrovinController::applyUndoRedoOperation(const EditOperation& operation)
{
    flushBuffer();
    closeCompletion();
    // Ended before the text changes, so recordChange does not track these edits as typing in a
    // stop.
    endSnippet();
    m_pendingChange.selectionChanged = true;
    switch (operation.kind()) {
    case EditOperation::Kind::compound:
        for (const EditOperationPtr& member : static_cast<const CompoundOperation&>(operation).operations)
            applyUndoRedoOperation(*member);
        return;
    case EditOperation::Kind::document: {
        const auto& op = static_cast<const DocumentOperation&>(operation);
        replaceRope(op.ropeAfter->snapshot(), op.selectionAfter());
        break;
    }
    case EditOperation::Kind::replace: {
        const auto& op = static_cast<const ReplaceOperation&>(operation);
        editRope(op.offset, op.offset + op.deletedLength, op.insertedText, op.selectionAfter());
        break;
    }
    case EditOperation::Kind::remove: {
        const auto& op = static_cast<const DeleteOperation&>(operation);
        editRope(op.offset, op.offset + op.length, QString(), op.selectionAfter());
        break;
    }
    case EditOperation::Kind::insert: {
        const auto& op = static_cast<const InsertOperation&>(operation);
        editRope(op.offset, op.offset, op.text, op.selectionAfter());
        break;
    }
    }
    notifyListeners();
}

// Reads the document as the user sees it, with the unflushed line laid over the rope, without
// flushing.
QString EdrovinController::documentSubstring(std::int64_t start, std::int64_t end) const
{
    // The cached full text serves only a request for the whole document at the same edit version.
    if (start == 0 && end >= length() && m_cachedText && m_cachedTextVersion == m_editVersion)
        return *m_cachedText;
    if (!m_bufferDirty)
        return m_rope.substring(start, end);
    const std::int64_t s = m_bufferStart;
    const std::int64_t b = m_bufferChars;
    const std::int64_t r = m_bufferRopeChars;
    QString out;
    // The result is joined from up to three parts: rope before the buffered line, the buffer, and
    // rope after it. Each is skipped when the range does not reach it.
    if (start < s)
        out += m_rope.substring(start, std::min(end, s));
    if (start < s + b && s < end)
        out += TextOffsets::scalarSubstring(m_bufferText, std::max(start, s) - s, std::min(end, s + b) - s);
    if (s + b < end)
        out += m_rope.substring(std::max(start, s + b) + r - b, end + r - b);
    return out;
}

} // namespace kolven::edrovin
