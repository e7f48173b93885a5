#pragma once

#include "edrovin/editor_folding.h"
#include "edrovin/editor_line_layout.h"
#include "edrovin/syntax_highlighter.h"
#include "edrovin/view/code_field_style.h"
#include "edrovin/view/qt_line_measurer.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "vantor_ui/runtime/simple_animation.h"

#include <QHash>
#include <QLineF>
#include <QPointer>
#include <QRegion>
#include <QStaticText>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::edrovin {

class EdrovinController;
class EdrovinScrollController;

// What one frame of the text area paints, in the widget's coordinates, computed from the
// controller, the caches and the scroll positions before paint; paint only draws it.
struct CodeFieldFrame {
    struct Fill {
        QRectF rect;
        QColor color;
    };
    struct Text {
        std::shared_ptr<const QTextLayout> layout;
        QPointF at;
        // A plain layout (a slice or a marker) drawn in the text colour.
        bool plain = false;
    };
    struct Guide {
        QLineF line;
        QColor color;
        double width = 0;
    };
    struct Number {
        QStaticText text;
        QPointF at;
        QColor color;
    };
    struct FoldIcon {
        QPointF center;
        bool folded = false;
        QColor color;
        double size = 0;
    };
    struct Composition {
        QRectF background;
        QColor backgroundColor;
        std::shared_ptr<const QTextLayout> composing;
        std::shared_ptr<const QTextLayout> rest;
        QPointF at;
        QPointF restAt;
        QRectF caret;
    };

    QSizeF size;
    // The scroll offsets the frame was built at.
    double scrollX = 0;
    double scrollY = 0;
    QColor background;
    QColor textColor;
    std::vector<std::int64_t> lines;
    std::vector<Fill> fills;
    std::vector<Guide> guides;
    std::vector<Text> texts;
    QRectF gutter;
    QColor gutterBackground;
    std::vector<Number> numbers;
    std::vector<FoldIcon> icons;
    std::optional<QRectF> clip;
    std::vector<QRectF> brackets;
    QColor bracketColor;
    std::optional<Composition> composition;
    std::optional<QRectF> caret;
    QColor caretColor;
    // Selection handles' hit areas (they hang below the text).
    std::optional<QRectF> startHandle;
    std::optional<QRectF> endHandle;

    void clear();
};

// The editor's text area: it lays out and paints the text, gutter, guides, highlights, caret and
// input-method composition of one controller, scrolled by two scroll controllers, and takes the
// pointer and the platform input method. Lines are laid out lazily and cached per line, so a
// frame costs what the viewport holds. Keys go to the editor view through keyHandler. UI thread
// only.
class CodeField final : public QWidget, public LayoutLineSource {
    Q_OBJECT
public:
    static constexpr runtime::Millis kWrapDebounce{150};
    static constexpr runtime::Millis kBracketPause{500};
    static constexpr runtime::Millis kCaretBlink{500};
    static constexpr std::int64_t kGuideLineLimit = 200;
    static constexpr double kCaretWidth = 1.5;

    CodeField(EdrovinController& controller, EdrovinScrollController& vertical, EdrovinScrollController& horizontal,
              CodeFieldStyle style, QWidget* parent = nullptr);
    ~CodeField() override;

    // --- properties (each does nothing when handed an equal value) ---
    void setEditorTheme(const HighlightTheme& theme);
    void setLanguage(SyntaxLanguage language);
    void setTextStyle(const std::optional<EditorTextStyle>& style);
    void setInnerPadding(const QMarginsF& padding);
    void setReadOnly(bool readOnly);
    void setLineWrap(bool wrap);
    void setGutterStyle(const GutterStyle& style);
    void setSelectionStyle(const CodeSelectionStyle& style);
    [[nodiscard]] const CodeFieldStyle& style() const { return m_style; }
    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }
    [[nodiscard]] bool lineWrap() const { return m_wrap; }

    // --- hooks of the editor view ---
    // Keys: handled or not (not handled goes on to the ancestors).
    std::function<bool(QKeyEvent*)> keyHandler;
    // Whether the editor takes a key before the window's shortcuts see it.
    std::function<bool(QKeyEvent*)> keyWanted;
    std::function<void(bool focused)> focusChanged;
    // A secondary press, in this widget's coordinates.
    std::function<void(QPointF local)> contextMenuRequested;
    // The caret's rectangle while it is inside the visible area, none otherwise.
    std::function<void(std::optional<QRectF>)> caretRectChanged;

    // --- what the editor view asks ---
    void scrollToLine(std::int64_t line);
    [[nodiscard]] std::int64_t textOffsetAt(QPointF content);
    [[nodiscard]] QPointF caretOffset();
    [[nodiscard]] std::int64_t scrollbarLineNumber();
    [[nodiscard]] std::optional<QRectF> visibleSelectionRect();
    void ensureCaretVisible();
    // Restarts the caret blink (visible at once) while focused and editable, else hides it.
    void resetCaretBlink();
    [[nodiscard]] bool caretBlinkVisible() const { return m_caretOn; }
    void selectWordAtOffset(std::int64_t offset);
    // The platform input method drops its state and reads the editor's again.
    void resetInputMethod();

    // --- geometry (for the view, the tests and the page's overlays) ---
    [[nodiscard]] double gutterWidth() const { return m_gutterWidth; }
    [[nodiscard]] double lineHeight() const { return m_lineHeight; }
    [[nodiscard]] double textLeft() const;
    [[nodiscard]] QPointF toContent(QPointF local) const;
    [[nodiscard]] QPointF toLocal(QPointF content) const;
    [[nodiscard]] double lineNumberFontSize() const;
    [[nodiscard]] double foldIconSize() const { return lineNumberFontSize() + 4; }
    [[nodiscard]] double foldIconStripWidth() const { return foldIconSize() + 4; }
    [[nodiscard]] double contentHeight();
    [[nodiscard]] QRectF caretRect();
    // The input method's caret and composing rectangles, as last sent.
    [[nodiscard]] QRectF imeCursorRect() const { return m_imeCaret; }
    [[nodiscard]] QRectF imeComposingRect() const { return m_imeComposing; }

    // The frame as it will be painted (built now when something changed).
    const CodeFieldFrame& frame();
    [[nodiscard]] EditorLineLayout& lineLayout() { return *m_lines; }
    [[nodiscard]] EditorFolding& folding() { return m_folding; }
    [[nodiscard]] SyntaxHighlighter& highlighter() { return *m_highlighter; }
    [[nodiscard]] const QtLineMeasurer& measurer() const { return m_measurer; }
    [[nodiscard]] bool wholeLinesShown() const { return m_lines->wholeLinesShown(); }
    [[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> bracketPair();
    [[nodiscard]] bool bracketsPaused() const { return m_bracketPaused; }
    [[nodiscard]] std::optional<std::int64_t> flashLine() const { return m_flashLine; }
    // Lays out now (what a resize, an edit or a fold asks for after the frame).
    void relayout();
    // What the last frame asked to repaint: the region that changed from the frame before,
    // and the rows moved by a scroll instead of being painted again.
    [[nodiscard]] const QRegion& lastChangedRegion() const { return m_changed; }
    [[nodiscard]] int lastScrolledBy() const { return m_scrolledBy; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void showEvent(QShowEvent* event) override;

private:
    struct Guide {
        std::int64_t startLine = 0;
        std::int64_t endLine = 0;
        double guideX = 0;
        int indentLevel = 0;
    };

    // LayoutLineSource over the controller.
    [[nodiscard]] std::int64_t lineCount() const override;
    [[nodiscard]] std::int64_t length() const override;
    [[nodiscard]] std::int64_t lineStart(std::int64_t line) const override;
    [[nodiscard]] std::int64_t lineAtOffset(std::int64_t offset) const override;
    [[nodiscard]] QString lineText(std::int64_t line) const override;
    [[nodiscard]] QString lineHead(std::int64_t line, std::int64_t chars) const override;
    [[nodiscard]] std::optional<std::int64_t> unflushedLine() const override;
    [[nodiscard]] QString unflushedText() const override;

    // --- styles and layout (code_field.cpp) ---
    void applyTextStyle();
    void makeLineLayout();
    void applyColors();
    void rebuildHighlighter(bool layout);
    void updateGutterWidth();
    [[nodiscard]] ViewLineLayout& rows();
    [[nodiscard]] LineParagraph buildLineParagraph(const QString& text, bool highlightNow, bool ready,
                                                   std::optional<double> wrap);
    [[nodiscard]] std::shared_ptr<const QTextLayout> plainLayout(const QString& text);
    [[nodiscard]] QColor textColor() const;
    [[nodiscard]] QColor backgroundColor() const;
    void requestLayout();
    void requestRepaint();
    void onControllerChange();
    void applyEdit(const LineEdit& edit);
    void resetForReplacedDocument();
    void pauseBracketHighlight();
    void scheduleCaretSyncAfterLayout();
    void publishCaretRect();
    void updateImeGeometry();
    void afterFrame(std::function<void()> fn);
    void runBackgroundHighlight();
    QCoro::Task<void> preHighlight(std::vector<std::int64_t> lines);

    // --- the frame (code_field_frame.cpp) ---
    // Builds the frame; inside paint nothing is scrolled or marked, the whole field is painted
    // again after.
    void buildFrame(bool inPaint = false);
    // Marks what differs between the frame shown and the new one, moving the pixels of a
    // vertical scroll by whole pixels instead of painting them again.
    void markChanged(bool inPaint);
    void collectItems(const CodeFieldFrame& frame, double shiftY, std::vector<std::pair<std::size_t, QRectF>>& out) const;
    void updateCaretArea();
    void releaseRetired();
    // Asks for a frame: the window's next update builds it and marks what changed.
    void scheduleFrame();
    void frameText();
    void frameSearchHighlights();
    void frameLineFlash(bool foldsActive);
    void frameFoldedLines(bool foldsActive);
    void frameSelection();
    void frameRangeRows(std::int64_t start, std::int64_t end, std::int64_t startLine, std::int64_t endLine,
                        const QColor& color);
    void fillRange(std::int64_t line, qsizetype from, qsizetype to, const QColor& color);
    [[nodiscard]] QPointF anchorOf(std::int64_t line, std::int64_t column);
    void frameIndentGuides(std::int64_t first, std::int64_t last);
    void frameGutter();
    void frameBrackets(bool foldsActive);
    void frameComposition(bool foldsActive);
    void frameCaret();
    [[nodiscard]] const QStaticText& lineNumberText(std::int64_t number);
    [[nodiscard]] double screenY(double contentY) const;
    [[nodiscard]] std::int64_t lineStartOf(std::int64_t line) const;

    // --- pointer (code_field_pointer.cpp) ---
    void takeFocus();
    [[nodiscard]] std::int64_t committedOffsetAt(QPointF local);
    [[nodiscard]] EditorFolding::FoldPtr foldIconAt(QPointF local, std::int64_t line);
    [[nodiscard]] EditorFolding::FoldPtr foldMarkerAt(QPointF local);
    bool toggleFoldAt(QPointF local, QPointF content);
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> gutterLineRange(std::int64_t line);
    void selectLinesFromGutter(std::int64_t line, bool extend);
    void extendGutterSelection(std::int64_t line);
    void selectLineAt(QPointF local);
    void endGesture();
    void updateCursorShape(QPointF local);
    [[nodiscard]] std::int64_t lineAtY(double contentY);

    EdrovinController& m_controller;
    QPointer<EdrovinScrollController> m_vertical;
    QPointer<EdrovinScrollController> m_horizontal;
    CodeFieldStyle m_style;
    bool m_readOnly = false;
    bool m_wrap = false;

    // Layouts the caches let go of, freed a few per frame (a prune lets go of thousands).
    std::vector<std::shared_ptr<const QTextLayout>> m_retired;
    runtime::Timer m_retireTimer;
    runtime::Timer m_freeTimer;
    double m_fontSize = 14;
    double m_lineHeight = 14 * 1.2;
    QFont m_font;
    QtLineMeasurer m_measurer;
    std::unique_ptr<SyntaxHighlighter> m_highlighter;
    std::unique_ptr<EditorLineLayout> m_lines;
    EditorFolding m_folding;
    double m_gutterWidth = 0;
    std::int64_t m_knownLineCount = 0;
    bool m_wrapWidthSet = false;
    runtime::Timer m_wrapTimer;
    double m_pendingWrap = 0;

    QColor m_textColor;
    QColor m_caretColor;
    QFont m_numberFont;
    QHash<std::int64_t, QStaticText> m_numbers;
    std::shared_ptr<const QTextLayout> m_cutMarker;
    std::shared_ptr<const QTextLayout> m_foldMarker;
    std::map<std::int64_t, Guide> m_guides;
    std::map<std::int64_t, int> m_indentLevels;
    struct GuideWindow {
        std::int64_t version = -1;
        std::int64_t first = 0;
        std::int64_t last = -1;
        std::vector<std::array<std::int32_t, 4>> blocks;
    } m_guideWindow;
    // The native blocks of a window around the viewport serve every frame that stays inside it.
    static constexpr std::int64_t kGuideWindowMargin = 1000;
    runtime::Timer m_guideTimer;

    CodeFieldFrame m_frame;
    CodeFieldFrame m_shown;
    std::vector<std::pair<std::size_t, QRectF>> m_shownItems;
    std::vector<std::pair<std::size_t, QRectF>> m_newItems;
    QRegion m_changed;
    int m_scrolledBy = 0;
    bool m_frameDirty = true;
    bool m_buildingFrame = false;
    bool m_layoutDirty = true;
    bool m_relayoutPosted = false;
    bool m_caretSyncScheduled = false;
    bool m_highlightRunning = false;

    // Caret blink: visible, then toggled every 500 ms while focused and editable.
    bool m_caretOn = false;
    runtime::Timer m_blinkTimer;
    bool m_bracketPaused = false;
    runtime::Timer m_bracketTimer;
    std::optional<std::int64_t> m_flashLine;
    vantor_ui::SimpleAnimation m_flash;

    // The input method's geometry as last sent.
    QRectF m_imeCaret;
    QRectF m_imeComposing;
    double m_compositionCaretX = 0;
    double m_compositionWidth = 0;
    std::optional<QRectF> m_lastCaretRect;

    // Pointer gesture.
    std::optional<std::pair<std::int64_t, QPointF>> m_dragAnchor;
    std::optional<std::pair<std::int64_t, std::int64_t>> m_gutterAnchor; // end, start
    bool m_foldClickConsumed = false;
    QPointF m_lastPointer;
    int m_clickCount = 0;
    runtime::Millis m_lastClickTime{0};
    QPointF m_lastClickPos;
    QPointer<QWidget> m_watchedWindow;
    // Last: it goes first, so no task or callback of the field runs once it is going.
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::edrovin
