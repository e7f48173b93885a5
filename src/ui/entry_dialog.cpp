/*
 * Asks the user for one text value in a dialog and returns it as a coroutine result. The confirm
 * button and the field's submit action share one path: validate the form, find the dialog's route,
 * pop it with the text. That popped text is what the waiting caller receives.
 */
#include "ui/entry_dialog.h"

#include "ui/dialogs.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/controls/input_decoration.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace kolven::ui {

// The field's own validator goes first, so its message wins for an empty text too. Empty text is
// refused even when that validator accepts it.
std::optional<QString> EntryDialog::check(const models::Field& field, const QString& text)
{
    if (field.validator) {
        if (auto error = field.validator(text))
            return error;
    }
    if (text.isEmpty()) {
        return l10n::currentAppLocalizations().valueEmpty();
    }
    return std::nullopt;
}

QWidget* EntryDialog::build(Args args)
{
    const auto l10n = l10n::currentAppLocalizations();
    auto* content = new QWidget;
    auto* form = vantor_ui::Form::install(content, vantor_ui::AutovalidateMode::onUserInteraction);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    // The submit action is created before the field and the dialog exist, so it reaches them
    // through shared holders filled in later. The QPointers turn null when a widget is destroyed,
    // and submit then returns before it touches the form.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto fieldPtr = std::make_shared<QPointer<vantor_ui::TextFormField>>();
    auto submit = [holder, fieldPtr, form] {
        QWidget* self = holder->data();
        vantor_ui::TextFormField* field = fieldPtr->data();
        if (!self || !field || !form->validate())
            return;
        vantor_ui::Route* route = vantor_ui::Route::of(self);
        if (route && route->navigator())
            route->navigator()->popRoute(route, std::any(field->controller()->text()));
    };

    vantor_ui::TextFormField::FormOptions options;
    vantor_ui::InputDecoration decoration;
    decoration.hintText = args.field.label;
    options.decoration = decoration;
    options.initialValue = args.field.value;
    options.keyboardType = vantor_ui::KeyboardType::text;
    options.minLines = 1;
    options.maxLines = std::nullopt;
    options.maxLength = args.maxLength;
    options.autofocus = true;
    options.textInputAction = vantor_ui::TextInputAction::done;
    options.onFieldSubmitted = [submit](const QString&) { submit(); };
    // Copied into the validator, which runs long after args has gone.
    const models::Field field = args.field;
    options.validator = [field](const QString& text) { return check(field, text); };
    auto* input = new vantor_ui::TextFormField(std::move(options));
    *fieldPtr = input;
    column->addWidget(input);

    auto* dialog = new vantor_ui::AlertDialog(
        {.title = args.title, .content = content, .actions = {vantor_ui::AlertDialog::action(l10n.confirm(), submit)}});
    *holder = dialog;
    return dialog;
}

// None stands for a dismissed dialog and also for the case that no widget was found to open on;
// the built content is deleted then.
QCoro::Task<std::optional<QString>> EntryDialog::show(Args args, QWidget* context)
{
    co_return co_await Dialogs::instance().showCommonDialog<QString>(build(std::move(args)), context);
}

} // namespace kolven::ui
