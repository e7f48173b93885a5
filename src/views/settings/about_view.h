#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "views/settings/appearance_logic.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QCoro/QCoroTask>

class QVBoxLayout;

namespace vantor_ui {
class LabelButton;
}

namespace kolven::views::settings {

// The About page: logo, "KOLVEN", the version pill, the tagline and "Check for updates"; five
// quick taps on the logo switch developer mode on. UI thread only.
class AboutView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit AboutView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    // One tap on the logo.
    void tapLogo();
    // The user's update check: one at a time, under the busy flag, its failure reported by the runner.
    QCoro::Task<void> checkUpdate();
    [[nodiscard]] vantor_ui::LabelButton* checkButton() const { return m_check; }

private:
    void rebuild();
    void refreshState();
    [[nodiscard]] bool busy();

    reactive::ProviderContainer& m_container;
    QVBoxLayout* m_layout;
    QWidget* m_page = nullptr;
    vantor_ui::LabelButton* m_check = nullptr;
    QWidget* m_progress = nullptr;
    DeveloperModeTaps m_taps;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::settings
