#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "ui/forms/form_host.h"
#include "views/settings/inbound_settings.h"

#include <qcoro/qcorotask.h>

#include <array>

namespace vantor_ui {
class TextEditingController;
} // namespace vantor_ui

namespace kolven::ui {
class FormPage;
class FormRow;
} // namespace kolven::ui

namespace kolven::views::settings {

// The five inbound ports edited together, since they must differ: read once when the form opens,
// checked on every keystroke, written in one change of the core settings only when no field is
// refused. Reset puts back 7890 and four listeners off after a confirmation. UI thread only.
class PortForm final : public ui::FormHost {
    Q_OBJECT
public:
    explicit PortForm(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~PortForm() override;

    [[nodiscard]] PortTexts texts() const;
    [[nodiscard]] vantor_ui::TextEditingController* controller(PortField field) const;
    [[nodiscard]] ui::FormRow* row(PortField field) const;

    // Saves and closes, or only shows why not.
    void save();
    QCoro::Task<void> reset();


    // Opens the form in a form sheet; completes when it closes.
    static QCoro::Task<void> show(QWidget* context, reactive::ProviderContainer& container);

private:
    void refresh();
    void close();

    reactive::ProviderContainer& m_container;
    std::array<vantor_ui::TextEditingController*, 5> m_controllers{};
    std::array<ui::FormRow*, 5> m_rows{};
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::settings
