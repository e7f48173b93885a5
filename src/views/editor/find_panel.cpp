/*
 * Draws the find and replace bar and keeps it in step with a FindController, which holds the real
 * state. Buttons and fields only call into the controller; its change signal then runs sync(),
 * which copies text, counter, toggles and enabled actions back into the widgets and lays them out
 * again. The layout is a two-column table when wide and stacked rows when narrow, and
 * layoutHeight() and place() have to agree on which rows exist. A key filter on the child widgets
 * handles Escape and Shift+Enter.
 */
#include "views/editor/find_panel.h"

#include "edrovin/find_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/measure.h"
#include "views/editor/editor_glyphs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace kolven::views::editor {

namespace {

// layoutHeight() adds up the same paddings, gaps and row height that place() steps through, so
// both follow a change made here.
constexpr int kPadH = 16;
constexpr int kPadV = 8;
constexpr int kGap = 8;
constexpr int kFieldHeight = 44;
// Matches what toggle() builds: an 18 pixel icon with 5 pixels of padding on each side, 18 + 5 + 5
// = 28.
constexpr double kToggleSize = 28;

// The button starts unselected and does not flip itself here; its action changes the controller,
// and sync() sets the selected state from there.
vantor_ui::IconButton* toggle(const vantor_ui::Glyph& glyph, const QString& label, std::function<void()> action)
{
    return new vantor_ui::IconButton({.glyph = &glyph,
                                      .onPressed = std::move(action),
                                      .isSelected = false,
                                      .tooltip = label,
                                      .iconSize = 18,
                                      .padding = QMarginsF(5, 5, 5, 5)});
}

} // namespace

// The find controller must outlive the panel, because the callbacks keep a raw pointer to it. Both
// fields start with its current texts, so a panel made during a running find shows the right
// content.
FindPanel::FindPanel(edrovin::FindController& find, bool readOnly, QWidget* parent)
    : KitWidget(parent), m_find(find), m_readOnly(readOnly),
      m_queryText(new vantor_ui::TextEditingController(find.query(), this)),
      m_replaceText(new vantor_ui::TextEditingController(find.replacement, this))
{
    setObjectName(QStringLiteral("FindPanel"));
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    edrovin::FindController* f = &m_find;

    // The query's trailing row: the counter, Match case and Regex.
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_counter = new vantor_ui::TextLabel(QString());
    m_counter->setRole(vantor_ui::AppTextStyle::subheadline);
    vantor_ui::TextStyle counterStyle;
    // Tabular figures give the digits equal widths, so the counter does not shift as the numbers
    // change.
    counterStyle.fontFeatures = QStringList{QStringLiteral("tnum")};
    m_counter->setStyle(counterStyle);
    row->addWidget(m_counter);
    row->addSpacing(2);
    m_matchCase = toggle(matchCaseGlyph(), t.matchCase(), [f] { f->toggleCaseSensitive(); });
    m_regex = toggle(regexGlyph(), t.regex(), [f] { f->toggleRegex(); });
    m_matchCase->setFixedSize(int(kToggleSize), int(kToggleSize));
    m_regex->setFixedSize(int(kToggleSize), int(kToggleSize));
    row->addWidget(m_matchCase);
    row->addWidget(m_regex);

    // Submit callbacks check this pointer, since the controller calls they make may run other
    // listeners before control returns to the panel.
    QPointer<FindPanel> self(this);
    m_query = new vantor_ui::SearchField({.onChanged = [f](const QString& text) { f->setQuery(text); },
                                          .controller = m_queryText,
                                          .height = kFieldHeight,
                                          .glyph = &vantor_ui::Glyphs::search(),
                                          .hintText = t.search(),
                                          .onSubmitted =
                                              [self, f] {
                                                  // Enter steps to the next match and takes the focus
                                                  // back to the query, so pressing it again steps
                                                  // further. Shift+Enter does not get here, as
                                                  // eventFilter() consumes it.
                                                  f->next();
                                                  if (self)
                                                      self->focusQuery();
                                              },
                                          .trailing = trailing},
                                         this);
    m_query->setObjectName(QStringLiteral("FindQuery"));

    m_previous = new vantor_ui::IconButton(
        {.glyph = &chevronUpGlyph(), .onPressed = [f] { f->previous(); }, .tooltip = t.previousMatch()});
    m_next = new vantor_ui::IconButton(
        {.glyph = &vantor_ui::Glyphs::chevronDown(), .onPressed = [f] { f->next(); }, .tooltip = t.nextMatch()});
    m_stepGroup = new vantor_ui::TonalButtonGroup(vantor_ui::TonalButtonSize::bar, {m_previous, m_next}, this);
    // In a read-only panel the replace widgets are not created, which is why the rest of the class
    // tests these pointers for null before using them.
    if (!m_readOnly) {
        m_replaceMode = new vantor_ui::IconButton({.glyph = &replaceGlyph(),
                                                   .onPressed = [f] { f->toggleReplaceMode(); },
                                                   .isSelected = false,
                                                   .tooltip = t.replace()},
                                                  this);
        m_replace = new vantor_ui::SearchField(
            {.onChanged = [f](const QString& text) { f->replacement = text; },
             .controller = m_replaceText,
             .height = kFieldHeight,
             .glyph = &replaceGlyph(),
             .hintText = t.replace(),
             .onSubmitted = [self] { if (self) self->submitReplace(); }},
            this);
        m_replace->setObjectName(QStringLiteral("FindReplacement"));
        m_replaceOne = new vantor_ui::FilledButton({.label = t.replace(), .onPressed = [f] { f->replace(); }});
        m_replaceAll = new vantor_ui::FilledButton(
            {.label = t.replaceAll(), .onPressed = [f] { (void)f->replaceAll(); }});
        // One bar-sized pill: two separate stock pills left a narrow replacement no room for its text.
        m_replaceGroup =
            new vantor_ui::TonalButtonGroup(vantor_ui::TonalButtonSize::bar, {m_replaceOne, m_replaceAll}, this);
    }
    m_close = new vantor_ui::IconButton(
        {.glyph = &vantor_ui::Glyphs::cross(), .onPressed = [f] { f->hide(); }, .tooltip = t.close()}, this);

    // m_replace is null in a read-only panel, and a SearchField may have no inner field.
    for (vantor_ui::SearchField* field : {m_query, m_replace})
        if (field && field->field())
            field->field()->installEventFilter(this);
    // The hints go when text is typed: the fields keep their names for a reader of the screen.
    if (m_query->field())
        m_query->field()->setAccessibleName(t.search());
    if (m_replace && m_replace->field())
        m_replace->field()->setAccessibleName(t.replace());
    // Covers the buttons as well, so Escape and Shift+Enter work wherever the focus is in the
    // panel. Widgets added after this loop would not be covered. Installing the filter again on
    // the fields does not make it run twice, since Qt just moves an existing filter to the front.
    for (QObject* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // Connecting does not replay the current state, so the first sync() is called by hand.
    connect(&m_find, &edrovin::ChangeNotifier::changed, this, [this] { sync(); });
    sync();
}

FindPanel::~FindPanel() = default;

// Bound to Enter in the replacement field. Without a match it does nothing; otherwise it puts the
// focus back in that field after the replacement, so that repeated Enter works through the
// matches.
void FindPanel::submitReplace()
{
    if (m_find.matchCount() == 0)
        return;
    m_find.replace();
    if (m_replace && m_replace->field())
        m_replace->field()->setFocus(Qt::OtherFocusReason);
}

// Selects the whole query too, so typing replaces the old search.
void FindPanel::focusQuery()
{
    if (!m_query->field())
        return;
    m_query->field()->setFocus(Qt::ShortcutFocusReason);
    m_queryText->selectAll();
}

// An empty query gives an empty string, which sync() uses to hide the label, while a query without
// matches gives the localized word for none. The index counts from zero: index 2 of 7 matches
// reads "3/7". A negative index, with no current match, is raised to 0 and reads "1/7".
QString FindPanel::counterText() const
{
    if (m_find.query().isEmpty())
        return QString();
    const std::size_t count = m_find.matchCount();
    if (count == 0)
        return l10n::currentAppLocalizations().none();
    return QStringLiteral("%1/%2").arg(std::max(0, m_find.currentMatchIndex()) + 1).arg(count);
}

// Both conditions are needed: the controller could be in replace mode while this panel, being
// read-only, has no replace widgets.
bool FindPanel::replaceRowShown() const
{
    return !m_readOnly && m_find.isReplaceMode();
}

bool FindPanel::usesTable() const
{
    return tableAt(width());
}

// The threshold grows with the text scale: at a scale of 1.5 the panel must be half as wide again
// before it uses the table. The width is a parameter so that sizeHint() can ask about a width the
// panel does not have yet. The const_cast is there because the scope lookup takes a non-const
// widget.
bool FindPanel::tableAt(int w) const
{
    return w >= kTableWidth * vantor_ui::MeasureScope::of(const_cast<FindPanel*>(this), false)->textScale();
}

// Applies to the stacked layout only. With a width of 400 and a button group 180 wide, the field
// beside it would get 400 - 32 - 180 - 8 = 180; if that is under the scaled minimum, the buttons
// take a row of their own.
bool FindPanel::buttonsBelow(int w) const
{
    if (!m_replaceGroup || tableAt(w))
        return false;
    const int beside = w - 2 * kPadH - m_replaceGroup->sizeHint().width() - kGap;
    return beside < kReplaceMinWidth * vantor_ui::MeasureScope::of(const_cast<FindPanel*>(this), false)->textScale();
}

void FindPanel::sync()
{
    // Writing to the fields below can lead back here through their onChanged and the controller.
    // The flag makes such a nested call return at once.
    if (m_syncing)
        return;
    // A field is written only when its text differs. While the user types, the controller already
    // holds the same text, so the field being edited is left alone.
    m_syncing = true;
    // The query may change from the controller (a find started with the selection).
    if (m_queryText->text() != m_find.query())
        m_queryText->setText(m_find.query());
    if (m_replace && m_replaceText->text() != m_find.replacement)
        m_replaceText->setText(m_find.replacement);
    const QString counter = counterText();
    m_counter->setText(counter);
    m_counter->setVisible(!counter.isEmpty());
    m_matchCase->setIsSelected(m_find.caseSensitive());
    m_regex->setIsSelected(m_find.isRegex());
    // The kit shows a control without an action as disabled.
    const bool any = m_find.matchCount() > 0;
    // Actions are swapped only when the matches go from none to some or back, not on each change.
    // previous, next and both replace buttons share this one condition.
    if (any != m_matchActions) {
        m_matchActions = any;
        edrovin::FindController* f = &m_find;
        m_previous->setOnPressed(any ? std::function<void()>([f] { f->previous(); }) : nullptr);
        m_next->setOnPressed(any ? std::function<void()>([f] { f->next(); }) : nullptr);
        if (m_replaceOne) {
            m_replaceOne->setOnPressed(any ? std::function<void()>([f] { f->replace(); }) : nullptr);
            m_replaceAll->setOnPressed(any ? std::function<void()>([f] { (void)f->replaceAll(); }) : nullptr);
        }
    }
    if (m_replaceMode)
        m_replaceMode->setIsSelected(m_find.isReplaceMode());
    // Compares with the last seen state, because the controller's signal says only that something
    // changed. Focus is moved just on the change itself, so further changes while the panel is
    // open do not pull it back to the query.
    const bool active = m_find.isActive();
    const bool opened = active && !m_wasActive;
    const bool closed = !active && m_wasActive;
    m_wasActive = active;
    // Closing find hands the keys back to the text.
    if (closed && isAncestorOf(QApplication::focusWidget()))
        if (auto* editor = qobject_cast<edrovin::Edrovin*>(parentWidget()); editor && editor->codeField())
            editor->codeField()->setFocus(Qt::OtherFocusReason);
    // Released before the layout and the focus change, so a controller change they cause gets a
    // full sync() of its own.
    m_syncing = false;
    // Replace mode may have added or removed a row: place() arranges the children for the current
    // size, and updateGeometry() tells the parent that the preferred height may differ.
    place();
    updateGeometry();
    if (opened)
        focusQuery();
}

bool FindPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true stops the key here, so the focused field or button does not act on it as
        // well.
        if (key->key() == Qt::Key_Escape) {
            m_find.hide();
            return true;
        }
        // Consuming the key also keeps the field from submitting, which would step forward with
        // next() right after previous() stepped back. Plain Enter passes through to the field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ShiftModifier)) {
            m_find.previous();
            return true;
        }
    }
    return KitWidget::eventFilter(watched, event);
}

int FindPanel::layoutHeight(int w) const
{
    const bool replace = replaceRowShown();
    // One row is 8 + 44 + 8 = 60, and each further row adds 8 + 44 = 52. The table is 60 high, or
    // 112 with the replace row. Stacked it is 112, then 164 with the replace row and 216 when the
    // buttons go below it.
    int h = 2 * kPadV + kFieldHeight;
    if (tableAt(w))
        h += replace ? kGap + kFieldHeight : 0;
    else
        h += kGap + kFieldHeight + (replace ? kGap + kFieldHeight + (buttonsBelow(w) ? kGap + kFieldHeight : 0) : 0);
    return h;
}

QSize FindPanel::sizeHint() const
{
    // The editor asks before it gives the panel its width: the panel spans the editor.
    const int w = parentWidget() && parentWidget()->width() > 0 ? parentWidget()->width() : (width() > 0 ? width() : 480);
    return {w, layoutHeight(w)};
}

void FindPanel::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    place();
}

void FindPanel::place()
{
    const int w = width();
    const bool table = usesTable();
    const bool replace = replaceRowShown();
    const int inner = std::max(0, w - 2 * kPadH);
    const int stepW = m_stepGroup->sizeHint().width();
    const int iconW = m_close->sizeHint().width();
    const int modeW = m_replaceMode ? m_replaceMode->sizeHint().width() : 0;
    // The bar row's width: the steps, the replace toggle, then Close.
    const int barMin = stepW + (m_replaceMode ? kGap + modeW : 0) + kGap + iconW;
    // Without a group this is an invalid QSize whose width is -1, so the max for the second column
    // below falls to the bar's width.
    const QSize buttons = m_replaceGroup ? m_replaceGroup->sizeHint() : QSize();
    const int buttonsW = buttons.width();

    // Steps and toggle run from the left edge, and Close is set against the right edge, so spare
    // width opens between them. Each control is centred in the row by its own height: one 36 high
    // sits 4 pixels down.
    auto placeBar = [&](int x, int y, int width) {
        const int cy = y + (kFieldHeight - m_stepGroup->sizeHint().height()) / 2;
        m_stepGroup->setGeometry(x, cy, stepW, m_stepGroup->sizeHint().height());
        int cx = x + stepW;
        if (m_replaceMode) {
            cx += kGap;
            const QSize s = m_replaceMode->sizeHint();
            m_replaceMode->setGeometry(cx, y + (kFieldHeight - s.height()) / 2, s.width(), s.height());
        }
        const QSize c = m_close->sizeHint();
        m_close->setGeometry(x + width - c.width(), y + (kFieldHeight - c.height()) / 2, c.width(), c.height());
    };
    // Anchored by the right edge, so the group lines up with Close above it.
    auto placeButtons = [&](int right, int y) {
        if (m_replaceGroup)
            m_replaceGroup->setGeometry(right - buttonsW, y + (kFieldHeight - buttons.height()) / 2, buttonsW,
                                        buttons.height());
    };

    int y = kPadV;
    if (table) {
        // Both rows share this column, so it takes the wider of the bar and the buttons. At a
        // width of 900, inner is 868; with a bar of 192 and buttons of 220 the query gets 868 -
        // 220 - 8 = 640, and the bar runs from 664 to 884, the right padding edge.
        const int second = std::max(barMin, buttonsW);
        const int first = std::max(0, inner - second - kGap);
        m_query->setGeometry(kPadH, y, first, kFieldHeight);
        placeBar(kPadH + first + kGap, y, second);
        y += kFieldHeight + kGap;
        if (m_replace) {
            // The replacement field gets its geometry even while hidden, so only its visibility
            // depends on the mode.
            m_replace->setVisible(replace);
            m_replace->setGeometry(kPadH, y, first, kFieldHeight);
            placeButtons(kPadH + inner, y);
        }
    } else {
        m_query->setGeometry(kPadH, y, inner, kFieldHeight);
        y += kFieldHeight + kGap;
        placeBar(kPadH, y, inner);
        y += kFieldHeight + kGap;
        if (m_replace) {
            m_replace->setVisible(replace);
            // Takes the same test as layoutHeight(), so the extra row used here is one the
            // preferred height has counted.
            if (buttonsBelow(w)) {
                m_replace->setGeometry(kPadH, y, inner, kFieldHeight);
                placeButtons(kPadH + inner, y + kFieldHeight + kGap);
            } else {
                m_replace->setGeometry(kPadH, y, std::max(0, inner - buttonsW - kGap), kFieldHeight);
                placeButtons(kPadH + inner, y);
            }
        }
    }
    if (m_replaceGroup)
        m_replaceGroup->setVisible(replace);
}

void FindPanel::paintEvent(QPaintEvent*)
{
    const vantor_ui::ColorScheme scheme = vantor_ui::BuildContextExtension::colorScheme(this);
    QPainter p(this);
    p.fillRect(rect(), scheme.surface.toQColor());
    // A one pixel line along the bottom edge, drawn over the fill, sets the panel off from the
    // text below.
    p.fillRect(QRect(0, height() - 1, width(), 1), scheme.outlineVariant.toQColor());
}

} // namespace kolven::views::editor
