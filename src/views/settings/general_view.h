#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

namespace kolven::ui {
class FormPage;
} // namespace kolven::ui

namespace kolven::views::settings {

// "System settings": start-up and background behaviour, TUN, and the core's inbound side (ports,
// LAN access, the external controller with its secret, proxy authentication with its account,
// and the core restart). Every switch writes one field at once through its settings notifier;
// the settings flow takes it to the document and the core. No save button. UI thread only.
class GeneralView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit GeneralView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~GeneralView() override;

    [[nodiscard]] ui::FormPage* page() const { return m_page; }
    [[nodiscard]] QWidget* secretRow() const { return m_secretRow; }
    [[nodiscard]] QWidget* accountRow() const { return m_accountRow; }
    [[nodiscard]] QWidget* passwordRow() const { return m_passwordRow; }
    [[nodiscard]] QWidget* portRow() const { return m_portRow; }
    void openPortForm();

private:
    void refreshInbound();

    reactive::ProviderContainer& m_container;
    ui::FormPage* m_page = nullptr;
    QWidget* m_portRow = nullptr;
    QWidget* m_secretRow = nullptr;
    QWidget* m_accountRow = nullptr;
    QWidget* m_passwordRow = nullptr;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::settings
