/*
 * Builds the two text fields meant for a form row's control slot. FormRowTextField maps its
 * arguments onto one bare TextFormField and holds no value itself; reads go to that field's
 * controller. FormRowSecretTextField wraps a FormRowTextField and puts an eye button at its end;
 * refresh() carries its one flag, m_obscured, to the field and the button together. Both set their
 * children's geometry by hand in resizeEvent() and derive their size hints from them. Focus given
 * to either is handed on by focus proxies to the inner field.
 */
#include "ui/forms/form_row_text_field.h"

#include "l10n/app_localizations.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/glyphs/glyphs.h"

#include <QPointer>

namespace kolven::ui {

namespace {
constexpr int kToggleSize = 32;
constexpr double kToggleGlyph = 20;
} // namespace

FormRowTextField::FormRowTextField(Args args, QWidget* parent)
    : KitWidget(parent)
{
    setObjectName(QStringLiteral("FormRowTextField"));
    // FormRow looks for the expand flag in this policy: with it the field gets all the free width,
    // without it only the width of its size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    vantor_ui::TextFormField::FormOptions o;
    o.controller = args.controller;
    if (!args.controller)
        o.initialValue = args.initialValue;
    // Each of these states has a border of its own, so clearing the plain one alone would not
    // cover a focused, disabled or failing field.
    o.decoration.border = vantor_ui::InputBorder::noBorder();
    o.decoration.enabledBorder = vantor_ui::InputBorder::noBorder();
    o.decoration.focusedBorder = vantor_ui::InputBorder::noBorder();
    o.decoration.disabledBorder = vantor_ui::InputBorder::noBorder();
    o.decoration.errorBorder = vantor_ui::InputBorder::noBorder();
    o.decoration.focusedErrorBorder = vantor_ui::InputBorder::noBorder();
    o.decoration.contentPadding = QMarginsF(0, 0, 0, 0);
    o.decoration.isDense = false;
    o.decoration.isCollapsed = true;
    // The row is the field's surface: no fill of its own.
    o.decoration.filled = false;
    o.decoration.enabled = true;
    if (args.hint) {
        o.decoration.hintText = *args.hint;
        o.decoration.hintMaxLines = 1;
    }
    o.keyboardType = args.keyboardType;
    o.textInputAction = args.textInputAction;
    o.inputFormatters = std::move(args.inputFormatters);
    o.obscureText = args.obscureText;
    o.autofocus = args.autofocus;
    o.autocorrect = args.autocorrect;
    o.enableSuggestions = args.enableSuggestions;
    o.onChanged = std::move(args.onChanged);
    o.onFieldSubmitted = std::move(args.onFieldSubmitted);
    o.textAlign = Qt::AlignRight;
    o.copyable = args.copyable;
    m_field = new vantor_ui::TextFormField(std::move(o), this);
    setFocusProxy(m_field);
}

vantor_ui::TextEditingController* FormRowTextField::controller() const
{
    return m_field->controller();
}

// Asks the field's controller, whether the caller supplied one or only an initial value, so the
// answer is the present text and not what was passed in.
QString FormRowTextField::text() const
{
    return m_field->controller()->text();
}

void FormRowTextField::setObscureText(bool obscure)
{
    m_field->setObscureText(obscure);
}

QSize FormRowTextField::sizeHint() const
{
    return m_field->sizeHint();
}

// Width 0 lets a narrow row shrink the field instead of being forced wider by it; only the height
// is a real floor.
QSize FormRowTextField::minimumSizeHint() const
{
    return {0, m_field->minimumSizeHint().height()};
}

void FormRowTextField::resizeEvent(QResizeEvent*)
{
    // Text aligned to the end reads closer to the row's edge. The line edit keeps 2 pixels of its
    // own at the end, where its caret stands: shifted by the whole 3 pixels that column fell
    // outside the row and the caret was never seen while typing.
    const int shift = int(kEndShift) - 1;
    // The field is moved, not narrowed: at width 152 it spans 2 to 154, or -2 to 150 right to
    // left. Qt clips the part that lies outside this widget.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_field->setGeometry(rtl ? -shift : shift, 0, width(), height());
}

FormRowSecretTextField::FormRowSecretTextField(Args args, QWidget* parent)
    : KitWidget(parent)
{
    setObjectName(QStringLiteral("FormRowSecretTextField"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The flags fixed here are not open to callers. obscureText starts out equal to m_obscured;
    // after that refresh() keeps the two in step.
    m_field = new FormRowTextField({.controller = args.controller,
                                    .hint = std::move(args.hint),
                                    .textInputAction = args.textInputAction,
                                    .inputFormatters = std::move(args.inputFormatters),
                                    .obscureText = true,
                                    .autofocus = false,
                                    .autocorrect = false,
                                    .enableSuggestions = false,
                                    .onChanged = std::move(args.onChanged),
                                    .onFieldSubmitted = std::move(args.onFieldSubmitted),
                                    .copyable = false},
                                   this);
    // The button's callback holds a guarded pointer, so a call that comes after this widget is
    // gone does nothing.
    QPointer<FormRowSecretTextField> self(this);
    m_toggle = new vantor_ui::IconButton({.glyph = &vantor_ui::Glyphs::eye(),
                                          .onPressed = [self] { if (self) self->toggleObscured(); },
                                          .tooltip = l10n::currentAppLocalizations().showPassword(),
                                          .iconSize = kToggleGlyph,
                                          .padding = QMarginsF(0, 0, 0, 0)},
                                         this);
    setFocusProxy(m_field);
    // Has to follow the creation of both children, which it uses unchecked. It also gives the
    // button its first accessible name.
    refresh();
}

void FormRowSecretTextField::toggleObscured()
{
    m_obscured = !m_obscured;
    refresh();
}

// The button tells what a press will do, not the present state: hidden text goes with the plain
// eye and "show", visible text with the crossed-out eye and "hide".
void FormRowSecretTextField::refresh()
{
    const auto l10n = l10n::currentAppLocalizations();
    m_field->setObscureText(m_obscured);
    m_toggle->setGlyph(m_obscured ? &vantor_ui::Glyphs::eye() : &vantor_ui::Glyphs::eyeOff());
    const QString tip = m_obscured ? l10n.showPassword() : l10n.hidePassword();
    m_toggle->setTooltip(tip);
    m_toggle->setAccessibleName(tip);
}

// A field hint of 120 by 24 becomes 152 by 32: the button adds its width and sets the least
// height.
QSize FormRowSecretTextField::sizeHint() const
{
    const QSize f = m_field->sizeHint();
    return {f.width() + kToggleSize, std::max(f.height(), kToggleSize)};
}

// The field may shrink to nothing but the button may not, so the least width is the button's
// alone.
QSize FormRowSecretTextField::minimumSizeHint() const
{
    return {kToggleSize, std::max(m_field->minimumSizeHint().height(), kToggleSize)};
}

// The field gets at most its hinted height, and both children are centred. At 152 by 48 with a
// hint 24 high, the field is 120 by 24 at (0, 12) and the button stands at (120, 8); right to left
// the button is at x 0 and the field at 32. Below a width of 32 the field's width stops at 0.
void FormRowSecretTextField::resizeEvent(QResizeEvent*)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int fieldWidth = std::max(0, width() - kToggleSize);
    const int fh = std::min(height(), m_field->sizeHint().height());
    m_field->setGeometry(rtl ? kToggleSize : 0, (height() - fh) / 2, fieldWidth, fh);
    m_toggle->setGeometry(rtl ? 0 : fieldWidth, (height() - kToggleSize) / 2, kToggleSize, kToggleSize);
}

} // namespace kolven::ui
