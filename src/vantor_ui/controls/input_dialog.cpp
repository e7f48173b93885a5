/*
 * Builds a form with a single text field inside an alert card and turns the card's two actions
 * into the result of a route. The constructor does the wiring: the controller holds the text, the
 * field's submit key and the submit action both lead to submit(), and each text change relabels
 * the second action. Accepting, resetting and cancelling meet in pop(), which hands the result to
 * the navigator. The reset check and the submitted result both read the text from the controller.
 */
#include "vantor_ui/controls/input_dialog.h"

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/input_decoration.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace vantor_ui {

// m_args is declared before m_controller, so it already holds the moved arguments when the
// controller takes its initial text. Keep that member order, and read m_args rather than args in
// the body.
InputDialog::InputDialog(Args args, QWidget* parent)
    : KitWidget(parent), m_args(std::move(args)), m_controller(new TextEditingController(m_args.value, this))
{
    setObjectName(QStringLiteral("InputDialog"));
    if (m_args.selectAll)
        m_controller->setSelection({0, static_cast<int>(m_args.value.size())});

    InputDecoration decoration;
    decoration.hintText = m_args.hintText ? m_args.hintText : m_args.labelText;
    decoration.suffixText = m_args.suffixText;
    decoration.enabled = true;

    // The callbacks hold a guarded pointer that turns null once the dialog is destroyed, so a late
    // call does nothing.
    QPointer<InputDialog> self(this);
    auto onSubmitted = [self](const QString&) {
        if (self)
            self->submit();
    };

    m_form = new QWidget();
    m_form->setObjectName(QStringLiteral("InputDialogForm"));
    // submit() looks this form up again from the field, so both field variants are created as
    // children of m_form.
    Form::install(m_form, m_args.autovalidateMode);
    if (m_args.obscureText) {
        // A revealed key grows to the lines it needs.
        m_field = new SecretTextFormField({.controller = m_controller,
                                           .decoration = decoration,
                                           .maxLines = std::nullopt,
                                           .maxLength = m_args.maxLength,
                                           .inputFormatters = m_args.inputFormatters,
                                           .onFieldSubmitted = onSubmitted,
                                           .validator = m_args.validator,
                                           .autofocus = m_args.selectAll},
                                          m_form);
    } else {
        TextFormField::FormOptions o;
        o.controller = m_controller;
        o.decoration = decoration;
        o.keyboardType = m_args.keyboardType.value_or(KeyboardType::url);
        o.autofocus = m_args.selectAll;
        o.inputFormatters = limitedFormatters(m_args.inputFormatters, m_args.maxLength);
        // A long link wraps onto as many lines as it needs; Enter still submits.
        o.maxLines = std::nullopt;
        o.minLines = 1;
        o.onFieldSubmitted = onSubmitted;
        o.validator = m_args.validator;
        o.autovalidateMode = m_args.autovalidateMode;
        m_field = new TextFormField(std::move(o), m_form);
    }
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The field keeps the height of its lines; spare room of the card stays below it.
    m_field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The label may show only as a hint inside the field: its name stays for screen readers.
    m_field->setAccessibleName(m_args.labelText.value_or(QString()));
    column->addWidget(m_field);
    column->addStretch(1);
    applyFillTheme();

    const auto labels = UiLocalizations::of(this);
    // The label given here is provisional, as refreshSecondAction() sets the right one at the end
    // of the constructor. The callback tests again at the moment of the tap, so label and effect
    // follow the same rule.
    m_second = AlertDialog::action(labels->cancel(), [self] {
        if (self)
            self->resetOrCancel();
    });
    m_submit = AlertDialog::action(labels->submit(), [self] {
        if (self)
            self->submit();
    });
    m_dialog = new AlertDialog({.title = m_args.title, .content = m_form, .actions = {m_second, m_submit}, .compact = true},
                               this);
    // With a reset value of "a", typing "ab" offers Reset and deleting the "b" brings Cancel back.
    connect(m_controller, &TextEditingController::changed, this, [this] { refreshSecondAction(); });
    refreshSecondAction();
    // The card follows the field as it grows or shrinks by a line.
    m_form->installEventFilter(this);
}

bool InputDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The request is posted rather than sent, so the card handles it after the form's own event.
    // That event is not consumed here.
    if (watched == m_form && event->type() == QEvent::LayoutRequest && m_dialog)
        QCoreApplication::postEvent(m_dialog, new QEvent(QEvent::LayoutRequest));
    return KitWidget::eventFilter(watched, event);
}

InputDialog::~InputDialog() = default;

QCoro::Task<std::optional<QString>> InputDialog::show(Args args, QWidget* context)
{
    return showFloatingDialog<QString>(new InputDialog(std::move(args)), context);
}

bool InputDialog::offersReset() const
{
    // An empty reset value still counts as given, because the first test asks only whether the
    // optional is set.
    return m_args.resetValue && m_controller->text() != *m_args.resetValue;
}

void InputDialog::refreshSecondAction()
{
    const auto labels = UiLocalizations::of(this);
    AlertDialog::setActionLabel(m_second, offersReset() ? labels->reset() : labels->cancel());
}

void InputDialog::resetOrCancel()
{
    if (offersReset())
        pop(m_args.resetValue);
    else
        pop(std::nullopt);
}

void InputDialog::submit()
{
    // An invalid value keeps the dialog open with the message under the field.
    if (Form* form = Form::of(m_field); form && !form->validate())
        return;
    pop(m_controller->text());
}

void InputDialog::pop(std::optional<QString> value)
{
    Route* route = Route::of(this);
    if (!route || !route->navigator())
        return;
    // The result is a std::any holding a QString, the type show() asks for, or an empty one for
    // cancel. Both ends must keep the same type.
    route->navigator()->popRoute(route, value ? std::any(*value) : std::any());
}

// Runs at construction and again on scope changes, so the fill follows the current scheme under a
// glass scope. Elsewhere the fill is passed on unset.
void InputDialog::applyFillTheme()
{
    std::optional<Color> fill;
    if (LiquidGlassScope::of(this))
        fill = glassFillOf(scheme());
    installFilledInputTheme(m_form, 24, QMarginsF(10, 12, 10, 12), fill);
}

void InputDialog::scopeChanged(const QByteArray& key)
{
    if (m_form)
        applyFillTheme();
    KitWidget::scopeChanged(key);
}

QSize InputDialog::sizeHint() const
{
    return m_dialog ? m_dialog->sizeHint() : KitWidget::sizeHint();
}

// The card is not held by a layout, so its geometry is set by hand to cover the whole dialog.
void InputDialog::resizeEvent(QResizeEvent*)
{
    if (m_dialog)
        m_dialog->setGeometry(rect());
}

void InputDialog::mousePressEvent(QMouseEvent* e)
{
    // Taps beside the card go on to the barrier.
    e->ignore();
}

} // namespace vantor_ui
