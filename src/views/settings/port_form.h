#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "views/settings/inbound_settings.h"
#include "vantor_ui/theme/kit_widget.h"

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
class PortForm final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit PortForm(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~PortForm() override;

    [[nodiscard]] PortTexts texts() const;
    [[nodiscard]] vantor_ui::TextEditingController* controller(PortField field) const;
    [[nodiscard]] ui::FormRow* row(PortField field) const;
    [[nodiscard]] ui::FormPage* page() const { return m_page; }

    // Saves and closes, or only shows why not.
    void save();
    QCoro::Task<void> reset();

    // The page's own height, for the form sheet that fits its content.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Opens the form in a form sheet; completes when it closes.
    static QCoro::Task<void> show(QWidget* context, reactive::ProviderContainer& container);

private:
    void refresh();
    void close();

    reactive::ProviderContainer& m_container;
    std::array<vantor_ui::TextEditingController*, 5> m_controllers{};
    std::array<ui::FormRow*, 5> m_rows{};
    ui::FormPage* m_page = nullptr;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::settings
