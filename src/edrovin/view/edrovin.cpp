/*
 * Joins a text area, a scrollbar and an optional find panel into one editor widget, working on
 * document, find and undo controllers that it holds but never deletes. Keys come in through
 * callbacks set on the text area: one says whether a key is wanted, the other tries shortcuts,
 * then the suggestion list, then plain editing keys. Changes flow back through controller signals,
 * which refresh the caret blink, the line number, the suggestions and the find panel. Settings are
 * kept in the widget and pushed both to the controller and to the text area, so they outlast a
 * change of document. Such a change must detach from the old controllers before the pointers move,
 * then attach to the new ones and build a new text area.
 */
#include "edrovin/view/edrovin.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/find_controller.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin_scroll_controller.h"
#include "edrovin/view/highlight_theme.h"
#include "edrovin/view/keyboard_shortcuts.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "vantor_ui/theme/app_text_style.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>

namespace kolven::edrovin {

namespace {

constexpr auto kPageScrollDuration = std::chrono::milliseconds(300);

// One control character is enough to refuse the whole text, and so is empty text, which modifier
// keys send. The test goes by UTF-16 unit; the halves of a surrogate pair are not control
// characters, so an emoji passes.
bool isPrintable(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar(0x7F))
            return false;
    }
    return true;
}

// Control or Meta held as a command, not as part of AltGr (Control and Alt together).
bool commandHeld(Qt::KeyboardModifiers mods)
{
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool alt = (mods & Qt::AltModifier) != 0;
    // Control with Alt gives false, so a character typed through AltGr still reaches the text,
    // while Control alone gives true. Meta gives true whatever else is held.
    return ((mods & Qt::MetaModifier) != 0) || (ctrl && !alt);
}

// Keys the editor claims whatever text they carry, matching the cases in editingKey. Escape is
// left out because wantsKey claims it only when there is something to close.
bool isEditingKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

} // namespace

Edrovin::Edrovin(EdrovinController& controller, FindController& find, UndoRedoController& undo,
                 EdrovinScrollController& vertical, QWidget* parent)
    : KitWidget(parent), m_controller(&controller), m_find(&find), m_undo(&undo), m_vertical(&vertical),
      m_horizontal(new EdrovinScrollController(this))
{
    m_lineNumber.setValue(1);
    setFocusPolicy(Qt::StrongFocus);
    // This connection hangs on the scroll controller, which stays the same when the document
    // changes, so it is made once here and not in attach.
    connect(m_vertical, &EdrovinScrollController::scrolled, this, [this] {
        updateLineNumber();
        if (auto* bar = scrollbar())
            bar->contentScrolled();
    });
    // The text area has to exist before attach, because the handler connected there for controller
    // changes uses it without a test.
    makeField();
    attach();
    EdrovinScrollController* scroll = m_vertical;
    m_scrollbar = new vantor_ui::ListScrollbar(
        {
            .offset = [scroll] { return scroll->offset(); },
            .maxOffset = [scroll] { return scroll->maxExtent(); },
            .viewportExtent = [scroll] { return scroll->viewportExtent(); },
            .scrollTo = [scroll](double to) { scroll->jumpTo(to); },
        },
        this);
    // The scrollbar is the connection's context, so the connection ends when setVerticalScrollbar
    // deletes this bar.
    connect(m_vertical, &EdrovinScrollController::dimensionsChanged, m_scrollbar, [this] { m_scrollbar->update(); });
    // Laid out once more because makeField placed the children before the scrollbar existed.
    placeChildren();
}

Edrovin::~Edrovin()
{
    // Must run while the members are still whole, as it reads the controllers and cuts their
    // signals to this widget.
    detach();
    // The field goes with the widget's children, after this body: the focus it loses as the
    // widget part clears focus must not reach this editor, which is no longer whole by then.
    if (m_field) {
        m_field->keyHandler = {};
        m_field->keyWanted = {};
        m_field->focusChanged = {};
        m_field->contextMenuRequested = {};
        m_field->caretRectChanged = {};
    }
}

// --- controllers ---

void Edrovin::attach()
{
    EdrovinController& c = *m_controller;
    // The settings live in this widget and are written into the controller each time one is
    // attached, so a new document takes over the tab size, the read-only state and the use of
    // spaces.
    c.attachView(this);
    c.readOnly = m_readOnly;
    c.tabSize = m_tabSize;
    c.insertSpaces = m_insertSpaces;
    connect(&c, &EdrovinController::changed, this, [this] {
        m_field->resetCaretBlink();
        updateLineNumber();
    });
    connect(&c.suggestions(), &ChangeNotifier::changed, this, [this] { publishSuggestions(); });
    connect(&c.selectedSuggestion(), &ChangeNotifier::changed, this, [this] { publishSuggestions(); });
    connect(m_find, &ChangeNotifier::changed, this, [this] { onFindChanged(); });
    c.setUndoController(m_undo);
    // The find controller may already be active when it is attached, and no signal would come for
    // that, so the panel is brought into line by hand.
    onFindChanged();
}

void Edrovin::detach()
{
    EdrovinController& c = *m_controller;
    // Signals are cut first, so what the commit below changes no longer reaches this widget's
    // handlers.
    c.disconnect(this);
    c.suggestions().disconnect(this);
    c.selectedSuggestion().disconnect(this);
    m_find->disconnect(this);
    c.commitCompositionOnClose(true);
    // Another editor may have attached itself to the same controller in the meantime. Its view and
    // undo controller are then left alone, and the undo controller is cleared only if it is still
    // the one set from here.
    if (c.view() == this) {
        if (c.undoController() == m_undo)
            c.setUndoController(nullptr);
        c.detachView(this);
    }
}

void Edrovin::makeField()
{
    // Focus is read before the old text area is deleted and given to the new one at the end, so
    // replacing the area while the user types does not lose the keyboard. On the first call there
    // is no old area and deleting null does nothing.
    const bool focused = m_field && m_field->hasFocus();
    delete m_field;
    m_field = new CodeField(*m_controller, *m_vertical, *m_horizontal, currentStyle(), this);
    m_field->setReadOnly(m_readOnly);
    m_field->setLineWrap(m_wrap);
    m_field->keyHandler = [this](QKeyEvent* e) { return handleKey(e); };
    m_field->keyWanted = [this](QKeyEvent* e) { return wantsKey(e); };
    m_field->focusChanged = [this](bool focused) { onFocusChanged(focused); };
    m_field->contextMenuRequested = [this](QPointF local) { openContextMenu(local); };
    m_field->caretRectChanged = [this](std::optional<QRectF> r) {
        m_caretRect = r;
        publishSuggestions();
    };
    // Focus given to the editor goes on to the text area, which is where the key events arrive.
    setFocusProxy(m_field);
    m_field->show();
    // A new child is stacked above its older siblings, so without this the new text area would
    // cover the scrollbar.
    if (m_scrollbar)
        m_scrollbar->raise();
    placeChildren();
    if (focused)
        m_field->setFocus();
}

void Edrovin::setController(EdrovinController& controller, FindController& find, UndoRedoController& undo)
{
    // With the same document the text area stays, and with it the scroll and layout state; only
    // the find and undo controllers are exchanged.
    if (&controller == m_controller) {
        if (&find != m_find) {
            m_find->disconnect(this);
            m_find = &find;
            connect(m_find, &ChangeNotifier::changed, this, [this] { onFindChanged(); });
            onFindChanged();
        }
        setUndoController(undo);
        return;
    }
    // Works on the old pointers, so it has to come before they are overwritten.
    detach();
    m_controller = &controller;
    m_find = &find;
    m_undo = &undo;
    attach();
    // A fresh text area for the new document, with the input method told of the change.
    makeField();
    resetInputConnection();
}

void Edrovin::setUndoController(UndoRedoController& undo)
{
    if (&undo == m_undo)
        return;
    m_undo = &undo;
    m_controller->setUndoController(m_undo);
}

// --- settings ---

CodeFieldStyle Edrovin::currentStyle()
{
    // Each setting made by the caller wins, and what is left open is derived from the colour
    // scheme of the present scope. The result therefore goes stale when the scope changes and is
    // worked out again rather than stored.
    const vantor_ui::ColorScheme s = scheme();
    CodeFieldStyle style;
    style.editorTheme = m_theme ? *m_theme : editorHighlightTheme(s, m_language);
    style.language = m_language;
    if (m_textStyle) {
        style.textStyle = m_textStyle;
    } else {
        EditorTextStyle text;
        text.fontFamily = QStringLiteral("JetBrainsMono");
        text.fontFamilyFallback = {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
                                   QStringLiteral("monospace"), QStringLiteral("Noto Color Emoji")};
        text.fontSize = 14;
        style.textStyle = text;
    }
    style.innerPadding = m_padding;
    if (m_selectionStyle) {
        style.selectionStyle = *m_selectionStyle;
    } else {
        style.selectionStyle.cursorColor = s.primary.toQColor();
        style.selectionStyle.selectionColor = vantor_ui::textSelectionColorOf(s).toQColor();
    }
    // The gutter takes its colours from the theme's root entry. A theme without one leaves them
    // open.
    const auto root = style.editorTheme.find(QStringLiteral("root"));
    if (root != style.editorTheme.end()) {
        style.gutterStyle.backgroundColor = root->second.backgroundColor;
        style.gutterStyle.foldIconColor = root->second.color;
    }
    if (m_lineNumberStyle) {
        style.gutterStyle.lineNumberStyle = m_lineNumberStyle;
    } else {
        const vantor_ui::TextStyle footnote = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, this);
        EditorTextStyle numbers;
        numbers.fontFamily = footnote.fontFamily;
        if (footnote.fontFamilyFallback)
            numbers.fontFamilyFallback = *footnote.fontFamilyFallback;
        numbers.fontSize = 12;
        // Tabular figures give the digits one width, so line numbers keep their columns in a
        // proportional font. The size stays 12 even when the code's own font size is changed.
        numbers.fontFeatures = {QStringLiteral("tnum")};
        style.gutterStyle.lineNumberStyle = numbers;
    }
    return style;
}

// Pushes the whole style, not just the changed part, because parts depend on each other: a new
// language, for one, also changes the default theme. Before the text area exists there is nothing
// to do, as makeField hands it the current style.
void Edrovin::applyStyle()
{
    if (!m_field)
        return;
    const CodeFieldStyle style = currentStyle();
    m_field->setEditorTheme(style.editorTheme);
    m_field->setLanguage(style.language);
    m_field->setTextStyle(style.textStyle);
    m_field->setInnerPadding(style.innerPadding);
    m_field->setGutterStyle(style.gutterStyle);
    m_field->setSelectionStyle(style.selectionStyle);
}

void Edrovin::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    applyStyle();
}

void Edrovin::showEvent(QShowEvent* event)
{
    // Built before it was placed, the editor read the theme of no scope: it reads again where
    // it is shown.
    KitWidget::showEvent(event);
    applyStyle();
}

void Edrovin::changeEvent(QEvent* event)
{
    KitWidget::changeEvent(event);
    // A new parent can put the editor in another scope, with another colour scheme.
    if (event->type() == QEvent::ParentChange)
        applyStyle();
}

void Edrovin::setEditorTheme(std::optional<HighlightTheme> theme)
{
    m_theme = std::move(theme);
    applyStyle();
}

void Edrovin::setLanguage(SyntaxLanguage language)
{
    m_language = language;
    applyStyle();
}

void Edrovin::setTextStyle(std::optional<EditorTextStyle> style)
{
    m_textStyle = std::move(style);
    applyStyle();
}

// Starts from the style in force, so family and fallbacks are kept. This turns a default style
// into an explicit one, which then stays until setTextStyle is called with no value.
void Edrovin::setFontSize(double size)
{
    EditorTextStyle style = currentStyle().textStyle.value_or(EditorTextStyle{});
    style.fontSize = size;
    setTextStyle(style);
}

void Edrovin::setInnerPadding(const QMarginsF& padding)
{
    m_padding = padding;
    applyStyle();
}

void Edrovin::setSelectionStyle(std::optional<CodeSelectionStyle> style)
{
    m_selectionStyle = std::move(style);
    applyStyle();
}

void Edrovin::setLineNumberStyle(std::optional<EditorTextStyle> style)
{
    m_lineNumberStyle = std::move(style);
    applyStyle();
}

void Edrovin::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    m_controller->readOnly = readOnly;
    m_field->setReadOnly(readOnly);
    m_field->resetCaretBlink();
    // Only a focused text area is in touch with the input method. On turning read-only, the
    // composition is committed before the reset, so that the reset does not meet unfinished text.
    // The update then makes the input method ask again whether it is enabled.
    if (QInputMethod* im = QGuiApplication::inputMethod(); im && m_field->hasFocus()) {
        if (readOnly)
            m_controller->commitCompositionOnClose(true);
        im->reset();
        im->update(Qt::ImEnabled | Qt::ImReadOnly | Qt::ImQueryInput);
    }
}

void Edrovin::setLineWrap(bool wrap)
{
    m_wrap = wrap;
    m_field->setLineWrap(wrap);
}

void Edrovin::setInsertSpaces(bool spaces)
{
    m_insertSpaces = spaces;
    m_controller->insertSpaces = spaces;
}

void Edrovin::setTabSize(int size)
{
    m_tabSize = size;
    m_controller->tabSize = size;
}

// --- pieces ---

void Edrovin::setFindPanel(QWidget* panel)
{
    // The editor owns the panel: the old one is deleted and the new one becomes a child. Changing
    // a widget's parent hides it, so onFindChanged has to show it again when find is active.
    delete m_findPanel;
    m_findPanel = panel;
    if (panel)
        panel->setParent(this);
    onFindChanged();
}

// Null when a bar of another type has been set, which is why the scroll handler tests the result
// before telling it about the movement.
vantor_ui::ListScrollbar* Edrovin::scrollbar() const
{
    return qobject_cast<vantor_ui::ListScrollbar*>(m_scrollbar);
}

void Edrovin::setVerticalScrollbar(QWidget* bar)
{
    delete m_scrollbar;
    m_scrollbar = bar;
    // The bar is hidden by the change of parent and must be shown, then raised over the text area
    // it overlaps. Null leaves the editor without a scrollbar.
    if (bar) {
        bar->setParent(this);
        bar->show();
        bar->raise();
    }
    placeChildren();
}

void Edrovin::onFindChanged()
{
    if (m_findPanel)
        m_findPanel->setVisible(m_find->isActive());
    placeChildren();
}

void Edrovin::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    placeChildren();
}

// The find panel takes its height off the top, and the rest goes to the text area. In an editor of
// 800 by 600 with a panel 40 high, the text area is 800 by 560 at y 40. A 12 wide scrollbar lies
// over its right edge at x 788. The height is held at 0 when the panel is taller than the editor.
void Edrovin::placeChildren()
{
    int top = 0;
    if (m_findPanel && m_find->isActive()) {
        const int h = m_findPanel->sizeHint().height();
        m_findPanel->setGeometry(0, 0, width(), h);
        top = h;
    }
    if (m_field)
        m_field->setGeometry(0, top, width(), std::max(0, height() - top));
    if (m_scrollbar) {
        const int w = std::max(12, m_scrollbar->sizeHint().width());
        m_scrollbar->setGeometry(width() - w, top, w, std::max(0, height() - top));
    }
}

// --- what the controller and the page ask ---

bool Edrovin::hasFocus() const
{
    return m_field && m_field->hasFocus();
}

void Edrovin::scrollToLine(std::int64_t line)
{
    if (m_field)
        m_field->scrollToLine(line);
}

void Edrovin::resetInputConnection()
{
    if (m_field && !m_readOnly)
        m_field->resetInputMethod();
}

std::optional<std::int64_t> Edrovin::textOffsetAt(QPointF content) const
{
    if (!m_field)
        return std::nullopt;
    return m_field->textOffsetAt(content);
}

std::optional<QPointF> Edrovin::caretOffset() const
{
    if (!m_field)
        return std::nullopt;
    return m_field->caretOffset();
}

// Called for both scrolling and document changes, since either can change which line the text area
// reports.
void Edrovin::updateLineNumber()
{
    if (m_field)
        m_lineNumber.setValue(m_field->scrollbarLineNumber());
}

// Sends the full state each time the list, the highlighted entry or the caret rectangle changes.
// An empty value tells the receiver to close its popup, and is also sent when there are
// suggestions but no caret rectangle to place them by.
void Edrovin::publishSuggestions()
{
    if (!onSuggestions)
        return;
    const auto& list = m_controller->suggestions().value();
    if (!list || list->empty() || !m_caretRect) {
        onSuggestions(std::nullopt);
        return;
    }
    EdrovinSuggestionDetails details;
    details.suggestions = *list;
    details.highlighted = m_controller->selectedSuggestion().value().value_or(0);
    details.accept = [c = m_controller](std::optional<int> index) { c->acceptSuggestion(index); };
    // The rectangle comes in the text area's coordinates and is moved into the editor's: with a
    // find panel 40 high, a caret top at 10 becomes 50. The corner is rounded to whole pixels, the
    // size is not.
    details.caretRect = QRectF(m_field->mapTo(this, m_caretRect->topLeft().toPoint()), m_caretRect->size());
    onSuggestions(details);
}

void Edrovin::openContextMenu(QPointF local)
{
    if (!onContextMenu)
        return;
    // Selection and length are read when the menu asks for them, while the read-only state is
    // fixed at the time of opening. The text area is held by a guarded pointer because
    // setController may replace it while the menu is open. The controller is a plain pointer and
    // must outlive the request.
    EdrovinController* c = m_controller;
    QPointer<CodeField> field(m_field);
    EdrovinContextMenuRequest request;
    request.globalPosition = m_field->mapToGlobal(local);
    request.selection = [c] { return c->selection(); };
    request.length = [c] { return c->length(); };
    request.visibleSelectionRect = [field]() -> std::optional<QRectF> {
        return field ? field->visibleSelectionRect() : std::nullopt;
    };
    request.readOnly = m_readOnly;
    request.copy = [c] { (void)c->copy(); };
    request.cut = [c] { (void)c->cut(); };
    request.paste = [c] { (void)c->paste(); };
    request.selectAll = [c] { c->selectAll(); };
    onContextMenu(request);
}

void Edrovin::onFocusChanged(bool focused)
{
    if (focused)
        return;
    m_controller->suggestions().setValue(std::nullopt);
    if (m_controller->hasComposition()) {
        // What was composed stays, and the input method lets go of its copy.
        m_controller->commitComposition();
        if (QInputMethod* im = QGuiApplication::inputMethod())
            im->reset();
    }
}

// --- keys ---

bool Edrovin::wantsKey(QKeyEvent* event) const
{
    // Tells in advance whether handleKey would take the key, without acting on it, so the two have
    // to be changed together. During a composition the answer is no and the key is left to the
    // input method.
    if (m_controller->hasComposition())
        return false;
    const int key = event->key();
    if (matchShortcut(key, event->modifiers()))
        return true;
    // Escape is claimed only while find, suggestions or a snippet can be ended, so that otherwise
    // the surrounding page can use it.
    if (key == Qt::Key_Escape) {
        const auto& list = m_controller->suggestions().value();
        return m_find->isActive() || list.has_value() || m_controller->activeSnippet().has_value();
    }
    // Shortcuts were tested above, so an Alt arrow that is bound to a command has already been
    // claimed by now.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && (event->modifiers() & Qt::AltModifier))
        return false;
    if (isEditingKey(key))
        return true;
    return !commandHeld(event->modifiers()) && isPrintable(event->text());
}

bool Edrovin::handleKey(QKeyEvent* event)
{
    // While composing, the platform's input method owns every key.
    if (m_controller->hasComposition())
        return false;
    if (event->type() != QEvent::KeyPress)
        return false;
    if (const EditorShortcut* row = matchShortcut(event->key(), event->modifiers())) {
        // An editing shortcut in a read-only editor counts as handled, so it does not go on to do
        // something else outside the editor.
        if (row->edits && m_readOnly)
            return true;
        runCommand(static_cast<int>(row->command));
        m_field->resetCaretBlink();
        return true;
    }
    // An open list comes before editing, so that arrows, Enter and Tab go to the list and not to
    // the caret or the text.
    if (suggestionKey(event))
        return true;
    if (editingKey(event)) {
        m_field->resetCaretBlink();
        return true;
    }
    return false;
}

void Edrovin::runCommand(int command)
{
    EdrovinController& c = *m_controller;
    switch (static_cast<EditorCommand>(command)) {
    case EditorCommand::duplicateLine: c.duplicateLine(); break;
    case EditorCommand::deleteWordBackward: c.deleteWordBackward(); break;
    case EditorCommand::deleteWordForward: c.deleteWordForward(); break;
    case EditorCommand::wordLeft: c.moveWordLeft(false); break;
    case EditorCommand::wordRight: c.moveWordRight(false); break;
    case EditorCommand::documentStart: c.pressDocumentHomeKey(false); break;
    case EditorCommand::documentStartExtend: c.pressDocumentHomeKey(true); break;
    case EditorCommand::documentEnd: c.pressDocumentEndKey(false); break;
    case EditorCommand::documentEndExtend: c.pressDocumentEndKey(true); break;
    case EditorCommand::find: m_find->show(false); break;
    // A read-only editor passes false, the same as the plain find command.
    case EditorCommand::findReplace: m_find->show(!m_readOnly); break;
    case EditorCommand::moveLineUp: c.moveLineUp(); break;
    case EditorCommand::moveLineDown: c.moveLineDown(); break;
    case EditorCommand::wordLeftExtend: c.moveWordLeft(true); break;
    case EditorCommand::wordRightExtend: c.moveWordRight(true); break;
    case EditorCommand::rightExtend: c.pressRightArrowKey(true); break;
    case EditorCommand::leftExtend: c.pressLeftArrowKey(true); break;
    case EditorCommand::upExtend: c.pressUpArrowKey(true); break;
    case EditorCommand::downExtend: c.pressDownArrowKey(true); break;
    case EditorCommand::lineStartExtend: c.pressHomeKey(true); break;
    case EditorCommand::lineEndExtend: c.pressEndKey(true); break;
    case EditorCommand::lineStart: c.pressHomeKey(false); break;
    case EditorCommand::lineEnd: c.pressEndKey(false); break;
    case EditorCommand::deleteToLineStart: c.deleteToLineStart(); break;
    case EditorCommand::copy: (void)c.copy(); break;
    case EditorCommand::cut: (void)c.cut(); break;
    case EditorCommand::paste: (void)c.paste(); break;
    case EditorCommand::selectAll: c.selectAll(); break;
    // With nothing to undo the command does nothing, yet handleKey still reports the key as taken.
    case EditorCommand::undo:
        if (m_undo->canUndo())
            m_undo->undo();
        break;
    case EditorCommand::redo:
        if (m_undo->canRedo())
            m_undo->redo();
        break;
    }
}

// Takes keys only while the list has entries. Other keys return false and leave the list as it is,
// so typing goes on into the text. Backtab is not among the keys here and reaches editingKey.
bool Edrovin::suggestionKey(QKeyEvent* event)
{
    const auto& list = m_controller->suggestions().value();
    if (!list || list->empty())
        return false;
    switch (event->key()) {
    case Qt::Key_Down: m_controller->moveSuggestionSelection(1); return true;
    case Qt::Key_Up: m_controller->moveSuggestionSelection(-1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: m_controller->acceptSuggestion(); return true;
    case Qt::Key_Escape: m_controller->suggestions().setValue(std::nullopt); return true;
    default: return false;
    }
}

// True means the key is used up, not that something changed: in a read-only editor the keys that
// edit are swallowed without effect, while the arrows, Home and End still move the caret.
bool Edrovin::editingKey(QKeyEvent* event)
{
    EdrovinController& c = *m_controller;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool alt = (mods & Qt::AltModifier) != 0;
    const bool ctrlMeta = (mods & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    const int key = event->key();
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    // Inside a snippet this goes back to the previous stop, and the line is unindented only when
    // there is no such stop.
    if (tab && shift && !ctrlMeta) {
        if (!m_readOnly && !c.previousSnippetStop())
            c.unindent();
        return true;
    }
    switch (key) {
    case Qt::Key_Backspace:
        if (!m_readOnly) {
            c.backspace();
            // Cleared after the deletion, so a list that the edit itself brought up is closed as
            // well.
            c.suggestions().setValue(std::nullopt);
        }
        return true;
    case Qt::Key_Delete:
        if (!m_readOnly) {
            c.deleteForward();
            c.suggestions().setValue(std::nullopt);
        }
        return true;
    case Qt::Key_Down:
        if (alt)
            return false;
        c.pressDownArrowKey(shift);
        return true;
    case Qt::Key_Up:
        if (alt)
            return false;
        c.pressUpArrowKey(shift);
        return true;
    case Qt::Key_Right: c.pressRightArrowKey(shift); return true;
    case Qt::Key_Left: c.pressLeftArrowKey(shift); return true;
    case Qt::Key_Home: c.pressHomeKey(shift); return true;
    case Qt::Key_End: c.pressEndKey(shift); return true;
    case Qt::Key_Escape:
        // One press ends the snippet, the find panel and the suggestions together. The condition
        // is the same as in wantsKey, so a claimed Escape is also used.
        if (m_find->isActive() || c.suggestions().value().has_value() || c.activeSnippet().has_value()) {
            c.endSnippet();
            m_find->hide();
            c.suggestions().setValue(std::nullopt);
            return true;
        }
        return false;
    default: break;
    }
    if (tab) {
        // A list with entries has already taken Tab in suggestionKey, so a list found here is
        // empty and Tab then does nothing. Otherwise the next snippet stop comes before indenting.
        if (!m_readOnly && !c.suggestions().value().has_value() && !c.nextSnippetStop())
            c.indent();
        return true;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // Paging moves the view and leaves the caret where it is.
        pageScroll(key == Qt::Key_PageUp ? -kPageScroll : kPageScroll);
        return true;
    }
    // Typed text: what the keyboard sends when no input method composes it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter needs its own case: Qt gives its text as a carriage return, a control character
        // that isPrintable refuses, and the document is given a newline.
        if (!m_readOnly)
            c.handleTypedText(QStringLiteral("\n"));
        return true;
    }
    if (!commandHeld(mods) && isPrintable(event->text())) {
        if (!m_readOnly)
            c.handleTypedText(event->text());
        return true;
    }
    return false;
}

// The target is counted from the offset at the moment of the key, so a second press during the
// animation adds its page to the point reached so far and not to the first target.
void Edrovin::pageScroll(double delta)
{
    if (!m_vertical)
        return;
    m_vertical->animateTo(m_vertical->offset() + delta, kPageScrollDuration, vantor_ui::Curves::ease());
}

} // namespace kolven::edrovin
