#pragma once

#include "edrovin/change_notifier.h"
#include "edrovin/completion_types.h"
#include "edrovin/edit_operation.h"
#include "edrovin/editor_types.h"
#include "edrovin/rope.h"
#include "edrovin/snippet_expansion.h"
#include "edrovin/undo_redo_controller.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::edrovin {

class EdrovinDocument;

// The model of one code editor: the document's rope, the selection, the edit version and the
// saved baseline, fold state, search highlights and the listeners the view, find and
// completion hang on. Every text change passes through the edit pipeline: typing inside one
// line is held in a line buffer and written to the rope 100 ms after the last edit, or at once
// when another operation needs the rope. Offsets count characters (Unicode scalar values).
// Pipeline steps never notify; the public command that caused an edit notifies once at its
// end, with changed(); its own completion hears it first. UI thread only.
class EdrovinController final : public QObject {
    Q_OBJECT
public:
    using SuggestionList = std::optional<std::vector<EdrovinSuggestion>>;

    static constexpr runtime::Millis kFlushDelay{100};
    static constexpr runtime::Millis kCompletionPause{200};
    static constexpr std::int64_t kLargeDocument = 131072;
    static constexpr std::size_t kLineEditLogSize = 256;

    EdrovinController();
    ~EdrovinController() override;
    EdrovinController(const EdrovinController&) = delete;
    EdrovinController& operator=(const EdrovinController&) = delete;

    // --- documents ---
    void load(const EdrovinDocument& document);
    // Replaces the text by the document's as one undoable step; nothing when the text is the same.
    void replaceDocument(const EdrovinDocument& document);
    [[nodiscard]] QString text();
    QCoro::Task<QString> readText();
    QCoro::Task<QByteArray> readBytes();
    [[nodiscard]] bool isModified();
    [[nodiscard]] std::int64_t editVersion() const { return m_editVersion; }
    // Changes whenever the rope's text does; typing held in the line buffer is not in the rope
    // (nor in what is read from it) until the buffer is flushed.
    [[nodiscard]] std::int64_t ropeVersion() const { return m_ropeVersion; }
    // The rope as last written; typing still in the line buffer is not in it.
    [[nodiscard]] const Rope& rope() const { return m_rope; }

    // --- positions and lines (all see typing still held in the line buffer) ---
    [[nodiscard]] std::int64_t length() const;
    [[nodiscard]] std::int64_t lineCount() const { return m_rope.lineCount(); }
    [[nodiscard]] std::int64_t getLineAtOffset(std::int64_t offset) const;
    [[nodiscard]] std::int64_t getLineStartOffset(std::int64_t line) const;
    [[nodiscard]] QString getLineText(std::int64_t line) const;
    [[nodiscard]] QStringList getLinesRange(std::int64_t start, std::int64_t end) const;
    [[nodiscard]] QString tabSpace() const;
    [[nodiscard]] static QString normalizeLineBreaks(const QString& text);

    // --- selection and notification ---
    [[nodiscard]] const TextSelection& selection() const { return m_selection; }
    void setSelection(TextSelection value);
    [[nodiscard]] EdrovinChange takeChange();
    [[nodiscard]] const EdrovinChange& pendingChange() const { return m_pendingChange; }
    // Announces changed() unless disposed.
    void notifyListeners();
    [[nodiscard]] const SearchHighlights& searchHighlights() const { return m_searchHighlights; }
    // The matches to paint and which of them is the current one (-1: none).
    void setSearchHighlights(SearchHighlights highlights, int current = -1);
    [[nodiscard]] int currentSearchHighlight() const { return m_currentSearchHighlight; }

    // --- view, settings, undo, folds ---
    void attachView(EdrovinView* view) { m_view = view; }
    void detachView(EdrovinView* view);
    [[nodiscard]] EdrovinView* view() const { return m_view; }
    bool readOnly = false;
    int tabSize = 1;
    bool insertSpaces = false;
    // Called when a clipboard write fails (the page shows its banner).
    std::function<void()> clipboardFailureCallback;
    void setUndoController(UndoRedoController* undo);
    [[nodiscard]] UndoRedoController* undoController() const { return m_undo; }
    void setFoldings(std::map<std::int64_t, std::shared_ptr<FoldRange>> foldings);
    [[nodiscard]] const std::map<std::int64_t, std::shared_ptr<FoldRange>>& foldings() const { return m_foldings; }
    [[nodiscard]] const std::vector<FoldedSpan>& foldedRanges() const { return m_foldedRanges; }
    [[nodiscard]] bool isLineInFoldedRegion(std::int64_t line) const { return foldHiding(line).has_value(); }
    // The folded range that hides the line (its start line stays visible), or none.
    [[nodiscard]] std::optional<FoldedSpan> foldHiding(std::int64_t line) const;
    void scrollToLine(std::int64_t line);
    void dispose();
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

    // --- input method ---
    // Typed text from the keyboard (no composition) at the selection, with the typing rules; notifies.
    void handleTypedText(const QString& text);
    // One update of the platform's input method; notifies.
    void applyPlatformInput(const PlatformInput& input);
    // The window of text the input method sees, projected anew after every edit or selection change.
    [[nodiscard]] const ImeWindow& imeWindow();
    // A UTF-16 index of a platform text whose first character sits at start, as a document offset.
    [[nodiscard]] std::int64_t windowOffsetToGlobal(std::int64_t start, const QString& text, qsizetype index) const;
    [[nodiscard]] bool hasComposition() const { return m_composition.has_value(); }
    [[nodiscard]] const std::optional<ImeComposition>& composition() const { return m_composition; }
    // Ends an open composition by inserting its commit text, resets the input connection, notifies.
    void commitComposition();
    // The same when the input connection closes; the notification waits for a microtask when later.
    void commitCompositionOnClose(bool later = false);
    [[nodiscard]] const QString& typedKeys() const { return m_typedKeys; }
    void setCompletionTrigger(bool on) { m_completionTrigger = on; }
    [[nodiscard]] bool completionTrigger() const { return m_completionTrigger; }

    // --- edit pipeline (no notification) ---
    void edit(std::int64_t start, std::int64_t end, const QString& text, TextSelection selection);
    void editRope(std::int64_t start, std::int64_t end, const QString& text, std::optional<TextSelection> selection,
                  std::optional<QString> deleted = std::nullopt);
    void handleInsertion(std::int64_t offset, const QString& text, TextSelection selection);
    void handleDeletion(std::int64_t start, std::int64_t end, TextSelection selection);
    void replaceRope(Rope rope, TextSelection selection);
    void applyUndoRedoOperation(const EditOperation& operation);
    void flushBuffer();
    [[nodiscard]] QString documentSubstring(std::int64_t start, std::int64_t end) const;
    [[nodiscard]] QString charAt(std::int64_t offset) const { return documentSubstring(offset, offset + 1); }
    [[nodiscard]] std::optional<LineEdit> linesEditedBetween(std::int64_t fromVersion, std::int64_t toVersion) const;
    [[nodiscard]] bool isBufferDirty() const { return m_bufferDirty; }
    // The line being typed into while its text is not yet in the rope, and that text.
    [[nodiscard]] std::optional<std::int64_t> unflushedLine() const
    {
        return m_bufferDirty ? m_bufferLine : std::nullopt;
    }
    [[nodiscard]] const QString& unflushedText() const { return m_bufferText; }
    [[nodiscard]] bool takeRemovedText() { return std::exchange(m_removedText, false); }

    // --- editing commands ---
    void replaceRange(std::int64_t start, std::int64_t end, const QString& text);
    void replaceText(const QString& text);
    void insertAtCurrentCursor(const QString& text);
    void indent();
    void unindent();
    void backspace();
    void deleteForward();
    void deleteToLineStart();
    void deleteWordBackward();
    void deleteWordForward();
    void moveLineUp();
    void moveLineDown();
    void duplicateLine();
    QCoro::Task<void> copy();
    QCoro::Task<void> cut();
    QCoro::Task<void> paste();
    [[nodiscard]] const std::optional<QString>& lastWholeLineClipboardText() const { return m_lastWholeLineText; }

    // --- navigation ---
    void pressLeftArrowKey(bool isShiftPressed = false);
    void pressRightArrowKey(bool isShiftPressed = false);
    void pressUpArrowKey(bool isShiftPressed = false);
    void pressDownArrowKey(bool isShiftPressed = false);
    void pressHomeKey(bool isShiftPressed = false);
    void pressEndKey(bool isShiftPressed = false);
    void pressDocumentHomeKey(bool isShiftPressed = false);
    void pressDocumentEndKey(bool isShiftPressed = false);
    void moveWordLeft(bool extend = false);
    void moveWordRight(bool extend = false);
    void selectAll();

    // --- completion ---
    [[nodiscard]] ValueNotifier<SuggestionList>& suggestions() { return m_suggestions; }
    [[nodiscard]] ValueNotifier<std::optional<int>>& selectedSuggestion() { return m_selectedSuggestion; }
    bool wordCompletion = false;
    CompletionSource completionSource;
    void acceptSuggestion(std::optional<int> index = std::nullopt);
    void moveSuggestionSelection(int delta);
    [[nodiscard]] QString getCurrentWordPrefixAt(std::int64_t offset) const;
    [[nodiscard]] static bool startsWord(const QString& text);
    [[nodiscard]] const QSet<QString>& words() const { return m_words; }

    // --- snippets ---
    void insertSnippet(const EdrovinSnippet& snippet, std::int64_t start);
    bool nextSnippetStop() { return moveSnippetStop(+1); }
    bool previousSnippetStop() { return moveSnippetStop(-1); }
    void endSnippet() { m_activeSnippet.reset(); }
    [[nodiscard]] const std::optional<std::vector<SnippetRange>>& activeSnippet() const { return m_activeSnippet; }
    [[nodiscard]] int snippetStopIndex() const { return m_snippetIndex; }

signals:
    // Once per public command that changed anything (text, selection, highlights, folds...).
    void changed();
    // Each edit of the text as it is made: where, how much went and how much came.
    void edited(std::int64_t start, std::int64_t removed, std::int64_t inserted);

private:
    struct LoggedLineEdit {
        LineEdit edit;
        std::int64_t version;
    };

    void replaceDocumentState(Rope snapshot, const std::optional<QString>& text);
    // Line buffer.
    void initBuffer(std::int64_t line);
    [[nodiscard]] bool isOnBufferedLine(std::int64_t start, std::int64_t end) const;
    void editLine(std::int64_t start, std::int64_t end, const QString& text, TextSelection selection);
    void scheduleFlush();
    [[nodiscard]] std::int64_t bufferLength() const { return m_bufferChars; }
    // Recording.
    void recordChange(std::int64_t start, const QString& removed, const QString& inserted, TextSelection before,
                      TextSelection after, std::int64_t insertedLength, std::int64_t removedLength);
    void notifyEdit(std::int64_t start, std::int64_t removed, std::int64_t inserted);
    void recordLineEdit(const LineEdit& edit);
    void logLineEdit(const LineEdit& edit);
    [[nodiscard]] bool recordsUndo() const;
    [[nodiscard]] bool undoApplying() const;
    [[nodiscard]] std::optional<QChar> firstNonSpaceFrom(std::int64_t line, qsizetype column) const;
    // Editing helpers.
    void closeCompletion();
    void replaceRangeRaw(std::int64_t start, std::int64_t end, const QString& text, std::optional<QString> deleted = std::nullopt);
    void deleteRange(std::int64_t a, std::int64_t b);
    // Deletes a non-empty selection; whether there was one.
    bool deleteSelection();
    [[nodiscard]] std::int64_t lineEndOffset(std::int64_t line) const;
    [[nodiscard]] QString linesText(std::int64_t first, std::int64_t last) const;
    [[nodiscard]] static TextSelection withEnds(const TextSelection& like, std::int64_t a, std::int64_t b);
    [[nodiscard]] int outdentWidth(const QString& line) const;
    QCoro::Task<bool> writeClipboard(QString text, bool wholeLine);
    QCoro::Task<std::optional<QString>> readClipboard();
    // Navigation helpers.
    void moveCaretTo(std::int64_t offset, bool extend);
    // Completion.
    void scheduleCompletion();
    QCoro::Task<void> runCompletionPause();
    [[nodiscard]] std::optional<EdrovinCompletion> complete();
    void showCompletion(const std::optional<EdrovinCompletion>& completion);
    [[nodiscard]] std::vector<EdrovinSuggestion> wordSuggestionsFor(const QString& prefix) const;
    // Input method.
    void commitCompositionInPlace();
    void dropComposition();
    [[nodiscard]] TextSelection commitCompositionAndRemapSelection(TextSelection selection);
    void updateTypedKeys(const QString& composing);
    [[nodiscard]] QString interruptedCommitText(const QString& composing) const;
    [[nodiscard]] qsizetype windowIndexOf(const ImeWindow& window, std::int64_t offset) const;
    void ensureImeProjection();
    // Snippets.
    bool moveSnippetStop(int delta);
    void trackSnippetEdit(std::int64_t offset, std::int64_t removed, std::int64_t inserted);
    void selectSnippetStop(const SnippetRange& range);

    Rope m_rope;
    std::int64_t m_editVersion = 0;
    std::int64_t m_ropeVersion = 0;
    std::optional<QString> m_cachedText;
    std::int64_t m_cachedTextVersion = -1;
    std::optional<Rope> m_baselineRope;
    std::int64_t m_baselineVersion = 0;
    std::int64_t m_baselineLength = 0;
    std::optional<std::pair<bool, std::int64_t>> m_modifiedCache;
    TextSelection m_selection;
    EdrovinChange m_pendingChange;
    bool m_disposed = false;
    EdrovinView* m_view = nullptr;
    std::map<std::int64_t, std::shared_ptr<FoldRange>> m_foldings;
    std::vector<FoldedSpan> m_foldedRanges;
    SearchHighlights m_searchHighlights;
    int m_currentSearchHighlight = -1;
    UndoRedoController* m_undo = nullptr;

    // Line buffer: line m_bufferLine as m_bufferText, starting at m_bufferStart, still
    // m_bufferRopeChars characters long in the rope.
    std::optional<std::int64_t> m_bufferLine;
    QString m_bufferText;
    std::int64_t m_bufferChars = 0;
    std::int64_t m_bufferStart = 0;
    std::int64_t m_bufferRopeChars = 0;
    bool m_bufferDirty = false;
    runtime::Timer m_flushTimer;
    std::deque<LoggedLineEdit> m_lineEditLog;
    std::int64_t m_logFloorVersion = 0;
    bool m_removedText = false;

    std::optional<QString> m_lastWholeLineText;

    ValueNotifier<SuggestionList> m_suggestions;
    ValueNotifier<std::optional<int>> m_selectedSuggestion;
    std::int64_t m_completionStart = 0;
    bool m_completionTrigger = false;
    QSet<QString> m_words;
    std::int64_t m_wordsVersion = -1;
    runtime::Timer m_completionTimer;

    std::optional<ImeComposition> m_composition;
    std::optional<CompoundOperationHandle> m_compositionUndo;
    QString m_typedKeys;
    QString m_previousComposing;
    ImeWindow m_imeWindow;
    bool m_imeWindowDirty = true;
    std::optional<std::pair<std::int64_t, std::int64_t>> m_heldWindow; // start, chars

    std::optional<std::vector<SnippetRange>> m_activeSnippet;
    int m_snippetIndex = 0;
    // Last: it goes first, so no callback of the controller runs once it is going.
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::edrovin
