// The text area's life: styles, layout, following the controller, scrolling the caret into view,
// the input method and focus.
#include "edrovin/view/code_field.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/text_offsets.h"
#include "edrovin/view/edrovin_scroll_controller.h"
#include "edrovin/word_chars.h"
#include "vantor_ui/runtime/assign.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>

namespace kolven::edrovin {

namespace {

// Falls back to 96 dots per inch when there is no screen, so the division in fontOf has a usable
// value.
double logicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// The font of a text style, sized in logical pixels (point sizes keep fractional pixels).
QFont fontOf(const std::optional<EditorTextStyle>& style, double pixelSize)
{
    QFont font;
    QStringList families;
    if (style && style->fontFamily)
        families << *style->fontFamily;
    if (style)
        families << style->fontFamilyFallback;
    // Comes last, so it is only reached when neither the style's family nor its fallbacks supply a
    // glyph.
    families << QStringLiteral("monospace");
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace);
    // A point is 1/72 inch: 14 pixels at 96 dots per inch become 10.5 points.
    font.setPointSizeF(pixelSize * 72.0 / logicalDpi());
    if (style && style->weight)
        font.setWeight(static_cast<QFont::Weight>(*style->weight));
    if (style && style->italic)
        font.setItalic(*style->italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Reads the theme's "root" entry. A missing entry or an unset colour both give no value, which
// leaves the default to the caller: black for text, white for the background.
std::optional<QColor> rootColor(const HighlightTheme& theme, bool background)
{
    const auto it = theme.find(QStringLiteral("root"));
    if (it == theme.end())
        return std::nullopt;
    return background ? it->second.backgroundColor : it->second.color;
}

} // namespace

void CodeFieldFrame::clear()
{
    lines.clear();
    fills.clear();
    guides.clear();
    texts.clear();
    numbers.clear();
    icons.clear();
    clip.reset();
    brackets.clear();
    composition.reset();
    caret.reset();
    startHandle.reset();
    endHandle.reset();
}

// The order of the steps in the body matters. The measurer starts with a placeholder font, and
// applyTextStyle sets the real one along with the font size and line height that makeLineLayout
// reads. The highlighter must exist before the line layout, whose hooks call into it.
CodeField::CodeField(EdrovinController& controller, EdrovinScrollController& vertical, EdrovinScrollController& horizontal,
                     CodeFieldStyle style, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_vertical(&vertical), m_horizontal(&horizontal),
      m_style(std::move(style)), m_readOnly(controller.readOnly), m_measurer(QFont(), 16.8, controller.tabSize),
      m_folding(controller)
{
    setFocusPolicy(Qt::StrongFocus);
    // The measurer is given the same list the line layout's retireLayout hook fills, so
    // releaseRetired deals with old layouts from both.
    m_measurer.setRetired(&m_retired);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt does not fill the background before a paint event with this set, so painting has to cover
    // every pixel of the exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would arrive only while a mouse button is held down.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);

    applyTextStyle();
    m_highlighter = std::make_unique<SyntaxHighlighter>(m_style.textStyle, m_style.editorTheme, m_style.language);
    makeLineLayout();
    applyColors();
    updateGutterWidth();
    // The count applyEdit compares with to notice added or removed lines. The change pending at
    // this point is then taken and dropped, as the layout just made starts from the current
    // document.
    m_knownLineCount = m_controller.lineCount();
    (void)m_controller.takeChange();

    m_folding.onLayout = [this] {
        m_lines->invalidateCaret();
        requestLayout();
        requestRepaint();
    };
    m_folding.onRepaint = [this] { requestRepaint(); };

    // Scrolling moves only what is drawn, so it asks for a repaint and no layout. The caret
    // rectangle is published again only while suggestions are present, since it moves on screen
    // with the text.
    const auto onScroll = [this] {
        if (m_controller.suggestions().value())
            publishCaretRect();
        requestRepaint();
    };
    connect(m_vertical, &EdrovinScrollController::scrolled, this, onScroll);
    connect(m_horizontal, &EdrovinScrollController::scrolled, this, onScroll);
    connect(&m_controller, &EdrovinController::changed, this, [this] { onControllerChange(); });
}

CodeField::~CodeField()
{
    m_controller.disconnect(this); // deaf while its parts go
    m_highlighter->clearCache();
}

// --- the document as the line layout reads it ---

std::int64_t CodeField::lineCount() const
{
    return m_controller.lineCount();
}

std::int64_t CodeField::length() const
{
    return m_controller.length();
}

std::int64_t CodeField::lineStart(std::int64_t line) const
{
    return m_controller.getLineStartOffset(line);
}

std::int64_t CodeField::lineAtOffset(std::int64_t offset) const
{
    return m_controller.getLineAtOffset(offset);
}

QString CodeField::lineText(std::int64_t line) const
{
    return m_controller.getLineText(line);
}

// Fetches only the first characters of a line, so a very long line need not be read whole. The
// count is not checked here against the line's length.
QString CodeField::lineHead(std::int64_t line, std::int64_t chars) const
{
    const std::int64_t start = m_controller.getLineStartOffset(line);
    return m_controller.documentSubstring(start, start + chars);
}

std::optional<std::int64_t> CodeField::unflushedLine() const
{
    return m_controller.unflushedLine();
}

QString CodeField::unflushedText() const
{
    return m_controller.unflushedText();
}

// --- styles ---

void CodeField::applyTextStyle()
{
    const auto& ts = m_style.textStyle;
    // Without a style the size is 14 and the height factor 1.2, which gives rows of 16.8 pixels,
    // the value the measurer was constructed with.
    m_fontSize = ts && ts->fontSize ? *ts->fontSize : 14.0;
    const double factor = ts && ts->height ? *ts->height : 1.2;
    m_lineHeight = m_fontSize * factor;
    m_font = fontOf(ts, m_fontSize);
    m_measurer.setFont(m_font, m_lineHeight);
    // Both markers were made for the former font and have to be built again.
    m_cutMarker.reset();
    m_foldMarker.reset();
}

// Replaces the line layout, carrying over the two states that must outlive the old one: whether
// whole lines are shown and the wrap width. On the first call there is no old layout, so it starts
// with neither. Needs the font size, line height and highlighter to be set already.
void CodeField::makeLineLayout()
{
    const bool whole = m_lines && m_lines->wholeLinesShown();
    const std::optional<double> wrap = m_lines ? m_lines->wrapWidth() : std::nullopt;
    m_lines = std::make_unique<EditorLineLayout>(*this, m_measurer, m_fontSize, m_lineHeight);
    m_lines->hasSpans = [this](const QString& text) { return m_highlighter->hasLineSpan(text); };
    m_lines->relayoutAfterFrame = [this] { requestLayout(); };
    // The old layout is parked instead of freed here, because freeing many of them in the middle
    // of a frame would take up the frame's time; releaseRetired does it in shares.
    m_lines->retireLayout = [this](std::shared_ptr<const QTextLayout> layout) { m_retired.push_back(std::move(layout)); };
    m_lines->buildParagraph = [this](const QString& text, bool now, bool ready, std::optional<double> wrapWidth) {
        return buildLineParagraph(text, now, ready, wrapWidth);
    };
    if (whole)
        m_lines->showWholeLines();
    m_lines->setWrapWidth(wrap);
    (void)m_lines->showWholeLinesPastCaret(m_controller.selection());
}

// The text style's own colour wins, then the theme's root colour, then black.
QColor CodeField::textColor() const
{
    if (m_style.textStyle && m_style.textStyle->color)
        return *m_style.textStyle->color;
    return rootColor(m_style.editorTheme, false).value_or(QColor(Qt::black));
}

QColor CodeField::backgroundColor() const
{
    return rootColor(m_style.editorTheme, true).value_or(QColor(Qt::white));
}

void CodeField::applyColors()
{
    // Must come before the caret colour, which falls back to this one.
    m_textColor = textColor();
    m_caretColor = m_style.selectionStyle.cursorColor.value_or(m_textColor);
}

// Makes a new highlighter from the current style and drops what was derived from the old one:
// measured lines, guides, indent levels and the markers. The setters for theme and language pass
// false for layout, while a new text style passes true because line sizes change with it.
void CodeField::rebuildHighlighter(bool layout)
{
    m_highlighter->clearCache();
    m_highlighter = std::make_unique<SyntaxHighlighter>(m_style.textStyle, m_style.editorTheme, m_style.language);
    m_measurer.clear();
    m_lines->invalidateAll(layout);
    m_guides.clear();
    m_indentLevels.clear();
    m_cutMarker.reset();
    m_foldMarker.reset();
    requestLayout();
    requestRepaint();
}

double CodeField::lineNumberFontSize() const
{
    const auto& ln = m_style.gutterStyle.lineNumberStyle;
    return ln && ln->fontSize ? *ln->fontSize : m_fontSize;
}

// Sizes the gutter by the number of digits in the line count, at 0.6 of the font size per digit,
// with a fold icon strip's width added twice. At 1000 lines and size 14 the digits take 4 * 14 *
// 0.6 = 33.6 pixels. A count of 0 is treated as 1, so there is room for at least one digit.
void CodeField::updateGutterWidth()
{
    const std::int64_t count = std::max<std::int64_t>(1, m_controller.lineCount());
    const int digits = static_cast<int>(std::to_string(count).size());
    m_gutterWidth = digits * lineNumberFontSize() * 0.6 + 2 * foldIconStripWidth();
    std::optional<EditorTextStyle> numberStyle = m_style.gutterStyle.lineNumberStyle;
    if (!numberStyle)
        numberStyle = m_style.textStyle;
    m_numberFont = fontOf(numberStyle, lineNumberFontSize());
    // The stored numbers were made with the former font.
    m_numbers.clear();
}

void CodeField::setEditorTheme(const HighlightTheme& theme)
{
    // Setting an equal theme stops here, so repeated calls do not throw away the highlighted
    // lines. The other setters start with the same test.
    if (!vantor_ui::assignIfChanged(m_style.editorTheme, theme))
        return;
    applyColors();
    rebuildHighlighter(false);
}

void CodeField::setLanguage(SyntaxLanguage language)
{
    if (!vantor_ui::assignIfChanged(m_style.language, language))
        return;
    rebuildHighlighter(false);
}

void CodeField::setTextStyle(const std::optional<EditorTextStyle>& style)
{
    if (!vantor_ui::assignIfChanged(m_style.textStyle, style))
        return;
    // Comes first because the steps below read the font size and line height it sets, the gutter
    // width included.
    applyTextStyle();
    applyColors();
    updateGutterWidth();
    // Row height and slice margins follow the font: the line layout starts again.
    makeLineLayout();
    // Makes the next relayout apply its wrap width at once instead of waiting out the delay meant
    // for window resizing.
    m_wrapWidthSet = false;
    rebuildHighlighter(true);
}

void CodeField::setInnerPadding(const QMarginsF& padding)
{
    if (!vantor_ui::assignIfChanged(m_style.innerPadding, padding))
        return;
    requestLayout();
    requestRepaint();
}

void CodeField::setReadOnly(bool readOnly)
{
    if (!vantor_ui::assignIfChanged(m_readOnly, readOnly))
        return;
    // The caret blinks only in an editable field, so a switch to read-only hides it here and a
    // switch back shows it if the field has focus.
    resetCaretBlink();
    requestRepaint();
}

void CodeField::setLineWrap(bool wrap)
{
    if (!vantor_ui::assignIfChanged(m_wrap, wrap))
        return;
    m_wrapWidthSet = false;
    // A width still waiting from an earlier resize would otherwise be applied later and bring
    // wrapping back to a field that has just turned it off.
    m_wrapTimer.cancel();
    if (!wrap)
        m_lines->setWrapWidth(std::nullopt);
    m_lines->invalidateAll(true);
    m_measurer.clear();
    requestLayout();
    requestRepaint();
}

void CodeField::setGutterStyle(const GutterStyle& style)
{
    if (!vantor_ui::assignIfChanged(m_style.gutterStyle, style))
        return;
    updateGutterWidth();
    requestLayout();
    requestRepaint();
}

void CodeField::setSelectionStyle(const CodeSelectionStyle& style)
{
    if (!vantor_ui::assignIfChanged(m_style.selectionStyle, style))
        return;
    // A selection style only affects colours here, among them the caret's, so no layout is asked
    // for.
    applyColors();
    requestRepaint();
}

// --- paragraphs ---

LineParagraph CodeField::buildLineParagraph(const QString& text, bool highlightNow, bool ready, std::optional<double> wrap)
{
    // An empty line is laid out as one space, so that it still has a row with a height and a place
    // for the caret.
    const QString laid = text.isEmpty() ? QStringLiteral(" ") : text;
    QList<QTextLayout::FormatRange> formats;
    // Lines over the length limit are never highlighted, and others only when asked for now or
    // when the result is ready. The rest get one plain range in the text colour, which a later
    // build can replace with the highlighted one.
    if (text.size() <= SyntaxHighlighter::kMaxLineLength && (highlightNow || ready)) {
        // The layout carries the editor's font; the ranges only colour and weigh it.
        formats = m_highlighter->buildHighlightedLine(text, highlightNow, QString(), 0).formats;
    } else {
        QTextLayout::FormatRange plain;
        plain.start = 0;
        plain.length = static_cast<int>(laid.size());
        plain.format.setForeground(m_textColor);
        formats.push_back(plain);
    }
    LineParagraph p;
    p.layout = m_measurer.build(laid, formats, wrap);
    // The height comes from the row count and the fixed line height, not from the font's own
    // metrics, so rows stay evenly spaced: a line wrapped into 3 rows of 16.8 is 50.4 high.
    p.height = QtLineMeasurer::rowCount(*p.layout) * m_lineHeight;
    p.maxIntrinsicWidth = QtLineMeasurer::intrinsicWidth(*p.layout);
    return p;
}

std::shared_ptr<const QTextLayout> CodeField::plainLayout(const QString& text)
{
    return m_measurer.layout(text, std::nullopt);
}

// --- layout ---

ViewLineLayout& CodeField::rows()
{
    // Folded lines change where the rows below them lie, so the fold cache is brought up to date
    // before positions are read. Some callers call this method only for that effect and ignore the
    // result.
    m_folding.ensureFoldedLineCacheValid(m_lines->rows());
    return m_lines->rows();
}

// Where column zero of the text lies in the widget. With padding 8, gutter 40 and a horizontal
// scroll of 100 this is -52, left of the visible area. Wrapped text ignores the horizontal scroll.
double CodeField::textLeft() const
{
    const double scrollX = m_wrap || !m_horizontal ? 0.0 : m_horizontal->offset();
    return m_style.innerPadding.left() + m_gutterWidth - scrollX;
}

// Content coordinates start at the top left of the text itself, without gutter, padding or
// scrolling; the line layout works in them. This is the inverse of toLocal.
QPointF CodeField::toContent(QPointF local) const
{
    const double scrollY = m_vertical ? m_vertical->offset() : 0.0;
    return {local.x() - textLeft(), local.y() - m_style.innerPadding.top() + scrollY};
}

QPointF CodeField::toLocal(QPointF content) const
{
    return {content.x() + textLeft(), screenY(content.y())};
}

double CodeField::screenY(double contentY) const
{
    const double scrollY = m_vertical ? m_vertical->offset() : 0.0;
    return m_style.innerPadding.top() + contentY - scrollY;
}

double CodeField::contentHeight()
{
    return rows().totalHeight() + m_style.innerPadding.top() + m_style.innerPadding.bottom();
}

// Gathers any number of requests into one relayout after the frame. The dirty flag says that
// layout is needed, and the posted flag that a callback is already waiting for it.
void CodeField::requestLayout()
{
    m_layoutDirty = true;
    // While a frame is being built the flag stays as it is, so that the build does not mark itself
    // as outdated.
    if (!m_buildingFrame)
        m_frameDirty = true;
    if (m_relayoutPosted)
        return;
    m_relayoutPosted = true;
    afterFrame([this] {
        m_relayoutPosted = false;
        // Something like ensureCaretVisible may have laid out in the meantime, in which case there
        // is nothing left to do.
        if (m_layoutDirty)
            relayout();
    });
    scheduleFrame();
}

void CodeField::requestRepaint()
{
    if (!m_buildingFrame)
        m_frameDirty = true;
    scheduleFrame();
}

void CodeField::scheduleFrame()
{
    // One pixel is enough for the window to ask for an update; building the frame then marks
    // what really changed.
    update(QRect(0, 0, 1, 1));
}

void CodeField::releaseRetired()
{
    // Nothing waits to be freed, so both timers stop and an idle field does no work.
    if (m_retired.empty() && !m_highlighter->hasDropped()) {
        m_retireTimer.cancel();
        m_freeTimer.cancel();
        return;
    }
    // Freeing layouts costs as much as a share of a frame: a share goes in the turn after each
    // frame, outside it, and what is left goes once the frames stop.
    if (!m_freeTimer.isActive()) {
        m_freeTimer.start(runtime::Millis(0), [this] {
            m_highlighter->releaseDropped(48);
            // At least 32 layouts go each time and a sixty-fourth of a long list, never more than
            // there are: 20 gives 20, 100 gives 32 and 6400 gives 100.
            const std::size_t n = std::min(m_retired.size(), std::max<std::size_t>(32, m_retired.size() / 64));
            m_retired.resize(m_retired.size() - n);
        });
    }
    m_retireTimer.start(runtime::Millis(500), [this] {
        m_freeTimer.cancel();
        m_retired.clear();
        m_retired.shrink_to_fit();
        m_highlighter->releaseDropped(-1);
    });
}

// Repaints only the small area around the caret, so a blink does not redraw the text. An open
// composition has its own caret, which takes precedence.
void CodeField::updateCaretArea()
{
    QRectF r;
    if (m_frame.composition)
        r = m_frame.composition->caret;
    else if (m_frame.caret)
        r = *m_frame.caret;
    // The margin and the rounding outward to whole pixels cover the soft edges of a caret that
    // lies at a fractional position.
    if (!r.isEmpty())
        update(r.adjusted(-2, -1, 2, 1).toAlignedRect());
}

void CodeField::afterFrame(std::function<void()> fn)
{
    runtime::Scheduler::instance().afterFrame(m_scope.bind(std::move(fn)));
}

// Works out the sizes of the content and passes them to the scroll controllers. It runs after a
// frame when requested, but also directly on resize, on show and whenever a caller needs current
// positions at once.
void CodeField::relayout()
{
    // Cleared first, so that a request made during the steps below still counts as open.
    m_layoutDirty = false;
    const QMarginsF pad = m_style.innerPadding;
    const double viewportW = width();
    const double viewportH = height();
    (void)rows();
    if (m_wrap) {
        // A width of 800 with gutter 40 and padding 8 on both sides leaves 744 for text. In a very
        // narrow window the text keeps 100 pixels and does not shrink to nothing.
        const double textWidth = std::max(100.0, viewportW - m_gutterWidth - pad.left() - pad.right());
        // The first width after wrapping is turned on or the font changes is applied immediately.
        // After that, differences of up to one pixel are ignored and larger ones are delayed.
        if (!m_wrapWidthSet) {
            m_wrapTimer.cancel();
            m_wrapWidthSet = true;
            m_lines->setWrapWidth(textWidth);
        } else if (const auto current = m_lines->wrapWidth(); current && std::abs(*current - textWidth) > 1) {
            // While a window edge is dragged the old width stays until the size holds still.
            m_pendingWrap = textWidth;
            m_wrapTimer.start(kWrapDebounce, [this] {
                m_lines->setWrapWidth(m_pendingWrap);
                // What was measured under the old wrap width no longer fits the new one.
                m_measurer.clear();
                requestLayout();
                requestRepaint();
            });
        }
        m_lines->estimateWrappedRows();
    } else {
        m_lines->setWrapWidth(std::nullopt);
        const double top = m_vertical && m_vertical->hasPosition() ? m_vertical->offset() : 0.0;
        m_lines->updateLongLineWidth(top, viewportH);
    }
    // Read only now, because the wrap width and the estimates above can change the height of rows.
    const double contentH = rows().totalHeight() + pad.top() + pad.bottom();
    const double contentW = m_wrap ? viewportW : m_lines->widestLineWidth() + pad.left() + m_gutterWidth + pad.right();
    // The first value is how far the content can scroll: 1000 high in a view of 600 gives 400. It
    // is negative when everything fits.
    if (m_vertical)
        m_vertical->setDimensions(contentH - viewportH, viewportH);
    if (m_horizontal)
        m_horizontal->setDimensions(m_wrap ? 0.0 : contentW - viewportW, viewportW);
    (void)m_folding.takeFoldLayoutPending();
    m_frameDirty = true;
    scheduleFrame();
}

void CodeField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Laid out at once and not after the next frame, so that the scroll ranges already match the
    // new size when it is drawn.
    relayout();
}

void CodeField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window's update request is the moment before a frame: the frame is built there, so
    // paint only draws.
    if (QWidget* w = window(); w != m_watchedWindow) {
        // A field moved to another window must stop watching the former one, or that window's
        // updates would still reach it.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        if (w != this)
            w->installEventFilter(this);
    }
    relayout();
}

bool CodeField::eventFilter(QObject* watched, QEvent* event)
{
    // Builds the frame only if something changed and the field can be seen. The event is passed on
    // afterwards, since the window still needs it to do its own painting.
    if (watched == m_watchedWindow && event->type() == QEvent::UpdateRequest && m_frameDirty && isVisible())
        (void)frame();
    return QWidget::eventFilter(watched, event);
}

// --- following the controller ---

void CodeField::onControllerChange()
{
    // Taken once, as the controller gathers what happened into one change that this method then
    // handles. The order below goes from the document to the layout, and only then to the caret,
    // which can be placed only on a current layout.
    const EdrovinChange change = m_controller.takeChange();
    if (change.documentReplaced) {
        (void)m_lines->showWholeLinesPastCaret(m_controller.selection());
        // A replaced document resets everything that depends on lines, so a line edit or selection
        // change that came along needs no handling of its own.
        resetForReplacedDocument();
        return;
    }
    if (change.lineEdit)
        applyEdit(*change.lineEdit);
    // True when the caret's new place made the layout switch to showing whole lines. Widths change
    // with that, so the caret is brought into view only after the new layout.
    if (m_lines->showWholeLinesPastCaret(m_controller.selection())) {
        m_measurer.clear();
        requestLayout();
        afterFrame([this] { ensureCaretVisible(); });
    }
    const bool any = change.selectionChanged || change.compositionChanged || change.searchHighlightsChanged
        || change.typed || change.lineEdit;
    if (!any)
        return;
    // Search highlights and edits alone do not open folds; only a moved caret, typing or a
    // composition does.
    const bool reveal = change.selectionChanged || change.compositionChanged || change.typed;
    if (reveal)
        m_folding.revealCaret();
    if (change.compositionChanged)
        m_lines->invalidateCaret();
    // Typing can arrive without a line edit while the line is still unflushed. applyEdit has not
    // run then, so the caret position is dropped and the bracket highlight paused here.
    if (change.typed && !change.lineEdit) {
        m_lines->invalidateCaret();
        pauseBracketHighlight();
    }
    resetCaretBlink();
    requestRepaint();
    if (hasFocus() && (change.selectionChanged || change.typed || change.lineEdit || change.compositionChanged)) {
        if (QInputMethod* im = QGuiApplication::inputMethod())
            im->update(Qt::ImQueryInput);
    }
    // Folding can move the selection, and scrolling to the caret in the middle of it would make
    // the view jump.
    if (m_folding.isFoldToggleInProgress())
        return;
    // An edit that did not come with a caret move scrolls the view only if the user is working in
    // this field.
    if (reveal || (change.lineEdit && hasFocus()))
        ensureCaretVisible();
}

// Updates caches and layout for one edit instead of starting over. What belongs to lines above the
// edit stays valid, and everything from the edited line down is dropped or shifted.
void CodeField::applyEdit(const LineEdit& edit)
{
    pauseBracketHighlight();
    m_lines->invalidateFrom(edit);
    m_folding.clearBracketCache();
    m_guides.erase(m_guides.lower_bound(edit.line), m_guides.end());
    m_indentLevels.erase(m_indentLevels.lower_bound(edit.line), m_indentLevels.end());
    // No longer matches any real version, so the guide window is worked out again.
    m_guideWindow.version = -1;
    // If the edit cannot be fitted into the existing rows, all rows are laid out from scratch.
    if (!m_lines->spliceLayout(edit))
        m_lines->resetLineLayout();
    m_folding.applyLineEditToFolds(edit);
    const std::int64_t count = m_controller.lineCount();
    // Added or removed lines change the content height, may add a digit to the gutter (999 to
    // 1000) and may remove the widest line. The width therefore starts again from 0 and a full
    // layout follows, which makes the check further down unnecessary.
    if (count != m_knownLineCount) {
        m_knownLineCount = count;
        m_lines->setWidestLineWidth(0);
        updateGutterWidth();
        requestLayout();
        scheduleCaretSyncAfterLayout();
        return;
    }
    // Wrapped text has no horizontal range that a longer line could extend.
    if (m_wrap)
        return;
    const double w = m_lines->lineWidth(edit.line);
    const QMarginsF pad = m_style.innerPadding;
    // With a field 800 wide, gutter 40 and padding 8 on both sides, a line wider than 744 asks for
    // a new layout, as does one that becomes the widest. Other edits leave the horizontal range
    // alone and need only a repaint.
    if (w > width() - m_gutterWidth - pad.left() - pad.right() || w > m_lines->widestLineWidth()) {
        m_lines->setWidestLineWidth(w);
        requestLayout();
        if (hasFocus())
            scheduleCaretSyncAfterLayout();
    }
}

void CodeField::resetForReplacedDocument()
{
    m_knownLineCount = m_controller.lineCount();
    // Uses the rows directly and not through rows(), because the fold state still belongs to the
    // old document and is only invalidated below.
    m_lines->rows().reset(m_knownLineCount);
    m_lines->invalidateAll(true);
    m_measurer.clear();
    m_guides.clear();
    m_indentLevels.clear();
    m_guideWindow.version = -1;
    updateGutterWidth();
    m_folding.invalidateFoldRanges();
    requestLayout();
    requestRepaint();
    if (hasFocus())
        scheduleCaretSyncAfterLayout();
}

// Hides the matching bracket highlight during typing and shows it again after a pause, with a
// repaint since nothing else may be changing by then.
void CodeField::pauseBracketHighlight()
{
    m_bracketPaused = true;
    m_bracketTimer.start(kBracketPause, [this] {
        m_bracketPaused = false;
        requestRepaint();
    });
}

// --- the caret ---

void CodeField::resetCaretBlink()
{
    // Stops the running rhythm first, so the caret starts a full visible phase after each edit or
    // move and does not vanish while the user types.
    m_blinkTimer.cancel();
    const bool on = hasFocus() && !m_readOnly;
    if (on != m_caretOn) {
        m_caretOn = on;
        updateCaretArea();
    }
    if (!on)
        return;
    // Visible for the first half of the way down, then half a period off and on in turn.
    m_blinkTimer.start(kCaretBlink / 2, [this] {
        m_caretOn = false;
        updateCaretArea();
        m_blinkTimer.startPeriodic(kCaretBlink, [this] {
            m_caretOn = !m_caretOn;
            updateCaretArea();
        });
    });
}

// The caret in widget coordinates with zero width, based on the extent end of the selection, the
// one that moves when a selection is extended.
QRectF CodeField::caretRect()
{
    const CaretInfo caret = m_lines->caretInfo(m_controller.selection().extent);
    const QPointF at = toLocal({caret.x, caret.y});
    return {at, QSizeF(0, caret.height)};
}

QPointF CodeField::caretOffset()
{
    const CaretInfo caret = m_lines->caretInfo(m_controller.selection().extent);
    return {caret.x, caret.y};
}

std::int64_t CodeField::textOffsetAt(QPointF content)
{
    (void)rows();
    return m_lines->textOffsetAt(content.x(), content.y());
}

std::int64_t CodeField::scrollbarLineNumber()
{
    (void)rows();
    // A controller without a position yet gives no offset, which is different from being scrolled
    // to 0.
    return m_lines->scrollbarLineNumber(m_vertical && m_vertical->hasPosition() ? std::optional(m_vertical->offset())
                                                                               : std::nullopt);
}

// Scrolls by the least amount that brings the caret into view and does nothing if it is visible.
// Both scroll controllers need a position first, so before the first layout the call has no
// effect.
void CodeField::ensureCaretVisible()
{
    if (!m_vertical || !m_horizontal || !m_vertical->hasPosition() || !m_horizontal->hasPosition())
        return;
    // Old dimensions could place the caret wrongly or limit the scroll range too early, for
    // instance right after a line was added at the end.
    if (m_layoutDirty)
        relayout();
    const QMarginsF pad = m_style.innerPadding;
    const CaretInfo caret = m_lines->caretInfo(m_controller.selection().extent);
    const double v = m_vertical->offset();
    const double viewportH = height();
    const double b = caret.y + pad.top();
    // Padding counts on both sides of the test, so this holds when the caret's top is at or above
    // the scroll offset; the jump puts its row just below the top padding.
    if (b >= 0 && b <= v + pad.top())
        m_vertical->jumpTo(caret.y);
    else if (b + caret.height > v + viewportH - pad.bottom())
        m_vertical->jumpTo(b + caret.height - (viewportH - pad.bottom()));
    if (!m_wrap) {
        // Already a position on screen, scrolling included, so the limits are screen positions too
        // and only the overshoot is added to the offset. With a width of 800, padding 8 and the
        // caret at 948, the field scrolls by 156 plus the caret's width.
        const double a = caret.x + textLeft();
        const double leftLimit = m_gutterWidth + pad.left();
        const double rightLimit = width() - pad.right();
        const double h = m_horizontal->offset();
        if (a < leftLimit)
            m_horizontal->jumpTo(h + a - leftLimit);
        else if (a + kCaretWidth > rightLimit)
            m_horizontal->jumpTo(h + a + kCaretWidth - rightLimit);
    }
    publishCaretRect();
}

// Tells the listener where the caret is on screen, or that it is not in view. It is called only
// when that differs from the last report, so it can be run freely after every scroll.
void CodeField::publishCaretRect()
{
    if (!caretRectChanged || !m_vertical || !m_horizontal || !m_vertical->hasPosition() || !m_horizontal->hasPosition())
        return;
    const QRectF r = caretRect();
    std::optional<QRectF> shown;
    // Behind the gutter or even partly above or below the field counts as not shown.
    if (r.left() >= m_gutterWidth && r.left() <= width() && r.top() >= 0 && r.bottom() <= height())
        shown = r;
    if (!vantor_ui::assignIfChanged(m_lastCaretRect, shown))
        return;
    caretRectChanged(shown);
}

void CodeField::scheduleCaretSyncAfterLayout()
{
    // Several edits before the next frame need only one scroll to the caret, and a running fold
    // toggle must not move the view.
    if (m_caretSyncScheduled || m_folding.isFoldToggleInProgress())
        return;
    m_caretSyncScheduled = true;
    afterFrame([this] {
        m_caretSyncScheduled = false;
        ensureCaretVisible();
    });
}

void CodeField::scrollToLine(std::int64_t line)
{
    if (line < 0 || line >= m_controller.lineCount() || !m_vertical)
        return;
    // A line inside a fold has no place to scroll to, so the folds around it open first.
    m_folding.unfoldAround(line);
    if (m_folding.takeFoldLayoutPending()) {
        // The fold change is laid out first; the scroll follows in the next frame.
        requestLayout();
        afterFrame([this, line] { scrollToLine(line); });
        return;
    }
    if (m_layoutDirty)
        relayout();
    const QMarginsF pad = m_style.innerPadding;
    // The height left between the paddings; a field too low for that falls back to its full
    // height.
    double view = height() - pad.top() - pad.bottom();
    if (view <= 0)
        view = height();
    ViewLineLayout& r = rows();
    // Puts the middle of the line in the middle of the view: a top of 1680, an extent of 16.8 and
    // a view of 584 give 1680 + 8.4 - 292 = 1396.4.
    const double target = r.lineTop(line) + m_lines->lineExtent(line) / 2 - view / 2;
    m_vertical->animateTo(target, std::chrono::milliseconds(300), vantor_ui::Curves::easeInOut(), m_scope.bind([this, line] {
        // Marks the line and fades the mark from 0.55 to nothing over 800 ms, so the eye finds the
        // line after the movement.
        m_flashLine = line;
        m_flash.start(m_scope.bind([this] { requestRepaint(); }), 0.55, 0.0, std::chrono::milliseconds(800),
                      vantor_ui::Curves::easeOut());
        requestRepaint();
    }));
}

void CodeField::selectWordAtOffset(std::int64_t offset)
{
    const std::int64_t line = m_controller.getLineAtOffset(offset);
    const std::int64_t start = m_controller.getLineStartOffset(line);
    const QString text = m_controller.getLineText(line);
    // Document offsets count characters while the text is indexed in UTF-16 units. The two differ
    // after a surrogate pair, so the offset is converted here and both ends are converted back
    // below.
    const qsizetype at = TextOffsets::toUtf16Offset(text, offset - start);
    qsizetype left = at;
    qsizetype right = at;
    // Grows in both directions until a character that is no word character. In "let total = 1" an
    // offset of 6 gives 4 to 9, the word "total". Between two such characters neither side grows
    // and the selection is empty.
    while (left > 0 && isWordChar(text[left - 1].unicode()))
        --left;
    while (right < text.size() && isWordChar(text[right].unicode()))
        ++right;
    m_controller.setSelection({start + TextOffsets::toScalarOffset(text, left), start + TextOffsets::toScalarOffset(text, right)});
    requestRepaint();
}

// --- the input method ---

void CodeField::resetInputMethod()
{
    // The input method serves whatever has the focus, so resetting it from an unfocused field
    // would disturb another one.
    if (!hasFocus())
        return;
    if (QInputMethod* im = QGuiApplication::inputMethod()) {
        im->reset();
        im->update(Qt::ImQueryAll);
    }
}

void CodeField::updateImeGeometry()
{
    const QRectF caret = m_frame.caret.value_or(caretRect());
    // During a composition the frame's caret marks where the composed text begins, and the cursor
    // inside it is added on top.
    QRectF cursor(caret.left() + (m_controller.hasComposition() ? m_compositionCaretX : 0), caret.top(), 2, caret.height());
    QRectF composing = cursor;
    if (m_controller.hasComposition())
        composing = QRectF(caret.left(), caret.top(), m_compositionWidth > 0 ? m_compositionWidth : 2, caret.height());
    // The platform is told only about real changes, so this can run for every frame.
    if (cursor == m_imeCaret && composing == m_imeComposing)
        return;
    m_imeCaret = cursor;
    m_imeComposing = composing;
    if (hasFocus()) {
        if (QInputMethod* im = QGuiApplication::inputMethod())
            im->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImInputItemClipRectangle);
    }
}

void CodeField::inputMethodEvent(QInputMethodEvent* event)
{
    // Accepted even when read-only, so the event does not travel on to the parent.
    event->accept();
    if (m_readOnly)
        return;
    PlatformInput input;
    input.commit = event->commitString();
    input.replacementStart = event->replacementStart();
    input.replacementLength = event->replacementLength();
    input.preedit = event->preeditString();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        // The cursor attribute is a position within the composed text and means nothing when that
        // text is empty.
        if (a.type == QInputMethodEvent::Cursor && !input.preedit.isEmpty())
            input.preeditCaret = a.start;
        else if (a.type == QInputMethodEvent::Selection)
            input.selection = std::make_pair<qsizetype, qsizetype>(a.start, a.start + a.length);
    }
    m_controller.applyPlatformInput(input);
}

QVariant CodeField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Working out the caret rectangle may update layout caches, so it is not const, while Qt
    // declares this query as const.
    auto* self = const_cast<CodeField*>(this);
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImReadOnly:
        return m_readOnly;
    case Qt::ImHints:
        return QVariant::fromValue(static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText));
    case Qt::ImEnterKeyType:
        return Qt::EnterKeyReturn;
    case Qt::ImFont:
        return m_font;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        // Before any geometry has been recorded the rectangle is null, and the caret is computed
        // on the spot.
        return self->m_imeCaret.isNull() ? self->caretRect() : self->m_imeCaret;
    case Qt::ImInputItemClipRectangle:
        return QRectF(m_gutterWidth, 0, std::max(0.0, width() - m_gutterWidth), height());
    default:
        break;
    }
    // Text queries are answered from a window of text held by the controller, not from the whole
    // document. Its base and extent are positions inside that window.
    const ImeWindow& w = m_controller.imeWindow();
    switch (query) {
    case Qt::ImSurroundingText:
        return w.text;
    case Qt::ImCursorPosition:
        return static_cast<int>(w.extent);
    case Qt::ImAnchorPosition:
        return static_cast<int>(w.base);
    case Qt::ImAbsolutePosition:
        // The exception among these answers: a position in the whole document, not in the window.
        return static_cast<qlonglong>(m_controller.selection().extent);
    case Qt::ImCurrentSelection:
        // A selection made backwards has its extent before its base: base 9 and extent 4 give 5
        // units from 4.
        return w.text.mid(std::min(w.base, w.extent), std::abs(w.extent - w.base));
    case Qt::ImTextBeforeCursor:
        return w.text.left(w.extent);
    case Qt::ImTextAfterCursor:
        return w.text.mid(w.extent);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// --- keys, focus, wheel ---

bool CodeField::event(QEvent* event)
{
    // Tab indents, moves between snippet stops and takes a suggestion: the window's focus chain
    // would take it first and move the focus away. A read-only text lets it move the focus.
    if (event->type() == QEvent::KeyPress && !m_readOnly) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift and Tab together arrive as Backtab. With Ctrl or Alt held the key keeps its usual
        // way.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    // Qt asks this before it triggers a shortcut. Accepting makes the key arrive as an ordinary
    // key press, so the editor's own binding wins over a menu or window shortcut.
    if (event->type() == QEvent::ShortcutOverride && keyWanted) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (keyWanted(key)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CodeField::keyPressEvent(QKeyEvent* event)
{
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    // An ignored key goes on to the parent widget, so keys the editor has no use for still work
    // there.
    event->ignore();
}

void CodeField::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    resetCaretBlink();
    requestRepaint();
    if (focusChanged)
        focusChanged(true);
}

void CodeField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The focus is already gone at this point, so this stops the blinking and hides the caret.
    resetCaretBlink();
    requestRepaint();
    if (focusChanged)
        focusChanged(false);
}

void CodeField::wheelEvent(QWheelEvent* event)
{
    // Touchpads report pixels, which are used as they are. A plain wheel reports only angles, at
    // 120 per notch: with 3 lines per notch and rows of 16.8 one notch moves 50.4 pixels.
    QPointF delta = event->pixelDelta();
    if (delta.isNull()) {
        const double step = QApplication::wheelScrollLines() * m_lineHeight;
        delta = QPointF(event->angleDelta()) / 120.0 * step;
    }
    // Shift turns the wheel sideways by exchanging the two axes.
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPointF(delta.y(), delta.x());
    bool moved = false;
    if (m_vertical && delta.y() != 0) {
        const double before = m_vertical->offset();
        m_vertical->jumpTo(before - delta.y());
        // Compares the offset after the jump, because at the end of the range it may not have
        // moved.
        moved = moved || m_vertical->offset() != before;
    }
    if (m_horizontal && delta.x() != 0 && !m_wrap) {
        const double before = m_horizontal->offset();
        m_horizontal->jumpTo(before - delta.x());
        moved = moved || m_horizontal->offset() != before;
    }
    // At the end of the range the event is left to the parent, so a scrolling area around the
    // field can take over.
    if (moved)
        event->accept();
    else
        event->ignore();
}

} // namespace kolven::edrovin
