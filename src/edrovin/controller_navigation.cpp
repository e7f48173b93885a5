// Caret moves by character, line, document and word; every move steps out of folded lines.
#include "edrovin/edrovin_controller.h"

#include "edrovin/text_offsets.h"
#include "edrovin/word_chars.h"

namespace kolven::edrovin {


void EdrovinController::moveCaretTo(std::int64_t offset, bool extend)
{
    const bool forward = offset > m_selection.extent;
    const std::int64_t len = length();
    const std::int64_t line = getLineAtOffset(std::clamp<std::int64_t>(offset, 0, len));
    if (const auto fold = foldHiding(line)) {
        if (forward && fold->end + 1 < lineCount())
            offset = getLineStartOffset(fold->end + 1);
        else
            offset = fold->start + 1 < lineCount() ? getLineStartOffset(fold->start + 1) - 1 : len;
    }
    TextSelection next = m_selection;
    next.base = extend ? m_selection.base : offset;
    next.extent = offset;
    setSelection(next);
}

void EdrovinController::pressLeftArrowKey(bool isShiftPressed)
{
    closeCompletion();
    // Without Shift, a selection collapses to its near edge and the caret takes no further step.
    if (!isShiftPressed && !m_selection.isCollapsed())
        moveCaretTo(m_selection.start(), false);
    else
        moveCaretTo(std::max<std::int64_t>(0, m_selection.extent - 1), isShiftPressed);
}

void EdrovinController::pressRightArrowKey(bool isShiftPressed)
{
    closeCompletion();
    if (!isShiftPressed && !m_selection.isCollapsed())
        moveCaretTo(m_selection.end(), false);
    else
        moveCaretTo(std::min(length(), m_selection.extent + 1), isShiftPressed);
}

void EdrovinController::pressUpArrowKey(bool isShiftPressed)
{
    const std::int64_t extent = m_selection.extent;
    const std::int64_t line = getLineAtOffset(extent);
    if (line == 0) {
        moveCaretTo(0, isShiftPressed);
        return;
    }
    std::int64_t target = line - 1;
    while (target > 0) {
        const auto fold = foldHiding(target);
        if (!fold)
            break;
        target = fold->start;
    }
    // The column is counted in scalars and cut to the target line's length. It is not remembered:
    // going from column 20 to a line of 5 characters leaves the next move starting at column 5.
    const std::int64_t column = std::clamp<std::int64_t>(extent - getLineStartOffset(line), 0,
                                                         TextOffsets::scalarLength(getLineText(target)));
    moveCaretTo(std::clamp<std::int64_t>(getLineStartOffset(target) + column, 0, length()), isShiftPressed);
}

void EdrovinController::pressDownArrowKey(bool isShiftPressed)
{
    const std::int64_t extent = m_selection.extent;
    const std::int64_t line = getLineAtOffset(extent);
    const std::int64_t count = lineCount();
    if (line >= count - 1) {
        moveCaretTo(length(), isShiftPressed);
        return;
    }
    std::int64_t target = line + 1;
    // From the first line of a fold, the next candidate is the line after its end. An entry in
    // m_foldings can be empty, so finding the key is not enough.
    if (const auto it = m_foldings.find(line); it != m_foldings.end() && it->second)
        target = it->second->endLine + 1;
    while (target < count) {
        const auto fold = foldHiding(target);
        if (!fold)
            break;
        target = fold->end + 1;
    }
    // Everything below is folded or absent. moveCaretTo then brings a hidden document end back to
    // the end of the fold's first line.
    if (target >= count) {
        moveCaretTo(length(), isShiftPressed);
        return;
    }
    const std::int64_t column = std::clamp<std::int64_t>(extent - getLineStartOffset(line), 0,
                                                         TextOffsets::scalarLength(getLineText(target)));
    moveCaretTo(std::clamp<std::int64_t>(getLineStartOffset(target) + column, 0, length()), isShiftPressed);
}

void EdrovinController::pressHomeKey(bool isShiftPressed)
{
    closeCompletion();
    moveCaretTo(getLineStartOffset(getLineAtOffset(m_selection.extent)), isShiftPressed);
}

void EdrovinController::pressEndKey(bool isShiftPressed)
{
    closeCompletion();
    const std::int64_t line = getLineAtOffset(m_selection.extent);
    // The end is measured from the line's own text, so the last line needs no special case.
    moveCaretTo(getLineStartOffset(line) + TextOffsets::scalarLength(getLineText(line)), isShiftPressed);
}

void EdrovinController::pressDocumentHomeKey(bool isShiftPressed)
{
    moveCaretTo(0, isShiftPressed);
}

void EdrovinController::pressDocumentEndKey(bool isShiftPressed)
{
    moveCaretTo(length(), isShiftPressed);
}

// Looks for the next stop in this line, then for the first non-whitespace character in the lines
// below, and falls back to the document's end. From the end of a line it only steps over the
// break.
void EdrovinController::moveWordRight(bool extend)
{
    const std::int64_t caret = m_selection.extent;
    if (caret >= length())
        return;
    const std::int64_t line = getLineAtOffset(caret);
    const std::int64_t lineStart = getLineStartOffset(line);
    const QString text = getLineText(line);
    const qsizetype pos = TextOffsets::toUtf16Offset(text, caret - lineStart);
    std::int64_t target;
    if (pos < text.size()) {
        const bool more = line + 1 < lineCount();
        // The break is appended so that the search also sees the line's end; it is added only
        // where a next line exists.
        const QString search = more ? text + QLatin1Char('\n') : text;
        const qsizetype next = nextRunStart(search, pos);
        if (next >= 0) {
            target = lineStart + TextOffsets::toScalarOffset(search, next);
        } else {
            target = length();
            for (std::int64_t l = line + 1; l < lineCount(); ++l) {
                const QString t = getLineText(l);
                const auto it = std::find_if(t.begin(), t.end(), [](QChar c) { return !isEditorWhitespace(c.unicode()); });
                if (it != t.end()) {
                    target = getLineStartOffset(l) + TextOffsets::toScalarOffset(t, it - t.begin());
                    break;
                }
            }
        }
    } else {
        target = caret + 1;
    }
    moveCaretTo(target, extend);
}

void EdrovinController::moveWordLeft(bool extend)
{
    const std::int64_t caret = m_selection.extent;
    if (caret <= 0)
        return;
    const std::int64_t line = getLineAtOffset(caret);
    const std::int64_t lineStart = getLineStartOffset(line);
    // At a line's start the only step left is over the break, to the end of the line before.
    if (caret == lineStart) {
        moveCaretTo(caret - 1, extend);
        return;
    }
    // Only the text before the caret is searched, so the result cannot lie past it. A negative
    // result means no word start was found, and the caret goes to the line's start.
    const QString prefix = TextOffsets::scalarSubstring(getLineText(line), 0, caret - lineStart);
    const qsizetype start = trailingWordRunStart(prefix);
    moveCaretTo(start >= 0 ? lineStart + TextOffsets::toScalarOffset(prefix, start) : lineStart, extend);
}

void EdrovinController::selectAll()
{
    // Bypasses moveCaretTo on purpose of range: the selection has to reach the document's end even
    // when that end is folded.
    TextSelection next = m_selection;
    next.base = 0;
    next.extent = length();
    setSelection(next);
}

} // namespace kolven::edrovin
