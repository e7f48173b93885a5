/*
 * Builds a form with one text field per port, checks the fields as a set and writes them to the
 * Clash config provider. The constructor fills the controllers from the config, and each edit runs
 * a refresh that marks the rows and sets the page's error. Nothing reaches the provider until a
 * save passes the same check or a reset is confirmed; both then pop the form's route. Controllers,
 * rows and texts share one index, the numeric value of the port's enumerator.
 */
#include "l10n/app_localizations.h"
#include "views/settings/port_form.h"

#include "providers/patch_setting.h"
#include "ui/dialogs.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"

#include <QPointer>

namespace kolven::views::settings {

PortForm::PortForm(reactive::ProviderContainer& container, QWidget* parent)
    : FormHost(parent), m_container(container)
{
    setObjectName(QStringLiteral("PortForm"));
    const auto l10n = l10n::currentAppLocalizations();
    // Read once: changes made elsewhere while the form is open do not reach its fields.
    const PortTexts initial = portTextsOf(container.read(providers::patchClashConfigProvider));
    // Guards the callbacks handed to the rows and the page: it turns null once the form is
    // destroyed, so a late call does nothing.
    QPointer<PortForm> self(this);
    std::vector<QWidget*> rows;
    for (PortField field : kPortFields) {
        const auto i = static_cast<std::size_t>(field);
        m_controllers[i] = new vantor_ui::TextEditingController(initial[i], this);
        // Every change of any field checks all five again (a port may clash with another one).
        connect(m_controllers[i], &vantor_ui::TextEditingController::changed, this, [this] {
            // There is no page until setPage below, and refresh dereferences both it and every
            // row.
            if (page())
                refresh();
        });
        const bool last = field == kPortFields.back();
        // Five digits are enough for 65535 but also let 99999 through, so the formatters alone do
        // not keep a value in range.
        auto* text = new ui::FormRowTextField(
            {.controller = m_controllers[i],
             .hint = l10n.required(),
             .keyboardType = vantor_ui::KeyboardType::number,
             .textInputAction = last ? vantor_ui::TextInputAction::done : vantor_ui::TextInputAction::next,
             .inputFormatters = {vantor_ui::digitsOnlyFormatter(), vantor_ui::lengthLimitingFormatter(5)},
             .obscureText = false,
             .autofocus = false,
             .autocorrect = true,
             .enableSuggestions = true,
             .onFieldSubmitted = [self](const QString&) { if (self) self->save(); }});
        m_rows[i] = new ui::FormRow({.title = portFieldLabel(field, l10n), .trailing = text});
        m_rows[i]->setObjectName(QStringLiteral("port-field-%1").arg(i));
        rows.push_back(m_rows[i]);
    }
    // The discarded task keeps running by itself while the confirmation is open.
    auto* resetRow = new ui::FormRow({.title = l10n.reset(), .onPressed = [self] {
                                          if (self)
                                              (void)self->reset();
                                      }});
    setPage(new ui::FormPage({.title = l10n.port(),
                              .onSave = [self] { if (self) self->save(); },
                              .children = {vantor_ui::generateSection(rows), vantor_ui::generateSection({resetRow})}}));
    // Values that are already invalid when the form opens are marked before the first edit.
    refresh();
}

PortForm::~PortForm() = default;


PortTexts PortForm::texts() const
{
    PortTexts out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = m_controllers[i]->text();
    return out;
}

vantor_ui::TextEditingController* PortForm::controller(PortField field) const
{
    return m_controllers[static_cast<std::size_t>(field)];
}

ui::FormRow* PortForm::row(PortField field) const
{
    return m_rows[static_cast<std::size_t>(field)];
}

// Several rows can be marked at once, but the page shows only the first issue's message; with no
// issues, the error is cleared.
void PortForm::refresh()
{
    const auto issues = portIssues(texts(), l10n::currentAppLocalizations());
    for (PortField field : kPortFields) {
        const bool invalid = std::any_of(issues.begin(), issues.end(), [field](const auto& i) { return i.first == field; });
        row(field)->setInvalid(invalid);
    }
    page()->setError(issues.empty() ? std::nullopt : std::optional<QString>(issues.front().second));
}

void PortForm::save()
{
    const PortTexts current = texts();
    if (!portIssues(current, l10n::currentAppLocalizations()).empty()) {
        refresh();
        return;
    }
    // The ports are applied to the config the notifier passes in, not to the one read when the
    // form opened.
    m_container.read(providers::patchClashConfigProvider.notifier())->update([current](models::PatchClashConfig c) {
        return withPorts(std::move(c), current);
    });
    close();
}

QCoro::Task<void> PortForm::reset()
{
    const auto l10n = l10n::currentAppLocalizations();
    const std::optional<bool> answer = co_await m_scope.guard(
        ui::Dialogs::instance().showMessage(l10n.resetTip(), {.confirmText = l10n.reset(), .destructive = true}));
    // An empty answer also differs from true, so only an explicit confirmation resets the ports.
    if (answer != true)
        co_return;
    m_container.read(providers::patchClashConfigProvider.notifier())->update([](models::PatchClashConfig c) {
        return withDefaultPorts(std::move(c));
    });
    close();
}

void PortForm::close()
{
    // Pops this form's own route by name of its pointer, with an empty result; without a route or
    // navigator the form stays as it is.
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (route && route->navigator())
        route->navigator()->popRoute(route, std::any());
}

QCoro::Task<void> PortForm::show(QWidget* context, reactive::ProviderContainer& container)
{
    // The builder holds only a pointer, so the container must still exist when the sheet creates
    // the form.
    auto* c = &container;
    (void)co_await vantor_ui::showFormSheet<bool>([c](QWidget*) -> QWidget* { return new PortForm(*c); }, context);
}

} // namespace kolven::views::settings
