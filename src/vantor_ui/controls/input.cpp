/*
 * Builds two text fields on the kit's own: a secret one with a button that reveals the text, and a
 * search capsule with a clear button. In both the text lives in a controller and the trailing
 * buttons are made by builder functions inside the decoration, so the field can make them again
 * when the decoration changes. The secret field flips one flag and updates its button in place.
 * The search field listens to its controller and to how focus last moved, and replaces the
 * decoration when either changes what is shown.
 */
#include "vantor_ui/controls/input.h"

#include "vantor_ui/controls/button.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/runtime/assign.h"

#include <QHBoxLayout>

namespace vantor_ui {

// Secret field.

namespace {
// Copies from the arguments rather than moving, because the constructor still reads the decoration
// and the line count after the base is built. Revealing later changes only the obscuring and the
// number of lines; autocorrect, suggestions and copying stay off.
TextFormField::FormOptions secretOptions(SecretTextFormField::Args& a)
{
    TextFormField::FormOptions o;
    o.controller = a.controller;
    o.decoration = a.decoration;
    o.keyboardType = KeyboardType::visiblePassword;
    o.autofocus = a.autofocus;
    o.obscureText = true;
    o.maxLines = 1;
    o.minLines = 1;
    o.inputFormatters = limitedFormatters(a.inputFormatters, a.maxLength);
    o.textInputAction = a.textInputAction;
    o.onFieldSubmitted = a.onFieldSubmitted;
    o.validator = a.validator;
    o.autocorrect = false;
    o.enableSuggestions = false;
    o.copyable = false;
    return o;
}
} // namespace

SecretTextFormField::SecretTextFormField(Args args, QWidget* parent)
    : TextFormField(secretOptions(args), parent), m_revealedLines(args.maxLines)
{
    // Set in the body because the builder keeps a QPointer to this widget, whose QObject part must
    // exist first. It replaces the plain decoration given to the base.
    setBaseDecoration(decorationFor(args.decoration));
}

// Puts the reveal button in place of any suffix icon in base. The builder can run more than once:
// each run makes a new button from the current state, and m_reveal follows the latest. The
// QPointer makes a builder or a press that outlives the field do nothing.
InputDecoration SecretTextFormField::decorationFor(const InputDecoration& base)
{
    InputDecoration d = base;
    QPointer<SecretTextFormField> self(this);
    d.suffixIcon = [self]() -> QWidget* {
        if (!self)
            return nullptr;
        IconButton::Args a;
        a.glyph = self->m_obscured ? &Glyphs::eye() : &Glyphs::eyeOff();
        const auto labels = UiLocalizations::of(self);
        a.tooltip = self->m_obscured ? labels->showPassword() : labels->hidePassword();
        a.onPressed = [self] {
            if (self)
                self->setObscured(!self->m_obscured);
        };
        auto* b = new IconButton(std::move(a));
        self->m_reveal = b;
        return b;
    };
    return d;
}

// Updates the button in place, as the toggling press comes from that very button. Before the
// builder has run there is none to update.
void SecretTextFormField::refreshReveal()
{
    if (!m_reveal)
        return;
    m_reveal->setGlyph(m_obscured ? &Glyphs::eye() : &Glyphs::eyeOff());
    const auto labels = UiLocalizations::of(this);
    m_reveal->setTooltip(m_obscured ? labels->showPassword() : labels->hidePassword());
}

// The flag changes before the setters run, so a builder called during them already sees the new
// state.
void SecretTextFormField::setObscured(bool obscured)
{
    if (!assignIfChanged(m_obscured, obscured))
        return;
    // Text and selection live in the controller, so a rebuilt editor shows them unchanged.
    setObscureText(obscured);
    // Hidden text is held to one line; revealed text gets back the line count from the arguments.
    setMaxLines(obscured ? std::optional<int>(1) : m_revealedLines);
    refreshReveal();
}

// Search field.

// The trailing part: the caller's trailing element, then the clear button or a small gap.
class SearchSuffix final : public QWidget {
public:
    // The gap and the clear slot take turns, but both start out shown: call setEmpty right after
    // construction. The layout makes the trailing element a child of this widget, so it would be
    // deleted with it unless taken out first.
    SearchSuffix(QWidget* trailing, std::function<void()> onClear) : m_trailing(trailing)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (m_trailing)
            row->addWidget(m_trailing, 0, Qt::AlignVCenter);
        m_gap = new QWidget(this);
        m_gap->setFixedWidth(8);
        row->addWidget(m_gap);
        m_slot = new QWidget(this);
        m_slot->setFixedWidth(49);
        auto* slotRow = new QHBoxLayout(m_slot);
        slotRow->setContentsMargins(0, 0, 0, 0);
        IconButton::Args a;
        a.glyph = &Glyphs::cross();
        a.iconSize = 24;
        a.tooltip = UiLocalizations::of(this)->clearSearch();
        a.onPressed = std::move(onClear);
        m_clear = new IconButton(std::move(a), m_slot);
        slotRow->addWidget(m_clear, 0, Qt::AlignCenter);
        row->addWidget(m_slot);
    }
    void setEmpty(bool empty)
    {
        m_gap->setVisible(empty);
        m_slot->setVisible(!empty);
        updateGeometry();
    }
    // isHidden reads the slot's own flag, so the answer holds even while the window is not shown.
    [[nodiscard]] bool clearShown() const { return !m_slot->isHidden(); }
    [[nodiscard]] IconButton* clearButton() const { return m_clear; }
    // Hands the trailing element back without a parent, so that it outlives this widget. The
    // caller must give it a new parent or delete it; a second call returns null.
    QWidget* takeTrailing()
    {
        QWidget* t = m_trailing;
        if (t)
            t->setParent(nullptr);
        m_trailing = nullptr;
        return t;
    }

private:
    QWidget* m_trailing;
    QWidget* m_gap;
    QWidget* m_slot;
    IconButton* m_clear;
};

namespace {
// The leading glyph at 20 with 12 before it.
class SearchLeading final : public QWidget {
public:
    explicit SearchLeading(const Glyph& glyph)
    {
        auto* icon = new GlyphIcon(glyph, this);
        icon->setIconSize(20);
        icon->setGeometry(12, 0, 20, 20);
        m_icon = icon;
    }
    // 12 before the glyph, 20 for it and 9 after; the prefix constraints in
    // SearchField::decoration fix the same 41.
    QSize sizeHint() const override { return QSize(41, 20); }

protected:
    void resizeEvent(QResizeEvent*) override { m_icon->setGeometry(12, (height() - 20) / 2, 20, 20); }

private:
    QWidget* m_icon;
};
} // namespace

SearchField::SearchField(Args args, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    Q_ASSERT(m_args.controller);
    // Where assertions are compiled out, a missing controller is replaced by one this widget owns.
    // This must precede decoration(), which reads the controller's text.
    if (!m_args.controller)
        m_args.controller = new TextEditingController(QString(), this);
    TextField::Options o;
    o.controller = m_args.controller;
    o.textInputAction = TextInputAction::search;
    o.textAlignVertical = Qt::AlignVCenter;
    o.autofocus = m_args.autofocus;
    o.maxLines = 1;
    o.inputFormatters = {lengthLimitingFormatter(kMaxLength)};
    o.onChanged = m_args.onChanged;
    auto submitted = m_args.onSubmitted;
    o.onSubmitted = [submitted](const QString&) {
        if (submitted)
            submitted();
    };
    o.autofillHints = QStringList();
    o.decoration = decoration();
    m_field = new TextField(std::move(o), this);
    setFocusProxy(m_field);
    // From here on refresh may touch m_field; until then it returns at once.
    m_built = true;
    m_listening = {connect(m_args.controller, &TextEditingController::changed, this, [this] { refresh(); }),
                   connect(&FocusMovedByKey::instance(), &FocusMovedByKey::changed, this, [this] { refresh(); })};
    refresh();
}

SearchField::~SearchField()
{
    // The widget part clears the focus after this body, and the field that loses it writes its
    // text to the controller on the way: this half-gone field must not hear of that.
    // By handle: the controller may already be gone (its owner keeps it beside this widget).
    for (const auto& c : m_listening)
        disconnect(c);
    // This widget owns the trailing element, whether or not a suffix ever held it. It is taken out
    // of the suffix first and then deleted through m_args.
    if (m_suffix)
        m_suffix->takeTrailing();
    delete m_args.trailing;
}

// Describes the capsule for the current text and focus state, and records both so that refresh can
// tell when the result is out of date. With no text and no trailing element there is no suffix,
// and 12 of padding on the right stands in for it.
InputDecoration SearchField::decoration()
{
    const ColorScheme s = scheme();
    const bool empty = m_args.controller->text().isEmpty();
    const bool ring = FocusMovedByKey::instance().moved();
    m_lastEmpty = empty;
    m_lastRing = ring;
    const double h = m_args.height.value_or(44.0);
    const InputBorder capsule = InputBorder::app(BorderSide::none(), 1000);
    InputDecoration d;
    d.constraints = BoxConstraints{0, std::numeric_limits<double>::infinity(), h, h};
    d.hintText = m_args.hintText.value_or(UiLocalizations::of(this)->search());
    d.border = capsule;
    d.enabledBorder = capsule;
    // A ring appears only when focus was moved by key; otherwise the focused field looks like the
    // unfocused one.
    d.focusedBorder = ring ? capsule.copyWith(focusRingSide(s)) : capsule;
    d.filled = false;
    const Glyph* glyph = m_args.glyph ? m_args.glyph : &Glyphs::search();
    d.prefixIcon = [glyph]() -> QWidget* { return new SearchLeading(*glyph); };
    d.prefixIconConstraints = BoxConstraints{41, 41, 0, std::numeric_limits<double>::infinity()};
    if (!(empty && !m_args.trailing)) {
        QPointer<SearchField> self(this);
        d.suffixIcon = [self]() -> QWidget* {
            if (!self)
                return nullptr;
            // The old suffix gives up the trailing element before the new one takes it, so the
            // same widget moves from one suffix to the next and is not deleted with the old one.
            QWidget* trailing = self->m_suffix ? self->m_suffix->takeTrailing() : self->m_args.trailing;
            auto* suffix = new SearchSuffix(trailing, [self] {
                if (self)
                    self->clear();
            });
            suffix->setEmpty(self->m_args.controller->text().isEmpty());
            self->m_suffix = suffix;
            return suffix;
        };
        d.suffixIconConstraints = BoxConstraints{};
    }
    d.contentPadding = QMarginsF(0, 0, empty && !m_args.trailing ? 12 : 0, 0);
    return d;
}

void SearchField::refresh()
{
    if (!m_built)
        return;
    const bool empty = m_args.controller->text().isEmpty();
    const bool ring = FocusMovedByKey::instance().moved();
    if (m_suffix)
        m_suffix->setEmpty(empty);
    // While a suffix stands, typing a second letter changes neither flag, and the decoration is
    // left alone. Without a suffix each refresh sets it again.
    if (empty != m_lastEmpty || ring != m_lastRing || !m_suffix)
        m_field->setDecoration(decoration());
}

bool SearchField::clearShown() const
{
    return m_suffix && m_suffix->clearShown() && !m_args.controller->text().isEmpty();
}

// The controller is emptied first, so a callback that reads it already finds no text.
void SearchField::clear()
{
    m_args.controller->clear();
    if (m_args.onChanged)
        m_args.onChanged(QString());
}

QSize SearchField::sizeHint() const
{
    // The default of 44 must agree with the one in decoration(), which fixes the field's height.
    return QSize(320, int(m_args.height.value_or(44.0)));
}

void SearchField::resizeEvent(QResizeEvent*)
{
    m_field->setGeometry(rect());
}

} // namespace vantor_ui
