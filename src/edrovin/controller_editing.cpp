// Editing and clipboard commands; every change goes through the edit pipeline.
#include "edrovin/edrovin_controller.h"

#include "edrovin/clipboard.h"
#include "edrovin/text_offsets.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/word_chars.h"
#include "edrovin/editor_errors.h"

namespace kolven::edrovin {


// Changed span of old against replacement text: [start, end) of old in UTF-16 units and its
// replacement, without splitting a surrogate pair.
struct ChangedSpan {
    qsizetype start;
    qsizetype end;
    QString replacement;
};

// Trims the common start and end so that only the middle is replaced. From "hello world" to "hello
// brave world" the prefix is 6 and the suffix 5, giving the empty span at 6 with replacement
// "brave ".
static std::optional<ChangedSpan> changedSpan(const QString& oldText, const QString& newText)
{
    if (oldText == newText)
        return std::nullopt;
    const qsizetype minLen = std::min(oldText.size(), newText.size());
    qsizetype prefix = 0;
    while (prefix < minLen && oldText[prefix] == newText[prefix])
        ++prefix;
    // The texts may share a high surrogate and differ in the low one; stepping back keeps the pair
    // whole.
    if (prefix > 0 && oldText[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    // Limited to what the prefix left over, so the two cannot overlap: "aa" to "aaa" has prefix 2
    // and suffix 0, and inserts one "a" at 2.
    while (suffix < minLen - prefix && oldText[oldText.size() - 1 - suffix] == newText[newText.size() - 1 - suffix])
        ++suffix;
    // The mirror case: a suffix beginning with a low surrogate would cut its pair, so that unit
    // goes back into the changed span.
    if (suffix > 0 && oldText[oldText.size() - suffix].isLowSurrogate())
        --suffix;
    return ChangedSpan{prefix, oldText.size() - suffix, newText.mid(prefix, newText.size() - suffix - prefix)};
}

void EdrovinController::closeCompletion()
{
    m_completionTrigger = false;
    m_suggestions.setValue(std::nullopt);
}

// Expects text whose line breaks are already normalised; replaceRange does that for other callers.
// If deleted is given it must be exactly the text in the range, as undo stores it. The caret ends
// after the inserted text.
void EdrovinController::replaceRangeRaw(std::int64_t start, std::int64_t end, const QString& text,
                                        std::optional<QString> deleted)
{
    if (undoApplying())
        return;
    closeCompletion();
    editRope(start, end, text, std::nullopt, std::move(deleted));
    notifyListeners();
}

void EdrovinController::replaceRange(std::int64_t start, std::int64_t end, const QString& text)
{
    replaceRangeRaw(start, end, normalizeLineBreaks(text));
}

// Replaces only the span that differs, so undo entries and line edits stay small; equal text
// changes nothing, including the caret.
void EdrovinController::replaceText(const QString& newText)
{
    const QString old = text();
    const auto span = changedSpan(old, normalizeLineBreaks(newText));
    if (!span)
        return;
    // The span counts UTF-16 units of the old text, while document edits take code points.
    replaceRangeRaw(TextOffsets::toScalarOffset(old, span->start), TextOffsets::toScalarOffset(old, span->end),
                    span->replacement);
}

void EdrovinController::insertAtCurrentCursor(const QString& text)
{
    replaceRange(m_selection.extent, m_selection.extent, text);
}

std::int64_t EdrovinController::lineEndOffset(std::int64_t line) const
{
    // The line break is excluded by stepping back one from the next line's start; the last line
    // has none and ends at the document's length.
    return line + 1 < lineCount() ? getLineStartOffset(line + 1) - 1 : length();
}

QString EdrovinController::linesText(std::int64_t first, std::int64_t last) const
{
    return documentSubstring(getLineStartOffset(first), lineEndOffset(last));
}

// Expects a <= b and keeps the direction of the given selection, so one dragged backwards still
// has its extent at the start.
TextSelection EdrovinController::withEnds(const TextSelection& like, std::int64_t a, std::int64_t b)
{
    TextSelection out = like;
    if (like.extent < like.base) {
        out.base = b;
        out.extent = a;
    } else {
        out.base = a;
        out.extent = b;
    }
    return out;
}

void EdrovinController::indent()
{
    if (readOnly)
        return;
    if (m_selection.isCollapsed()) {
        insertAtCurrentCursor(tabSpace());
        return;
    }
    const std::int64_t first = getLineAtOffset(m_selection.start());
    const std::int64_t last = getLineAtOffset(m_selection.end());
    const QStringList lines = getLinesRange(first, last + 1);
    const std::int64_t w = tabSize;
    // Computed before the edit, which overwrites m_selection. Over three lines with width 4 the
    // start moves by 4 and the end by 12.
    const TextSelection next = withEnds(m_selection, m_selection.start() + w,
                                        m_selection.end() + w * static_cast<std::int64_t>(lines.size()));
    QStringList indented;
    for (const QString& line : lines)
        indented << tabSpace() + line;
    // One replacement over the lines records one undo operation instead of one per line.
    replaceRange(getLineStartOffset(first), lineEndOffset(last), indented.join(QLatin1Char('\n')));
    setSelection(next);
}

// Width to strip from the line: a full tab text counts as tabSize, otherwise the leading spaces
// present, so "  x" with a tab of 4 spaces gives 2.
int EdrovinController::outdentWidth(const QString& line) const
{
    const QString tab = tabSpace();
    if (!tab.isEmpty() && line.startsWith(tab))
        return tabSize;
    int spaces = 0;
    while (spaces < line.size() && line[spaces] == QLatin1Char(' '))
        ++spaces;
    return spaces;
}

void EdrovinController::unindent()
{
    if (readOnly)
        return;
    const std::int64_t first = getLineAtOffset(m_selection.start());
    const std::int64_t last = getLineAtOffset(m_selection.end());
    const QStringList lines = getLinesRange(first, last + 1);
    std::vector<int> widths;
    std::int64_t total = 0;
    for (const QString& line : lines) {
        widths.push_back(outdentWidth(line));
        total += widths.back();
    }
    const std::int64_t p = getLineStartOffset(first);
    const std::int64_t firstWidth = widths.empty() ? 0 : widths.front();
    TextSelection next;
    if (m_selection.isCollapsed()) {
        // A caret inside the removed indentation stops at the line start instead of slipping into
        // the line before.
        next = TextSelection::collapsed(std::max(p, m_selection.start() - firstWidth));
    } else {
        const std::int64_t lastWidth = widths.empty() ? 0 : widths.back();
        // The end moves by the total removed but not before the last line's new start. With 4
        // stripped from each of two lines, the last starting at 20 and the end at 22: max(14, 16)
        // gives 16.
        next = withEnds(m_selection, std::max(p, m_selection.start() - firstWidth),
                        std::max(m_selection.end() - total, getLineStartOffset(last) + lastWidth - total));
    }
    QStringList cut;
    for (qsizetype i = 0; i < lines.size(); ++i)
        cut << lines[i].mid(widths[static_cast<std::size_t>(i)]);
    replaceRange(p, lineEndOffset(last), cut.join(QLatin1Char('\n')));
    setSelection(next);
}

// Out-of-range ends are refused, not clamped. backspace at offset 0 and deleteForward at the end
// depend on this to do nothing.
void EdrovinController::deleteRange(std::int64_t a, std::int64_t b)
{
    if (readOnly || undoApplying() || a < 0 || b > length())
        return;
    // Uses edit, not replaceRange, so deletions within a line go through the line buffer like
    // typing; that path leaves the notification to this method.
    edit(a, b, QString(), TextSelection::collapsed(a));
    notifyListeners();
}

void EdrovinController::backspace()
{
    const TextSelection s = m_selection;
    if (s.isCollapsed())
        deleteRange(s.start() - 1, s.start());
    else
        deleteRange(s.start(), s.end());
}

void EdrovinController::deleteForward()
{
    const TextSelection s = m_selection;
    if (s.isCollapsed())
        deleteRange(s.start(), s.start() + 1);
    else
        deleteRange(s.start(), s.end());
}

bool EdrovinController::deleteSelection()
{
    if (m_selection.isCollapsed())
        return false;
    replaceRange(m_selection.start(), m_selection.end(), QString());
    return true;
}

void EdrovinController::deleteToLineStart()
{
    // deleteSelection does the work here when text is selected and returns true, so the rest runs
    // for a bare caret.
    if (readOnly || deleteSelection())
        return;
    const std::int64_t c = m_selection.extent;
    if (c < 1)
        return;
    const std::int64_t lineStart = getLineStartOffset(getLineAtOffset(c));
    // At the start of a line the preceding line break is removed instead, joining the line to the
    // one above.
    replaceRange(c == lineStart ? c - 1 : lineStart, c, QString());
}

void EdrovinController::deleteWordForward()
{
    if (readOnly || deleteSelection())
        return;
    const std::int64_t c = m_selection.extent;
    if (c >= length())
        return;
    std::int64_t line = getLineAtOffset(c);
    const std::int64_t lineStart = getLineStartOffset(line);
    const QString rest = TextOffsets::scalarSubstring(getLineText(line), c - lineStart);
    // Stays -1 until a word run is found, first in the rest of this line and then in the following
    // lines.
    std::int64_t end = -1;
    if (const qsizetype m = leadingWordRunEnd(rest); m >= 0)
        end = c + TextOffsets::toScalarOffset(rest, m);
    const std::int64_t count = lineCount();
    while (end < 0) {
        ++line;
        if (line >= count) {
            // With no word left, everything up to the end of the document is deleted.
            end = length();
            break;
        }
        const QString t = getLineText(line);
        if (const qsizetype m = leadingWordRunEnd(t); m >= 0)
            end = getLineStartOffset(line) + TextOffsets::toScalarOffset(t, m);
    }
    replaceRange(c, end, QString());
}

void EdrovinController::deleteWordBackward()
{
    if (readOnly || deleteSelection())
        return;
    const std::int64_t c = m_selection.extent;
    if (c < 1)
        return;
    const std::int64_t line = getLineAtOffset(c);
    const std::int64_t lineStart = getLineStartOffset(line);
    if (c == lineStart) {
        replaceRange(c - 1, c, QString());
        return;
    }
    const QString before = TextOffsets::scalarSubstring(getLineText(line), 0, c - lineStart);
    const qsizetype m = trailingWordRunStart(before);
    // Without a word run before the caret a single character is removed, so the command still
    // makes progress.
    replaceRange(m >= 0 ? lineStart + TextOffsets::toScalarOffset(before, m) : c - 1, c, QString());
}

void EdrovinController::moveLineDown()
{
    if (readOnly)
        return;
    const std::int64_t first = getLineAtOffset(m_selection.start());
    const std::int64_t last = getLineAtOffset(m_selection.end());
    if (last + 1 >= lineCount())
        return;
    const QString next = getLineText(last + 1);
    const QString moved = linesText(first, last);
    const TextSelection s = m_selection;
    // The block moves by the length of the line it passes plus its line break: below "abc" that is
    // 4.
    const std::int64_t c = TextOffsets::scalarLength(next) + 1;
    // Both parts were read beforehand and are written swapped in one replacement. The separator
    // sits between them, so a final line without a trailing break works too.
    replaceRange(getLineStartOffset(first), lineEndOffset(last + 1), next + QLatin1Char('\n') + moved);
    TextSelection out = s;
    out.base += c;
    out.extent += c;
    setSelection(out);
}

void EdrovinController::moveLineUp()
{
    if (readOnly)
        return;
    const std::int64_t first = getLineAtOffset(m_selection.start());
    const std::int64_t last = getLineAtOffset(m_selection.end());
    if (first == 0)
        return;
    const QString previous = getLineText(first - 1);
    const QString moved = linesText(first, last);
    const TextSelection s = m_selection;
    // The line above moves below the block, so the selection shifts back by that line's length
    // plus one break.
    const std::int64_t c = TextOffsets::scalarLength(previous) + 1;
    replaceRange(getLineStartOffset(first - 1), lineEndOffset(last), moved + QLatin1Char('\n') + previous);
    TextSelection out = s;
    out.base -= c;
    out.extent -= c;
    setSelection(out);
}

void EdrovinController::duplicateLine()
{
    if (readOnly)
        return;
    if (m_selection.isCollapsed()) {
        const std::int64_t line = getLineAtOffset(m_selection.extent);
        const std::int64_t end = lineEndOffset(line);
        replaceRange(end, end, QLatin1Char('\n') + getLineText(line));
        // Puts the caret at the start of the copy, just past the inserted line break.
        setSelection(TextSelection::collapsed(end + 1));
        return;
    }
    const std::int64_t start = m_selection.start();
    const std::int64_t end = m_selection.end();
    replaceRange(end, end, documentSubstring(start, end));
    // The end of the copy, end + (end - start): duplicating 5 to 8 leaves the caret at 11.
    setSelection(TextSelection::collapsed(2 * end - start));
}

QCoro::Task<bool> EdrovinController::writeClipboard(QString text, bool wholeLine)
{
    const bool ok = co_await m_scope.guard(setClipboardText(text));
    if (ok) {
        // Remembers a whole-line copy so that paste can recognise it, and forgets it after a
        // partial one. A failed write leaves the earlier value in place.
        m_lastWholeLineText = wholeLine ? std::optional<QString>(text) : std::nullopt;
        co_return true;
    }
    if (clipboardFailureCallback)
        clipboardFailureCallback();
    co_return false;
}

QCoro::Task<std::optional<QString>> EdrovinController::readClipboard()
{
    try {
        co_return co_await getClipboardText();
    } catch (...) {
        // Clipboard failures read as an empty result; anything else is passed on to the caller.
        if (!isClipboardFailure(std::current_exception()))
            throw;
        co_return std::nullopt;
    }
}

QCoro::Task<void> EdrovinController::copy()
{
    if (m_selection.isCollapsed()) {
        const std::int64_t line = getLineAtOffset(m_selection.start());
        // The line break is added even for the last line, which has none, so pasting inserts a
        // complete line.
        co_await m_scope.guard(writeClipboard(getLineText(line) + QLatin1Char('\n'), true));
    } else {
        co_await m_scope.guard(writeClipboard(documentSubstring(m_selection.start(), m_selection.end()), false));
    }
}

QCoro::Task<void> EdrovinController::cut()
{
    if (readOnly)
        co_return;
    const TextSelection remembered = m_selection;
    // Offsets and the line number taken here stay valid after the wait only while this version is
    // unchanged.
    const std::int64_t version = m_editVersion;
    // The user may keep editing while the clipboard works; delete only when nothing changed.
    auto unchanged = [&] {
        return !m_disposed && !readOnly && m_editVersion == version && m_selection == remembered;
    };
    if (remembered.isCollapsed()) {
        const std::int64_t line = getLineAtOffset(remembered.start());
        const bool ok = co_await m_scope.guard(writeClipboard(getLineText(line) + QLatin1Char('\n'), true));
        // The text is deleted only once the write has succeeded, so a failed cut loses nothing.
        if (!ok || !unchanged())
            co_return;
        const std::int64_t count = lineCount();
        // A line goes with its own break; the last line goes with the break before it, leaving no
        // empty line behind; a lone line is just emptied.
        if (line + 1 < count)
            replaceRange(getLineStartOffset(line), getLineStartOffset(line + 1), QString());
        else if (line > 0)
            replaceRange(getLineStartOffset(line) - 1, length(), QString());
        else
            replaceRange(0, length(), QString());
        // The caret goes to the line that moved up into this place, or to the new last line when
        // the final one was cut.
        setSelection(TextSelection::collapsed(getLineStartOffset(std::min(line, lineCount() - 1))));
        co_return;
    }
    const QString text = documentSubstring(remembered.start(), remembered.end());
    const bool ok = co_await m_scope.guard(writeClipboard(text, false));
    if (!ok || !unchanged())
        co_return;
    // The text already read for the clipboard is handed on as the deleted text, so undo needs no
    // second read.
    replaceRangeRaw(remembered.start(), remembered.end(), QString(), text);
}

QCoro::Task<void> EdrovinController::paste()
{
    if (readOnly)
        co_return;
    const std::optional<QString> read = co_await m_scope.guard(readClipboard());
    // The state may have changed while the clipboard was read, so it is checked again, and the
    // insertion below uses the current selection.
    if (m_disposed || readOnly || !read || read->isEmpty())
        co_return;
    const QString text = normalizeLineBreaks(*read);
    // Normalised before the comparison, since another program may return the text with different
    // line breaks. A match with the last whole-line copy inserts it above the caret's line.
    if (m_selection.isCollapsed() && m_lastWholeLineText && text == *m_lastWholeLineText) {
        const std::int64_t caret = m_selection.extent;
        const std::int64_t lineStart = getLineStartOffset(getLineAtOffset(caret));
        replaceRangeRaw(lineStart, lineStart, text);
        // Keeps the caret at the same place in its line: with line start 10, caret 12 and "foo"
        // plus a break inserted, it moves to 16.
        setSelection(TextSelection::collapsed(caret + TextOffsets::scalarLength(text)));
        co_return;
    }
    replaceRangeRaw(m_selection.start(), m_selection.end(), text);
}

} // namespace kolven::edrovin
