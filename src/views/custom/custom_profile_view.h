#pragma once

#include "models/custom_profile_data.h"
#include "models/profile.h"
#include "models/rule.h"
#include "providers/custom_profile_import.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <optional>
#include <tuple>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace kolven::ui {
class ErrorBanner;
class Scaffold;
} // namespace kolven::ui

namespace kolven::views::custom {

class CustomProxyGroupsSection;

// The editor of one custom profile: the overview of its sections and its proxy groups, with
// import, rename and the runtime configuration in its bar. A new profile left untouched is
// deleted again; a profile whose content changed is marked updated and applied when the page
// goes. UI thread only.
class CustomProfileView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    CustomProfileView(reactive::ProviderContainer& container, qint64 profileId, bool isNew, QWidget* parent = nullptr);
    ~CustomProfileView() override;

    [[nodiscard]] qint64 profileId() const { return m_profileId; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool importing() const { return m_importing; }
    [[nodiscard]] ui::ErrorBanner* banner() const { return m_banner; }
    [[nodiscard]] CustomProxyGroupsSection* groups() const { return m_groups; }

    // The import menu's two entries.
    QCoro::Task<void> importFromUrl();
    QCoro::Task<void> importFromFile();
    // Imports the plan read gives into the profile, asking first when it holds anything.
    QCoro::Task<void> importWith(std::function<QCoro::Task<providers::CustomProfileImport>()> read);

    // What the page compares to tell whether the profile changed while it was open.
    using Inputs = std::tuple<std::optional<models::Profile>, std::optional<models::CustomProfileData>,
                              std::optional<std::vector<models::Rule>>>;
    [[nodiscard]] Inputs inputs() const;
    // Leaving a new profile that holds something under its first name asks for a name first.
    QCoro::Task<void> nameBeforeLeaving();
    // Nothing was added to the profile.
    [[nodiscard]] bool isUntouched() const;
    // Holds nothing an import would overwrite.
    [[nodiscard]] bool isEmpty() const;

private:
    // A new profile left untouched is deleted; a changed one is marked updated and applied.
    void leave();
    void refresh();
    void refreshOverview();
    void openImportMenu();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    bool m_isNew;
    std::optional<models::Profile> m_initialProfile;
    bool m_loaded = false;
    std::optional<Inputs> m_baseline;
    bool m_importing = false;
    bool m_discarded = false;
    ui::Scaffold* m_scaffold = nullptr;
    QVBoxLayout* m_column = nullptr;
    ui::ErrorBanner* m_banner = nullptr;
    QWidget* m_overview = nullptr;
    CustomProxyGroupsSection* m_groups = nullptr;
    QWidget* m_importButton = nullptr;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::custom
