/*
 * Keeps an editable text value and a Qt editor widget in step, and adds length limits, input
 * filters, a decoration, a context menu and form validation on top. The controller's value is the
 * source of truth: a user edit runs from the editor through the formatters into the controller,
 * and an edit by code runs from the controller back into the editor, unformatted. The shared
 * m_syncing flag stops either direction from echoing into the other, and m_lastValue is the old
 * value the formatters compare against. The editor can be replaced at run time, so anything set on
 * it must be set again. Form fields register with the nearest form above them, which validates
 * them together.
 */
#include "vantor_ui/controls/text_field.h"

#include "vantor_ui/controls/rule_wrap_layout.h"
#include "vantor_ui/controls/text_selection_menu.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/assign.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
// True when the cluster from pos to end is exactly one surrogate pair in the regional indicator
// range. A flag the finder has already joined is four units long and gives false, so it is not
// paired again. The length test also keeps the read at pos + 1 inside the cluster.
bool isRegionalIndicatorAt(const QString& text, int pos, int end)
{
    if (end - pos != 2 || !text.at(pos).isHighSurrogate())
        return false;
    const char32_t c = QChar::surrogateToUcs4(text.at(pos), text.at(pos + 1));
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Cluster ends; two regional indicators form one flag (the platform's finder may split them).
std::vector<int> graphemeEnds(const QString& text)
{
    std::vector<int> ends;
    if (text.isEmpty())
        return ends;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    bool pendingIndicator = false;
    for (int next = f.toNextBoundary(); next != -1; next = f.toNextBoundary()) {
        const bool indicator = isRegionalIndicatorAt(text, start, next);
        if (indicator && pendingIndicator) {
            // The second half of a flag moves the last end instead of adding one. Two flags split
            // by the finder at 2, 4, 6, 8 become 4, 8. Clearing pendingIndicator makes a third
            // indicator start a new flag rather than join the first.
            ends.back() = next;
            pendingIndicator = false;
        } else {
            ends.push_back(next);
            pendingIndicator = indicator;
        }
        start = next;
    }
    return ends;
}
} // namespace

// Counts what a reader sees as characters, not UTF-16 units: one flag counts as 1 though the
// string holds four units for it.
int graphemeCount(const QString& text)
{
    return static_cast<int>(graphemeEnds(text).size());
}

QString graphemePrefix(const QString& text, int n)
{
    if (n <= 0)
        return {};
    const std::vector<int> ends = graphemeEnds(text);
    // This test also keeps ends[n - 1] in range. For "abc" and n = 2 the ends are 1, 2, 3, so the
    // cut falls at 2 and gives "ab"; empty text has no ends and returns here.
    if (n >= int(ends.size()))
        return text;
    return text.left(ends[n - 1]);
}

// A negative limit means no limit, and text still being composed passes, since cutting it would
// break the input method's work; TextField::eventFilter applies the formatters again when the
// composition ends.
TextInputFormatter lengthLimitingFormatter(int maxLength)
{
    return [maxLength](const TextEditingValue& oldValue, const TextEditingValue& newValue) {
        if (maxLength < 0 || newValue.composing)
            return newValue;
        if (graphemeCount(newValue.text) <= maxLength)
            return newValue;
        // A full field with a plain caret refuses the whole edit. Cutting instead would let a
        // letter typed in the middle push the last one out: with limit 3, "abc" typed to "axbc"
        // would become "axb".
        if (graphemeCount(oldValue.text) == maxLength && oldValue.selection.isCollapsed())
            return oldValue;
        TextEditingValue cut = newValue;
        cut.text = graphemePrefix(newValue.text, maxLength);
        const int len = static_cast<int>(cut.text.size());
        // The caret may stand past the cut. Pasting "cde" after "ab" with limit 3 gives "abcde"
        // with the caret at 5; the text becomes "abc" and the caret 3.
        cut.selection = {std::min(newValue.selection.base, len), std::min(newValue.selection.extent, len)};
        return cut;
    };
}

// One character outside ASCII 0 to 9 rejects the whole edit, so pasting "1a2" adds nothing rather
// than "12". Empty text passes, which lets the user clear the field.
TextInputFormatter digitsOnlyFormatter()
{
    return [](const TextEditingValue& oldValue, const TextEditingValue& newValue) {
        if (newValue.composing)
            return newValue;
        for (QChar c : newValue.text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return oldValue;
        return newValue;
    };
}

// The limit goes last so that it measures what the other formatters leave, not what was typed.
// TextField::applyFormatters keeps the same order.
std::vector<TextInputFormatter> limitedFormatters(std::vector<TextInputFormatter> formatters, std::optional<int> maxLength)
{
    if (maxLength)
        formatters.push_back(lengthLimitingFormatter(*maxLength));
    return formatters;
}

// Fills m_value directly, so construction emits no change; the caret starts after the text.
TextEditingController::TextEditingController(QString text, QObject* parent) : QObject(parent)
{
    m_value.text = std::move(text);
    m_value.selection = TextSelection::collapsed(static_cast<int>(m_value.text.size()));
}

// Replaces the text, puts the caret at its end and drops any composing mark. Formatters do not run
// on this path.
void TextEditingController::setText(const QString& text)
{
    setValue({text, TextSelection::collapsed(static_cast<int>(text.size())), false});
}

void TextEditingController::setSelection(TextSelection selection)
{
    TextEditingValue v = m_value;
    v.selection = selection;
    setValue(std::move(v));
}

void TextEditingController::setValue(TextEditingValue value)
{
    const int len = static_cast<int>(value.text.size());
    // Positions are held within the new text, so pushToEditor can pass them straight to the
    // editor: on "abc" a selection of 1 to 9 becomes 1 to 3. A selection that is not valid is left
    // as it is, and pushToEditor then leaves the caret alone.
    if (value.selection.isValid())
        value.selection = {std::clamp(value.selection.base, 0, len), std::clamp(value.selection.extent, 0, len)};
    // Setting an equal value emits nothing, which ends chains of listeners that set the value from
    // within its own change signal.
    if (assignIfChanged(m_value, std::move(value)))
        emit changed();
}

namespace {

// Two-pixel cursor in both editors.
class FieldStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    static FieldStyle* instance()
    {
        // One style serves all the fields. QWidget::setStyle takes no ownership, so the
        // application object owns it, and the first call needs that object to exist.
        static FieldStyle* s = [] {
            auto* st = new FieldStyle;
            st->setParent(qApp);
            return st;
        }();
        return s;
    }
};

// A plain text editor that can refuse to give its text away (drag, copy, cut).
class FieldPlainEdit final : public QPlainTextEdit {
public:
    explicit FieldPlainEdit(QWidget* parent) : QPlainTextEdit(parent)
    {
        // Rule lines ("DOMAIN-SUFFIX,example.com,Proxy") wrap after their commas, not mid-word.
        auto* doc = new QTextDocument(this);
        // QPlainTextEdit refuses a document whose layout is not of the plain text kind, so the
        // layout goes in before setDocument.
        doc->setDocumentLayout(new RuleWrapLayout(doc));
        setDocument(doc);
    }
    bool copyable = true;
    // The height fitted to its lines, not the scroll area's stock 192.
    QSize sizeHint() const override
    {
        QSize s = QPlainTextEdit::sizeHint();
        // Equal minimum and maximum heights mean setFixedHeight has run, as fitPlainHeight does. A
        // field that expands is never fitted and keeps the stock hint.
        if (minimumHeight() == maximumHeight())
            s.setHeight(minimumHeight());
        return s;
    }
    // The scroll area's stock minimum makes room for its scroll bars' arrows (about 70 high):
    // the decorator takes the larger of both hints, so a one-line value stood two lines tall.
    QSize minimumSizeHint() const override
    {
        QSize s = QPlainTextEdit::minimumSizeHint();
        if (minimumHeight() == maximumHeight())
            s.setHeight(minimumHeight());
        return s;
    }

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        // The caller takes ownership of the result, so a refusal is a new, empty object rather
        // than null.
        if (!copyable)
            return new QMimeData;
        return QPlainTextEdit::createMimeDataFromSelection();
    }
};

bool isCopyOrCut(QKeyEvent* k)
{
    return k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut);
}

} // namespace

TextField::TextField(Options options, QWidget* parent) : KitWidget(parent), m_options(std::move(options))
{
    Q_ASSERT(m_options.controller);
    // Where asserts are compiled out, a null controller is replaced by an empty one owned by the
    // field, so the rest of the class can use the pointer unchecked.
    if (!m_options.controller)
        m_options.controller = new TextEditingController(QString(), this);
    m_controllerAlive = m_options.controller;
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    buildEditor();
    connect(m_options.controller, &TextEditingController::changed, this, [this] {
        // A change made under m_syncing came from the editor, so pushing it back could disturb the
        // caret in the middle of an edit. The decorator is refreshed either way, as its counter
        // and empty state depend on the text.
        if (!m_syncing)
            pushToEditor();
        refreshDecorator();
    });
    if (m_options.autofocus) {
        QWidget* e = editor();
        // Queued, so the focus is asked for once control is back in the event loop and the caller
        // has had time to place the field. With the editor as the context object, the call is
        // dropped if that editor is destroyed first.
        QMetaObject::invokeMethod(
            e, [e] { e->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
}

TextField::~TextField() = default;

// After buildEditor exactly one of m_line and m_plain is set. Before the first build both are
// null, and so is the result.
QWidget* TextField::editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_plain);
}

// Creates the editor the options call for and replaces the previous one, if any. Text and
// selection survive because they live in the controller; the undo history goes with the old
// widget.
void TextField::buildEditor()
{
    // Read before the old editor is hidden, since hiding a widget takes its focus away. The last
    // step gives the focus to the new editor.
    const bool hadFocus = editor() && editor()->hasFocus();
    // Obscured text needs the one-line editor whatever maxLines says, as only QLineEdit has a
    // password echo mode. With no maxLines the field is multi-line.
    const bool oneLine = m_options.obscureText || (m_options.maxLines && *m_options.maxLines == 1);
    QWidget* old = editor();
    if (m_decorator) {
        // Deletion is deferred because a rebuild can be set off by a callback that the old
        // editor's own signal is still running.
        m_decorator->deleteLater();
        m_decorator->hide();
        m_decorator = nullptr;
    }
    if (old) {
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    m_line = nullptr;
    m_plain = nullptr;
    if (oneLine) {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        m_line->setTextMargins(0, 0, 0, 0);
        m_line->setContentsMargins(0, 0, 0, 0);
        m_line->setDragEnabled(false);
    } else {
        auto* plain = new FieldPlainEdit(this);
        plain->copyable = m_options.copyable;
        m_plain = plain;
        m_plain->setFrameShape(QFrame::NoFrame);
        m_plain->setCursorWidth(2);
        // fitPlainHeight adds up line heights and two pixels only, so a document margin would
        // leave the box too short for its text.
        m_plain->document()->setDocumentMargin(0);
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_plain->viewport()->setAutoFillBackground(false);
        installScrollbar(m_plain);
    }
    QWidget* e = editor();
    e->setStyle(FieldStyle::instance());
    e->setAutoFillBackground(false);
    e->setAttribute(Qt::WA_TranslucentBackground);
    e->setContextMenuPolicy(Qt::CustomContextMenu);
    e->installEventFilter(this);
    if (m_plain)
        m_plain->viewport()->installEventFilter(this);
    setFocusProxy(e);
    if (m_options.decoration) {
        m_decorator = new InputDecorator(effectiveDecoration(), e, this);
        m_decorator->setExpands(m_plain && m_options.expands);
        m_decorator->show();
    }
    wireEditor();
    applyEditorLook();
    // The new editor is empty while the controller may hold text. Under m_syncing the fill is not
    // taken for a user edit, so no formatter and no onChanged runs.
    m_syncing = true;
    pushToEditor();
    m_syncing = false;
    m_lastValue = m_options.controller->value();
    e->show();
    refreshDecorator();
    // The handler ignores its argument. It is called by hand because new children get no geometry
    // of their own when the field's size stays the same.
    resizeEvent(nullptr);
    updateGeometry();
    if (hadFocus)
        e->setFocus(Qt::OtherFocusReason);
}

// Text changes go to applyFormatters, caret and selection moves to pullFromEditor. It runs once
// for each new editor, as the connections end with the old one.
void TextField::wireEditor()
{
    QWidget* e = editor();
    connect(e, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        showSelectionMenu(editor()->mapTo(this, p));
    });
    if (m_line) {
        // textEdited reports user edits but not setText, while textChanged reports both. The mask
        // margin therefore hangs on textChanged, and the multi-line editor, which has only
        // textChanged, needs the m_syncing check below.
        connect(m_line, &QLineEdit::textEdited, this, [this] { applyFormatters(m_lastValue); });
        connect(m_line, &QLineEdit::textChanged, this, [this] { alignMaskedLine(); });
        connect(m_line, &QLineEdit::cursorPositionChanged, this, [this] { pullFromEditor(); });
        connect(m_line, &QLineEdit::selectionChanged, this, [this] { pullFromEditor(); });
        connect(m_line, &QLineEdit::returnPressed, this, [this] { submitted(); });
    } else {
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_syncing)
                applyFormatters(m_lastValue);
            fitPlainHeight();
        });
        connect(m_plain, &QPlainTextEdit::cursorPositionChanged, this, [this] { pullFromEditor(); });
        connect(m_plain, &QPlainTextEdit::selectionChanged, this, [this] { pullFromEditor(); });
        // A new width rewraps the lines without a text change: refit then too, or a value laid
        // out first at a narrow width keeps its two-line height.
        connect(m_plain->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitPlainHeight(); });
    }
}

TextEditingValue TextField::editorValue() const
{
    TextEditingValue v;
    v.composing = m_composing;
    if (m_line) {
        v.text = m_line->text();
        if (m_line->hasSelectedText()) {
            const int start = m_line->selectionStart();
            const int end = start + static_cast<int>(m_line->selectedText().size());
            const int cursor = m_line->cursorPosition();
            // QLineEdit gives the start and the text of a selection but not its direction, which
            // the caret reveals. Units 2 to 5 selected from right to left leave the caret at 2, so
            // the value is base 5, extent 2.
            v.selection = cursor == start ? TextSelection{end, start} : TextSelection{start, end};
        } else {
            v.selection = TextSelection::collapsed(m_line->cursorPosition());
        }
    } else if (m_plain) {
        v.text = m_plain->toPlainText();
        const QTextCursor c = m_plain->textCursor();
        v.selection = {c.anchor(), c.position()};
    }
    return v;
}

// Takes over a moved caret or selection when the text is unchanged. Keeping m_lastValue current
// matters to the next edit, since the length limit asks whether the old selection was collapsed.
void TextField::pullFromEditor()
{
    if (m_syncing)
        return;
    const TextEditingValue v = editorValue();
    if (v.text != m_options.controller->text())
        return; // a text change goes through the formatters
    m_syncing = true;
    m_options.controller->setValue(v);
    m_syncing = false;
    m_lastValue = m_options.controller->value();
}

// Writes the controller's value into the editor as it stands, without formatters, so code can set
// text that is longer than maxLength.
void TextField::pushToEditor()
{
    const TextEditingValue& v = m_options.controller->value();
    // The earlier state is put back rather than false, because buildEditor calls this with the
    // flag already set.
    const bool was = m_syncing;
    m_syncing = true;
    if (m_line) {
        // Text is set only when it differs, since setting it resets the caret and the undo
        // history.
        if (m_line->text() != v.text)
            m_line->setText(v.text);
        if (v.selection.isValid()) {
            // A backward selection gives a negative length, which QLineEdit accepts: base 5,
            // extent 2 calls setSelection(5, -3) and leaves the caret at 2.
            if (v.selection.isCollapsed())
                m_line->setCursorPosition(v.selection.extent);
            else
                m_line->setSelection(v.selection.base, v.selection.extent - v.selection.base);
        }
    } else if (m_plain) {
        if (m_plain->toPlainText() != v.text)
            m_plain->setPlainText(v.text);
        if (v.selection.isValid()) {
            QTextCursor c = m_plain->textCursor();
            // The anchor is placed first and the position then moved away from it, which keeps the
            // direction of the selection.
            c.setPosition(v.selection.base);
            c.setPosition(v.selection.extent, QTextCursor::KeepAnchor);
            m_plain->setTextCursor(c);
        }
        fitPlainHeight();
    }
    m_syncing = was;
    m_lastValue = v;
}

// Turns a raw user edit into the stored value. With digits only and "12" in the field, typing "a"
// makes the editor hold "12a"; the formatter returns "12", the editor is pushed back to it, and
// onChanged stays silent because the text did not change.
void TextField::applyFormatters(const TextEditingValue& before)
{
    if (m_syncing)
        return;
    TextEditingValue value = editorValue();
    std::vector<TextInputFormatter> formatters = m_options.inputFormatters;
    if (m_options.maxLength)
        formatters.push_back(lengthLimitingFormatter(*m_options.maxLength));
    // Every formatter gets the same old value, while the new one passes from each to the next.
    for (const auto& f : formatters)
        value = f(before, value);
    value.composing = false;
    // Must be compared before m_lastValue is replaced below.
    const bool textChanged = value.text != m_lastValue.text;
    m_syncing = true;
    m_options.controller->setValue(value);
    m_syncing = false;
    // The editor still shows the raw edit. It is rewritten only when the formatters changed the
    // text, so ordinary typing keeps its undo history.
    if (!(editorValue().text == value.text))
        pushToEditor();
    m_lastValue = m_options.controller->value();
    refreshDecorator();
    // Runs last, so the callback finds the controller, the editor and m_lastValue in agreement.
    if (textChanged && m_options.onChanged)
        m_options.onChanged(value.text);
}

bool TextField::event(QEvent* e)
{
    // The decorator's height changed (a theme, a text scale, an error line): the field's own
    // hint follows it, so the layout above must lay out again or the box is squeezed over the
    // text and a single line loses its descenders.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return KitWidget::event(e);
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* e = editor();
    const bool onEditor = watched == e || (m_plain && watched == m_plain->viewport());
    // Events of a replaced editor that is waiting for deletion fail this test and are passed on
    // untouched.
    if (!onEditor || !m_controllerAlive)
        return KitWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::InputMethod: {
        // The editor applies the event first; a composition that ends is then held to the limit.
        auto* im = static_cast<QInputMethodEvent*>(event);
        // Copied because signals sent while the editor handles the event move m_lastValue on.
        const TextEditingValue before = m_lastValue;
        const bool wasComposing = m_composing;
        // Set before the editor sees the event, so that editorValue reports the right composing
        // state to the formatters that run during it.
        m_composing = !im->preeditString().isEmpty();
        // A direct call skips the event filters, where QCoreApplication::sendEvent would come back
        // here without end. The cast is needed because event() is public in QObject but protected
        // in the widget classes.
        static_cast<QObject*>(e)->event(event);
        if (wasComposing && !m_composing)
            applyFormatters(before);
        return true;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        // Accepting the ShortcutOverride keeps the key from triggering a shortcut elsewhere; it
        // then arrives as a KeyPress and is swallowed here as well.
        if (!m_options.copyable && isCopyOrCut(k)) {
            k->accept();
            return true;
        }
        // A field that grows over lines but is not for multi-line text submits on Enter, as a
        // one-line field does, instead of breaking the line.
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // An unset keyboard type counts as multi-line, so Enter breaks the line unless the options
        // name another type.
        const KeyboardType type = m_options.keyboardType.value_or(KeyboardType::multiline);
        // Only the KeyPress submits: the same keystroke also arrives as a ShortcutOverride and
        // would submit twice. During a composition Enter belongs to the input method.
        if (m_plain && enter && event->type() == QEvent::KeyPress && type != KeyboardType::multiline &&
            m_options.textInputAction != TextInputAction::newline && !m_composing) {
            k->accept();
            submitted();
            return true;
        }
        break;
    }
    // The mask margin depends on the editor's width and its side on the reading direction.
    case QEvent::Resize:
    case QEvent::LayoutDirectionChange:
        alignMaskedLine();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Qt moves the focus before it sends these events, so hasFocus() already gives the new
        // state to the highlight and the decorator.
        applyEditorLook();
        refreshDecorator();
        emit focusChanged(event->type() == QEvent::FocusIn);
        break;
    default:
        break;
    }
    return KitWidget::eventFilter(watched, event);
}

void TextField::submitted()
{
    // The focus moves before the callback runs: a submit that closes the form leaves the focus
    // to whatever the closing restores.
    if (m_options.textInputAction == TextInputAction::next)
        focusNextPrevChild(true);
    if (m_options.onSubmitted)
        m_options.onSubmitted(m_options.controller->text());
}

void TextField::showEvent(QShowEvent* e)
{
    // A field built before it stood under its theme takes the real colours once shown.
    applyEditorLook();
    refreshDecorator();
    KitWidget::showEvent(e);
}

// An explicit option wins over the decoration, and with neither the field is enabled. Passing
// nullopt to setEnabledOption hands the decision back to the decoration.
bool TextField::isFieldEnabled() const
{
    if (m_options.enabled)
        return *m_options.enabled;
    if (m_options.decoration)
        return m_options.decoration->enabled;
    return true;
}

// Uses the same measure as the length formatter, so the counter and the limit agree.
int TextField::currentLength() const
{
    return graphemeCount(m_options.controller->text());
}

// Typing is held to the limit, but text set by code or still being composed can exceed it. A limit
// of zero or less is no error.
bool TextField::hasIntrinsicError() const
{
    return m_options.maxLength && *m_options.maxLength > 0 && currentLength() > *m_options.maxLength;
}

bool TextField::hasError() const
{
    return (m_options.decoration && m_options.decoration->errorText) || hasIntrinsicError();
}

// Works on a copy, so the computed counter and error never reach the caller's decoration in
// m_options and vanish once the text is short enough again.
InputDecoration TextField::effectiveDecoration() const
{
    InputDecoration d = m_options.decoration.value_or(InputDecoration{});
    d.enabled = isFieldEnabled();
    if (!d.hintMaxLines)
        d.hintMaxLines = m_options.maxLines;
    // A counter given by the caller suppresses the built-in one, and with it the error marking
    // below.
    if (d.counter || d.counterText || !m_options.maxLength)
        return d;
    const int len = currentLength();
    const int max = *m_options.maxLength;
    // Twelve characters under a limit of 10 read "12/10"; with a limit of zero or less only the
    // length is shown.
    d.counterText = max <= 0 ? QString::number(len) : QStringLiteral("%1/%2").arg(len).arg(max);
    if (hasIntrinsicError()) {
        // An error that is set but has no words marks the field without adding a message. An
        // errorText from the caller is kept.
        if (!d.errorText)
            d.errorText = QString();
        TextStyle cs;
        cs.color = Theme::of(const_cast<TextField*>(this), false)->colorScheme().error;
        d.counterStyle = cs;
    }
    return d;
}

Color TextField::cursorColor()
{
    if (hasError())
        return scheme().error;
    if (const auto sel = SelectionStyleScope::of(this))
        return sel->cursorColor;
    return scheme().primary;
}

TextStyle TextField::textStyle()
{
    TextStyle s = textStyleOf(AppTextStyle::body, this);
    const ColorScheme sc = scheme();
    s.color = isFieldEnabled() ? sc.onSurface : sc.onSurface.withAlpha(0.38);
    // Merged last, so a colour in the caller's style can replace both the enabled and the faded
    // one.
    if (m_options.style)
        s = mergeTextStyle(s, *m_options.style);
    return s;
}

// Applies every option and theme value the editor depends on. It can be repeated at any time, and
// the build, the first show, focus and theme changes and the setters all rely on that.
void TextField::applyEditorLook()
{
    QWidget* e = editor();
    if (!e)
        return;
    const ColorScheme sc = scheme();
    const TextStyle style = textStyle();
    e->setFont(style.toFont(textScaleOf(this)));
    QPalette pal = e->palette();
    const QColor text = style.color.value_or(sc.onSurface).toQColor();
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    // The highlight shows only while the field has focus.
    Color highlight = textSelectionColorOf(sc);
    if (const auto sel = SelectionStyleScope::of(this))
        highlight = sel->selectionColor;
    pal.setColor(QPalette::Highlight, e->hasFocus() ? highlight.toQColor() : QColor(Qt::transparent));
    // Selected text keeps its normal colour, so only the background marks a selection.
    pal.setColor(QPalette::HighlightedText, text);
    pal.setColor(QPalette::PlaceholderText, sc.onSurfaceVariant.toQColor());
    e->setPalette(pal);
    const bool enabled = isFieldEnabled();
    // A disabled field does not disable the editor widget: it becomes read-only, takes no focus
    // and lets the mouse through, while its colours come from textStyle.
    const bool readOnly = m_options.readOnly || !enabled;
    if (m_line) {
        m_line->setReadOnly(readOnly);
        m_line->setEchoMode(m_options.obscureText ? QLineEdit::Password : QLineEdit::Normal);
        m_line->setAlignment(m_options.textAlign | Qt::AlignVCenter);
        if (!m_options.decoration && m_options.textInputAction == TextInputAction::none)
            m_line->setPlaceholderText(QString());
        alignMaskedLine();
    } else if (m_plain) {
        m_plain->setReadOnly(readOnly);
        // The cast holds because buildEditor is the only place that sets m_plain, and it creates a
        // FieldPlainEdit.
        static_cast<FieldPlainEdit*>(m_plain)->copyable = m_options.copyable;
        fitPlainHeight();
    }
    e->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    e->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    Qt::InputMethodHints hints = Qt::ImhNone;
    if (m_options.obscureText)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    if (!m_options.enableSuggestions || !m_options.autocorrect)
        hints |= Qt::ImhNoPredictiveText;
    if (m_options.keyboardType == KeyboardType::url)
        hints |= Qt::ImhUrlCharactersOnly;
    if (m_options.keyboardType == KeyboardType::email)
        hints |= Qt::ImhEmailCharactersOnly;
    if (m_options.keyboardType == KeyboardType::number)
        hints |= Qt::ImhFormattedNumbersOnly;
    if (m_options.textCapitalization == TextCapitalization::characters)
        hints |= Qt::ImhUppercaseOnly;
    // Replaces the whole set, so hints from earlier options do not linger.
    e->setInputMethodHints(hints);
    const Qt::CursorShape cursor = m_options.mouseCursor.value_or(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
    // The cursor goes on the field too because a disabled editor lets the mouse through to it, and
    // on the viewport below because a plain text editor sets its own cursor there.
    setCursor(cursor);
    e->setCursor(cursor);
    if (m_plain)
        m_plain->viewport()->setCursor(cursor);
}

// Adds a text margin on the trailing side when a masked value overflows. With a contents width of
// 100 and 20 dots of 7 pixels the run is 96; fmod(97, 7) is 6, and the remaining 90 is one short
// of 13 dots.
void TextField::alignMaskedLine()
{
    if (!m_line)
        return;
    int margin = 0;
    if (m_options.obscureText && !m_line->text().isEmpty()) {
        // A masked value wider than the editor is scrolled by pixels, so a mask dot stood half
        // cut at the edge. Narrow the visible run to whole dots: the line edit keeps 2 pixels on
        // each side and scrolls the caret to one pixel short of its run, so a run one pixel less
        // than a whole number of dots puts both edges between dots.
        const QChar mask(m_line->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, m_line));
        const int count = static_cast<int>(m_line->text().size());
        // Measuring the whole run and dividing spreads rounding over the dots. The count is not
        // zero here, since empty text was ruled out above.
        const double dot = QFontMetricsF(m_line->font()).horizontalAdvance(QString(count, mask)) / count;
        // contentsRect leaves text margins out, so the margin set on the last pass does not shrink
        // this one.
        const double run = m_line->contentsRect().width() - 4.0;
        // A value that fits keeps a zero margin, and the lower bound on dot keeps fmod away from a
        // zero divisor.
        if (dot >= 1.0 && dot * count + 1.0 > run)
            margin = static_cast<int>(std::floor(std::fmod(run + 1.0, dot)));
    }
    const bool rtl = m_line->layoutDirection() == Qt::RightToLeft;
    const QMargins want = rtl ? QMargins(margin, 0, 0, 0) : QMargins(0, 0, margin, 0);
    // This runs on each resize and text change, so the margins are written only when they differ.
    if (m_line->textMargins() != want)
        m_line->setTextMargins(want);
}

namespace {

// The height one line takes in the editor's layout: each line is rounded up to whole pixels on
// its own, so lines * lineSpacing came short of the laid-out text at a fractional text scale
// and the box scrolled by a line.
qreal laidOutLineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral(" "), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    layout.endLayout();
    qreal h = line.height();
    // The line height leaves out negative leading, which pulls lines together. ceil rounds it
    // towards zero, so -1.4 takes off one pixel.
    if (line.leading() < 0)
        h += std::ceil(line.leading());
    return h;
}

} // namespace

// Fixes the multi-line editor's height to its content, between minLines and maxLines. An expanding
// field takes its height from the layout instead.
void TextField::fitPlainHeight()
{
    if (!m_plain || m_options.expands)
        return;
    QTextDocument* doc = m_plain->document();
    const int minLines = std::max(1, m_options.minLines.value_or(1));
    // A plain text layout reports its document height in lines, not pixels.
    int lines = std::max(1, static_cast<int>(std::ceil(doc->documentLayout()->documentSize().height())));
    // minLines wins over a smaller maxLines: with minimum 3, maximum 2 and five lines of text the
    // result is 3. With no minimum, a maximum of 4 and seven lines it is 4.
    if (m_options.maxLines)
        lines = std::min(lines, std::max(minLines, *m_options.maxLines));
    lines = std::max(lines, minLines);
    // The laid-out lines as they stand (a fallback font can make one taller), then rows of the
    // editor's own height for lines not laid out yet and for the minimum.
    const qreal one = laidOutLineHeight(m_plain->font());
    qreal height = 0;
    int counted = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid() && counted < lines; b = b.next()) {
        if (!b.isVisible())
            continue;
        const QTextLayout* tl = b.layout();
        if (!tl || tl->lineCount() == 0)
            continue;
        for (int i = 0; i < tl->lineCount() && counted < lines; ++i, ++counted) {
            const QTextLine line = tl->lineAt(i);
            height += line.height();
            if (line.leading() < 0)
                height += std::ceil(line.leading());
        }
    }
    // With three lines wanted, one laid out and a row height of 20, this adds 40.
    height += (lines - counted) * one;
    const int h = int(std::ceil(height)) + 2;
    // A new height can lay the document out again and bring documentSizeChanged back here. The
    // comparison ends that loop once the height settles.
    if (m_plain->minimumHeight() != h) {
        m_plain->setFixedHeight(h);
        // The decorator's hint and the field's own both follow the editor, so both layouts must be
        // told.
        if (m_decorator)
            m_decorator->updateGeometry();
        updateGeometry();
    }
}

void TextField::refreshDecorator()
{
    if (!m_decorator || !m_controllerAlive)
        return;
    const QSize before = m_decorator->sizeHint();
    m_decorator->setDecoration(effectiveDecoration());
    m_decorator->setBaseStyle(m_options.style);
    m_decorator->setTextAlign(m_options.textAlign);
    m_decorator->setTextAlignVertical(m_options.textAlignVertical);
    m_decorator->setFocused(editor() && editor()->hasFocus());
    m_decorator->setHovering(m_hovering);
    m_decorator->setEmpty(m_options.controller->text().isEmpty());
    // An error or counter line that comes or goes changes the field's height: the layout above
    // must hear of it, or it keeps the old height and the box is squeezed over the text, cutting
    // the descenders of a single line.
    if (m_decorator->sizeHint() != before)
        updateGeometry();
}

void TextField::setDecoration(std::optional<InputDecoration> decoration)
{
    const bool had = m_options.decoration.has_value();
    m_options.decoration = std::move(decoration);
    // The decorator is built around the editor, so gaining or losing a decoration means a rebuild.
    // A mere change keeps the editor with its focus and undo history, which matters because form
    // fields come here on each validation.
    if (had != m_options.decoration.has_value())
        buildEditor();
    else
        refreshDecorator();
    // The new decoration may carry another enabled state, which the editor must follow.
    applyEditorLook();
}

void TextField::setObscureText(bool obscure)
{
    if (m_options.obscureText == obscure)
        return;
    m_options.obscureText = obscure;
    const bool oneLine = m_options.maxLines && *m_options.maxLines == 1;
    // A rebuild is needed only when the kind of editor changes: a masked field that should now
    // wrap, or a multi-line one that is now masked. Otherwise applyEditorLook just switches the
    // echo mode.
    if ((m_line && !obscure && !oneLine) || (m_plain && obscure))
        buildEditor();
    else
        applyEditorLook();
}

void TextField::setMaxLines(std::optional<int> maxLines)
{
    if (m_options.maxLines == maxLines)
        return;
    m_options.maxLines = maxLines;
    // Masked text stays in the one-line editor, so a new maxLines only takes effect there once
    // obscureText is turned off.
    const bool oneLine = m_options.obscureText || (maxLines && *maxLines == 1);
    if ((m_line && !oneLine) || (m_plain && oneLine))
        buildEditor();
    else
        fitPlainHeight();
}

void TextField::setEnabledOption(std::optional<bool> enabled)
{
    m_options.enabled = enabled;
    applyEditorLook();
    refreshDecorator();
}

void TextField::setReadOnly(bool readOnly)
{
    m_options.readOnly = readOnly;
    applyEditorLook();
}

std::vector<QString> TextField::contextMenuItemIds() const
{
    const TextEditingValue& v = m_options.controller->value();
    SelectionMenuContext c;
    c.text = v.text;
    // A selection that is not valid is passed on as an empty one at 0.
    c.selectionStart = v.selection.isValid() ? v.selection.start() : 0;
    c.selectionEnd = v.selection.isValid() ? v.selection.end() : 0;
    c.readOnly = m_options.readOnly || !isFieldEnabled();
    c.obscured = m_options.obscureText;
    c.interactiveSelection = m_options.enableInteractiveSelection && isFieldEnabled();
    c.clipboardHasText = QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty();
    c.copyable = m_options.copyable;
    c.desktop = isDesktopPlatform(Theme::of(const_cast<TextField*>(this), false)->platform());
    std::vector<QString> out;
    for (auto t : selectionMenuItems(c))
        out.push_back(selectionMenuItemId(t));
    return out;
}

void TextField::showSelectionMenu(const QPoint& at)
{
    std::vector<SelectionMenuItemType> types;
    for (const QString& id : contextMenuItemIds()) {
        // Turns the ids back into types and keeps the order in which contextMenuItemIds lists
        // them.
        for (auto t : {SelectionMenuItemType::cut, SelectionMenuItemType::copy, SelectionMenuItemType::paste,
                       SelectionMenuItemType::selectAll, SelectionMenuItemType::select}) {
            if (selectionMenuItemId(t) == id)
                types.push_back(t);
        }
    }
    // The menu's callback can run after the field is gone, so it holds a guarded pointer and
    // checks it first.
    QPointer<TextField> self(this);
    auto run = [self](SelectionMenuItemType t) {
        if (!self)
            return;
        QWidget* e = self->editor();
        // The one-line and the multi-line editor have the same clipboard calls.
        auto edit = [&](auto action) {
            if (self->m_line)
                action(*self->m_line);
            else
                action(*self->m_plain);
        };
        switch (t) {
        case SelectionMenuItemType::cut:
            if (self->m_options.copyable)
                edit([](auto& editor) { editor.cut(); });
            break;
        case SelectionMenuItemType::copy:
            if (self->m_options.copyable)
                edit([](auto& editor) { editor.copy(); });
            break;
        case SelectionMenuItemType::paste:
            // Pasted text enters through the editor's own signals, so the formatters apply to it
            // as they do to typing.
            edit([](auto& editor) { editor.paste(); });
            break;
        // Both entries select everything. The selection is set on the controller, whose change
        // signal carries it to the editor.
        case SelectionMenuItemType::selectAll:
        case SelectionMenuItemType::select:
            self->m_options.controller->selectAll();
            break;
        }
        // The menu may have taken the focus, and the selection highlight is transparent without
        // it.
        if (e)
            e->setFocus(Qt::OtherFocusReason);
    };
    presentSelectionMenu(this, at, selectionMenuEntries(types, run));
}

void TextField::enterEvent(QEnterEvent* e)
{
    if (!m_hovering) {
        m_hovering = true;
        refreshDecorator();
    }
    KitWidget::enterEvent(e);
}

void TextField::leaveEvent(QEvent* e)
{
    if (m_hovering) {
        m_hovering = false;
        refreshDecorator();
    }
    KitWidget::leaveEvent(e);
}

void TextField::scopeChanged(const QByteArray& key)
{
    applyEditorLook();
    refreshDecorator();
    KitWidget::scopeChanged(key);
}

void TextField::resizeEvent(QResizeEvent*)
{
    if (m_decorator)
        m_decorator->setGeometry(rect());
    else if (QWidget* e = editor())
        e->setGeometry(rect());
}

QSize TextField::sizeHint() const
{
    if (m_decorator)
        return m_decorator->sizeHint();
    QWidget* e = editor();
    return e ? QSize(240, e->sizeHint().height()) : QSize(240, 24);
}

QSize TextField::minimumSizeHint() const
{
    if (m_decorator)
        return m_decorator->minimumSizeHint();
    QWidget* e = editor();
    // The minimum uses the preferred height, so a layout may narrow the field to 80 but not
    // squeeze its text.
    return e ? QSize(80, e->sizeHint().height()) : QSize(80, 24);
}

// Forms.

Form::Form(QWidget* host, AutovalidateMode mode) : QObject(host), m_mode(mode)
{
    // Form::of finds forms by this name.
    setObjectName(QStringLiteral("vantor_ui.Form"));
}

Form* Form::install(QWidget* host, AutovalidateMode mode)
{
    return new Form(host, mode);
}

// Walks up from the context itself to the nearest widget that has a form as a direct child.
// Looking at direct children only keeps a form installed deeper in another branch from being
// picked up.
Form* Form::of(QWidget* context)
{
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* f = w->findChild<Form*>(QStringLiteral("vantor_ui.Form"), Qt::FindDirectChildrenOnly))
            return f;
    }
    return nullptr;
}

bool Form::validate()
{
    bool ok = true;
    // Does not stop at the first failure, so every invalid field shows its error. Fields destroyed
    // since they joined are null and skipped. A field that is already listed does not append
    // itself while validating, which keeps this iteration intact.
    for (const auto& f : m_fields) {
        if (f && !f->validate())
            ok = false;
    }
    return ok;
}

namespace {
// onChanged is not copied: the constructor of TextFormField installs its own handler, which calls
// the caller's.
TextField::Options formFieldOptions(const TextFormField::FormOptions& o, TextEditingController* controller)
{
    TextField::Options t;
    t.controller = controller;
    t.decoration = o.decoration;
    t.keyboardType = o.keyboardType;
    t.textInputAction = o.textInputAction;
    t.textAlign = o.textAlign;
    t.autofocus = o.autofocus;
    t.obscureText = o.obscureText;
    t.autocorrect = o.autocorrect;
    t.enableSuggestions = o.enableSuggestions;
    t.maxLines = o.maxLines;
    t.minLines = o.minLines;
    t.inputFormatters = o.inputFormatters;
    t.enabled = o.decoration.enabled;
    t.autofillHints = o.autofillHints;
    t.onSubmitted = o.onFieldSubmitted;
    t.maxLength = o.maxLength;
    t.copyable = o.copyable;
    return t;
}

// Without a controller from the caller this returns a new one with no parent, which the
// constructor of TextFormField adopts. initialValue counts only in that case.
TextEditingController* formController(const TextFormField::FormOptions& o)
{
    if (o.controller)
        return o.controller;
    return new TextEditingController(o.initialValue.value_or(QString()));
}
} // namespace

TextFormField::TextFormField(FormOptions options, QWidget* parent)
    : TextField(formFieldOptions(options, formController(options)), parent),
      m_baseDecoration(options.decoration),
      m_validator(std::move(options.validator)),
      m_onChanged(std::move(options.onChanged)),
      m_mode(options.autovalidateMode)
{
    if (!options.controller) {
        m_ownController = controller();
        m_ownController->setParent(this);
    }
    // Set before the connection below, which compares against it to detect a change.
    m_formValue = controller()->text();
    // Edits made by code reach the form value too.
    connect(controller(), &TextEditingController::changed, this, [this] {
        // A user edit comes through here first, while the controller is being set, and then again
        // through the handler below. An edit by code comes only through here and does not count as
        // interaction.
        if (controller()->text() != m_formValue)
            didChange(controller()->text());
    });
    // The caller's onChanged runs after the form heard of the change.
    auto* self = this;
    setOnChanged([self](const QString& text) {
        // Set before didChange, so that in onUserInteraction mode the very first keystroke is
        // validated.
        self->m_interacted = true;
        self->didChange(text);
        if (self->m_onChanged)
            self->m_onChanged(text);
    });
    // Join the form above now, or once the field has been placed.
    auto join = [this] {
        if (Form* f = Form::of(this)) {
            auto& list = f->m_fields;
            // The join runs now and once more from the event loop, so a field already listed must
            // not be added twice.
            if (std::find(list.begin(), list.end(), QPointer<TextFormField>(this)) == list.end())
                list.push_back(this);
        }
    };
    join();
    QMetaObject::invokeMethod(this, join, Qt::QueuedConnection);
}

TextFormField::~TextFormField() = default;

// Inside a form the form's mode replaces the field's own, which counts only outside one.
AutovalidateMode TextFormField::effectiveMode()
{
    if (Form* f = Form::of(this))
        return f->mode();
    return m_mode;
}

void TextFormField::didChange(const QString& value)
{
    // Stored first, because validate reads m_formValue, and because the setText below sends the
    // change signal back to the constructor's handler, which then finds the values equal and
    // stops.
    m_formValue = value;
    const AutovalidateMode mode = effectiveMode();
    if (mode == AutovalidateMode::always || (mode == AutovalidateMode::onUserInteraction && m_interacted))
        validate();
    if (controller()->text() != value)
        controller()->setText(value);
}

bool TextFormField::validate()
{
    // Covers a field that was placed under its form only after both attempts to join.
    if (Form* f = Form::of(this)) {
        auto& list = f->m_fields;
        if (std::find(list.begin(), list.end(), QPointer<TextFormField>(this)) == list.end())
            list.push_back(this);
    }
    // A field without a validator passes. An error that is set counts as a failure even when its
    // text is empty.
    m_error = m_validator ? m_validator(m_formValue) : std::nullopt;
    showError();
    return !m_error;
}

void TextFormField::showError()
{
    // Starts from the base decoration each time, so an old error disappears once validation
    // passes, while an errorText the caller put in the base stays.
    InputDecoration d = m_baseDecoration;
    if (m_error)
        d.errorText = m_error;
    setDecoration(d);
}

void TextFormField::setBaseDecoration(InputDecoration decoration)
{
    m_baseDecoration = std::move(decoration);
    // Keeps the current validation error on display over the new decoration.
    showError();
}

} // namespace vantor_ui
