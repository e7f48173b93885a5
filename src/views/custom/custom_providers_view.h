#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

class QVBoxLayout;

namespace kolven::views::custom {

// The outside resources one custom profile refers to: the proxy providers its groups use and the
// rule sets its rules and overrides name, each marked when the application has none by that
// name. Proxy providers show when they were last updated. UI thread only.
class CustomProvidersView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    CustomProvidersView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* rows() const { return m_rows; }

private:
    void refresh();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_rows = nullptr;
};

} // namespace kolven::views::custom
