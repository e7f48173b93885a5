// The controller as the platform input method's client: the window of text the input method
// sees, its updates turned into edits, and compositions kept out of the document until they
// are committed.
#include "edrovin/edrovin_controller.h"

#include "edrovin/text_offsets.h"
#include "platform/runtime/scheduler.h"

namespace kolven::edrovin {

namespace {

// The line-based window must fit kWindowChars, while a window the platform already holds may be
// kept up to kHeldWindowChars, provided the selection stays kHeldWindowSlack away from its edges.
constexpr std::int64_t kWindowChars = 4096;
constexpr std::int64_t kHeldWindowChars = 6144;
constexpr std::int64_t kHeldWindowSlack = 256;
constexpr std::int64_t kContextLines = 2;

QString withoutSyllableSeparators(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('\''));
    out.remove(QChar(0x2019));
    return out;
}

bool endsWithSeparator(const QString& text)
{
    return text.endsWith(QLatin1Char('\'')) || text.endsWith(QChar(0x2019));
}

} // namespace

// --- the window ---

void EdrovinController::ensureImeProjection()
{
    // The window is rebuilt only on demand, so code that changes the text or the selection has to
    // set m_imeWindowDirty or stale text is returned.
    if (!m_imeWindowDirty)
        return;
    m_imeWindowDirty = false;
    const std::int64_t len = length();
    ImeWindow w;
    if (len == 0) {
        m_imeWindow = w;
        return;
    }
    const std::int64_t s = std::clamp<std::int64_t>(m_selection.start(), 0, len);
    const std::int64_t e = std::clamp<std::int64_t>(m_selection.end(), s, len);
    const std::int64_t x = std::clamp<std::int64_t>(m_selection.extent, 0, len);
    const std::int64_t count = lineCount();
    const std::int64_t ls = getLineAtOffset(s);
    const std::int64_t le = getLineAtOffset(e);
    const std::int64_t lx = getLineAtOffset(x);
    const std::int64_t first = std::clamp<std::int64_t>(std::min(ls, lx) - kContextLines, 0, count - 1);
    const std::int64_t last = std::clamp<std::int64_t>(std::max(lx, le) + kContextLines, 0, count - 1);
    std::int64_t start = getLineStartOffset(first);
    // The break that ends the last line is left out; the document's last line has none, so its end
    // is the length.
    std::int64_t end = last + 1 < count ? getLineStartOffset(last + 1) - 1 : len;
    bool chosen = false;
    if (end - start <= kWindowChars) {
        w.text = documentSubstring(start, end);
        // Offsets count Unicode scalars but the text is measured in UTF-16 units, so both are
        // checked: 3000 emoji pass the first test and fail this one with 6000 units.
        chosen = w.text.size() <= kWindowChars;
    }
    if (!chosen && m_heldWindow) {
        // A window the platform already holds stays while the selection keeps clear of its
        // edges, so typing in a long line does not shift the platform's text at every key.
        const auto [hs, hl] = *m_heldWindow;
        // The document may have shrunk since the window was handed over. An edge that is also the
        // document's edge needs no slack; otherwise a window starting at 10000 is kept only while
        // the selection starts at 10256 or later.
        const std::int64_t he = std::min(hs + hl, len);
        if (hl <= kHeldWindowChars && (hs == 0 || hs <= s - kHeldWindowSlack)
            && (he == len || he >= e + kHeldWindowSlack)) {
            start = hs;
            end = he;
            w.text = documentSubstring(start, end);
            chosen = true;
        }
    }
    if (!chosen) {
        // The last choice cuts through lines around the caret: at 10000 in a long line it runs
        // from 7952 to 12048. If that leaves less than half a window after the selection's end,
        // the window is placed around that end instead.
        start = std::min(s, std::max<std::int64_t>(x - kWindowChars / 2, 0));
        if (std::min(start + kWindowChars, len) < e + kWindowChars / 2)
            start = std::clamp<std::int64_t>(e - kWindowChars / 2, 0, len);
        end = std::clamp<std::int64_t>(start + kWindowChars, 0, len);
        w.text = documentSubstring(start, end);
    }
    w.start = start;
    // windowIndexOf clamps to chars, so it has to be set before base and extent are computed.
    w.chars = TextOffsets::scalarLength(w.text);
    w.base = windowIndexOf(w, m_selection.base);
    w.extent = windowIndexOf(w, m_selection.extent);
    m_imeWindow = std::move(w);
}

// Turns a document offset in scalars into a UTF-16 index in the window, clamping to the nearer
// edge. With a window at 100 that begins with "a", an emoji and "b", offset 103 becomes index 4,
// as the emoji takes two units.
qsizetype EdrovinController::windowIndexOf(const ImeWindow& window, std::int64_t offset) const
{
    return TextOffsets::toUtf16Offset(window.text, std::clamp<std::int64_t>(offset - window.start, 0, window.chars));
}

const ImeWindow& EdrovinController::imeWindow()
{
    ensureImeProjection();
    // Remembering the window here is what lets ensureImeProjection keep it in place later.
    m_heldWindow = std::make_pair(m_imeWindow.start, m_imeWindow.chars);
    return m_imeWindow;
}

std::int64_t EdrovinController::windowOffsetToGlobal(std::int64_t start, const QString& text, qsizetype index) const
{
    const qsizetype i = std::clamp<qsizetype>(index, 0, text.size());
    return std::clamp<std::int64_t>(start + TextOffsets::toScalarOffset(text, i), 0, length());
}

// --- updates from the platform ---

void EdrovinController::handleTypedText(const QString& text)
{
    applyPlatformInput(PlatformInput{.commit = text});
}

// Applies one update in a fixed order: the selection is removed, the replacement and commit are
// edited in, then the new preedit or selection is placed. The preedit is held in m_composition and
// never edited into the document here.
void EdrovinController::applyPlatformInput(const PlatformInput& input)
{
    if (readOnly || m_disposed)
        return;
    // Positions the platform sends after a commit are in the text it read before it.
    const std::int64_t readFrom = input.selection ? imeWindow().start : 0;
    const bool wasComposing = m_composition.has_value();
    const bool composes = !input.preedit.isEmpty();
    const QString commit = normalizeLineBreaks(input.commit);
    const bool replaces = input.replacementStart != 0 || input.replacementLength != 0;

    // An empty update during a composition must not stop here, since it is what ends that
    // composition.
    if (!wasComposing && !composes && commit.isEmpty() && !replaces) {
        // Only the selection moves.
        if (input.selection) {
            const ImeWindow& w = imeWindow();
            setSelection({windowOffsetToGlobal(w.start, w.text, input.selection->first),
                          windowOffsetToGlobal(w.start, w.text, input.selection->second)});
        }
        return;
    }

    // A composition is one undo step, with the selection it replaced and its committed text.
    if (composes && !wasComposing && m_undo && !m_compositionUndo)
        m_compositionUndo = m_undo->beginCompoundOperation();

    std::int64_t caret = 0;
    // A running composition keeps its own offset; the selection it replaced was removed when it
    // began.
    if (wasComposing) {
        caret = m_composition->offset;
    } else {
        if (!m_selection.isCollapsed()) {
            const std::int64_t s = m_selection.start();
            edit(s, m_selection.end(), QString(), TextSelection::collapsed(s));
            m_imeWindowDirty = true;
        }
        caret = m_selection.extent;
    }

    std::int64_t from = caret;
    std::int64_t to = caret;
    if (replaces) {
        m_imeWindowDirty = true;
        // Replacement positions are relative to the caret, so the window is built with the
        // selection collapsed there for a moment. The dirty flag is set first, or a window built
        // for another selection would be reused.
        const TextSelection keep = m_selection;
        m_selection = TextSelection::collapsed(caret);
        const ImeWindow& w = imeWindow();
        m_selection = keep;
        const qsizetype c = windowIndexOf(w, caret);
        // The sum is made on UTF-16 indexes before conversion. With the caret after "a" and an
        // emoji, c is 3, and a start of -2 with length 2 covers indexes 1 to 3, which is just the
        // emoji.
        from = windowOffsetToGlobal(w.start, w.text, c + input.replacementStart);
        to = windowOffsetToGlobal(w.start, w.text, c + input.replacementStart + std::max<qsizetype>(0, input.replacementLength));
        if (from > to)
            std::swap(from, to);
    }

    bool trigger = false;
    if (!commit.isEmpty() || from != to) {
        const std::int64_t inserted = TextOffsets::scalarLength(commit);
        if (!wasComposing && from == to) {
            // Plain typing: bracket pairing, skipping over closers and indentation apply.
            handleInsertion(from, commit, TextSelection::collapsed(from + inserted));
            trigger = startsWord(commit) && !commit.contains(QLatin1Char('\n'));
        } else {
            edit(from, to, commit, TextSelection::collapsed(from + inserted));
        }
        m_imeWindowDirty = true;
    }

    // Read after the edits, so a preedit that arrives together with a commit starts behind the
    // committed text.
    const std::int64_t at = m_selection.extent;
    if (composes) {
        // The order matters: updateTypedKeys compares with the previous preedit before it is
        // overwritten, and interruptedCommitText below reads the updated keys.
        updateTypedKeys(input.preedit);
        m_previousComposing = input.preedit;
        const qsizetype c = std::clamp<qsizetype>(input.preeditCaret.value_or(input.preedit.size()), 0, input.preedit.size());
        m_composition = ImeComposition{at, input.preedit, c, interruptedCommitText(input.preedit)};
        if (m_selection != TextSelection::collapsed(at)) {
            m_selection = TextSelection::collapsed(at);
            m_pendingChange.selectionChanged = true;
        }
        m_pendingChange.compositionChanged = true;
    } else {
        // Comes after the commit's edit, because dropComposition closes the compound undo
        // operation.
        if (wasComposing)
            dropComposition();
        if (input.selection) {
            // A scalar takes at least one UTF-16 unit, so reading this many scalars covers the
            // larger index unless the document ends first.
            const qsizetype reach = std::max(input.selection->first, input.selection->second);
            const QString read = documentSubstring(readFrom, std::min<std::int64_t>(length(), readFrom + reach));
            const TextSelection placed{windowOffsetToGlobal(readFrom, read, input.selection->first),
                                       windowOffsetToGlobal(readFrom, read, input.selection->second)};
            if (placed != m_selection) {
                flushBuffer();
                m_selection = placed;
                m_pendingChange.selectionChanged = true;
            }
        }
    }
    m_imeWindowDirty = true;
    m_completionTrigger = trigger;
    notifyListeners();
}

// Rebuilds the keys typed from changes in the preedit's length, with separators not counted. If
// "xia" turns into "xi'an", the bare length goes from 3 to 4 and only "n" is added, giving "xian"
// without the input method's own apostrophe. A jump of two or more takes the whole preedit. With
// equal bare lengths, only a separator was added or removed.
void EdrovinController::updateTypedKeys(const QString& composing)
{
    const QString& previous = m_previousComposing;
    const qsizetype p = withoutSyllableSeparators(previous).size();
    const QString bare = withoutSyllableSeparators(composing);
    const qsizetype n = bare.size();
    if (n - p == 1) {
        m_typedKeys += bare.mid(p);
    } else if (n - p >= 2) {
        m_typedKeys = composing;
    } else if (n < p) {
        m_typedKeys.chop(std::min(p - n, m_typedKeys.size()));
    } else if (composing.size() > previous.size()) {
        m_typedKeys += QLatin1Char('\'');
    } else if (composing.size() < previous.size() && endsWithSeparator(m_typedKeys)) {
        m_typedKeys.chop(1);
    }
}

// Prefers the typed keys to the preedit when they differ only in separators, so "xi'an" commits as
// "xian" if no apostrophe was typed. Any other difference means the keys are out of step, and the
// preedit is used.
QString EdrovinController::interruptedCommitText(const QString& composing) const
{
    if (m_typedKeys.isEmpty())
        return composing;
    if (withoutSyllableSeparators(m_typedKeys) == withoutSyllableSeparators(composing))
        return m_typedKeys;
    return composing;
}

// --- ending a composition from the editor's side ---

void EdrovinController::commitCompositionInPlace()
{
    if (!m_composition)
        return;
    // The composition is taken out first, so the edit runs with none set. Listeners are not
    // notified here; that is left to the callers.
    const ImeComposition c = *std::exchange(m_composition, std::nullopt);
    if (!c.commitText.isEmpty()) {
        const std::int64_t offset = std::clamp<std::int64_t>(c.offset, 0, length());
        editRope(offset, offset, c.commitText, TextSelection::collapsed(offset + TextOffsets::scalarLength(c.commitText)));
    }
    dropComposition();
}

void EdrovinController::dropComposition()
{
    m_composition.reset();
    m_typedKeys.clear();
    m_previousComposing.clear();
    m_pendingChange.compositionChanged = true;
    if (m_compositionUndo) {
        m_compositionUndo->end();
        m_compositionUndo.reset();
    }
    m_imeWindowDirty = true;
}

TextSelection EdrovinController::commitCompositionAndRemapSelection(TextSelection selection)
{
    if (!m_composition)
        return selection;
    // Both values are read before the commit clears them. Offsets past the composition shift by
    // its length, and one exactly at it stays in front: with 3 scalars committed at 10, a
    // selection of 10 to 12 becomes 10 to 15.
    const std::int64_t o = m_composition->offset;
    const std::int64_t n = TextOffsets::scalarLength(m_composition->commitText);
    commitCompositionInPlace();
    if (selection.base > o)
        selection.base += n;
    if (selection.extent > o)
        selection.extent += n;
    return selection;
}

void EdrovinController::commitComposition()
{
    if (!m_composition)
        return;
    commitCompositionInPlace();
    if (m_view)
        m_view->resetInputConnection();
    notifyListeners();
}

void EdrovinController::commitCompositionOnClose(bool later)
{
    if (!m_composition)
        return;
    commitCompositionInPlace();
    // The text is committed at once in both cases; only the notification is put off.
    if (!later) {
        notifyListeners();
        return;
    }
    runtime::Scheduler::instance().microtask(m_scope.bind([this] { notifyListeners(); }));
}

} // namespace kolven::edrovin
